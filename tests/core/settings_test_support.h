#pragma once

// A configuration store behind the fake port for the settings tests: stored keys, keys whose reads
// or writes fail, the native switches and the common terms, plus the log of the run.

#include "bridge_test_support.h"
#include "core/config/settings_controller.h"
#include "core/config/settings_view_notifier.h"
#include "core/errors/error_messages.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/log_capture.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace norvale::test {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake->on(&core::ApiPort::configGet).handle([this](const QString& key) -> std::optional<QString> {
            if (failingReads.contains(key)) {
                throw core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
            }
            return stored.contains(key) ? std::optional<QString>(stored.value(key)) : std::nullopt;
        });
        fake->on(&core::ApiPort::configSet).handle([this](const QString& key, const QString& value) {
            if (failingWrites.contains(key)) {
                throw core::ApiError(QStringLiteral("VAULT_LOCKED"), QStringLiteral("locked"));
            }
            stored.insert(key, value);
        });
        fake->on(&core::ApiPort::cloudFeaturesEnabled).reply(true);
        fake->on(&core::ApiPort::statsEnabled).reply(false);
    }

    core::SettingsController& controller() { return providers->notifier(core::settingsControllerProvider); }
    core::SettingsLoadState loadState() { return providers->read(core::settingsControllerProvider); }
    core::SettingsViewState view() { return providers->read(core::settingsViewProvider); }
    core::SettingsViewNotifier& viewNotifier() { return providers->notifier(core::settingsViewProvider); }

    // Creates the controller and runs its load to the end.
    void load()
    {
        (void)controller();
        ASSERT_TRUE(runUntil([&] { return loadState().loaded; }));
    }

    // "<tag> | <message>" of every warning and error line.
    QStringList problems() const
    {
        QStringList lines;
        for (const auto& record : log.records()) {
            if (record.level >= 900) {
                lines << record.tag + QStringLiteral(" | ") + record.message;
            }
        }
        return lines;
    }

    bool hasProblemStartingWith(const QString& prefix) const
    {
        const QStringList lines = problems();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.startsWith(prefix); });
    }

    // The texts of the configSet calls, in order ("configSet(key, value)").
    QStringList writes() const
    {
        QStringList texts;
        for (const auto& call : fake->calls()) {
            if (call.text().startsWith(QStringLiteral("configSet("))) {
                texts << call.text();
            }
        }
        return texts;
    }

    QMap<QString, QString> stored;
    QSet<QString> failingReads;
    QSet<QString> failingWrites;

    LogCapture log;
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
};

} // namespace norvale::test

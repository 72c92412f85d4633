#pragma once

// A start-up rig: a fresh provider container, scripted direct native calls, APPDATA pointed at a
// temporary folder (QS_GATEWAY_URL as given) and every console record of the logger.

#include "core/log/logger.h"
#include "core/usage_fake_core.h"
#include "platform/state/provider_container.h"
#include "support/scoped_env.h"

#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace norvale::test {

class StartupRig {
public:
    explicit StartupRig(std::optional<QString> gateway = std::nullopt)
        : m_appData("APPDATA", m_dir.path()), m_gateway("QS_GATEWAY_URL", std::move(gateway))
    {
        core::resetLogger(core::defaultLogFileOps(), [this](const core::ConsoleRecord& record) {
            QString line = record.tag + QStringLiteral(": ") + record.message;
            if (record.error) {
                line += QStringLiteral(" | ") + *record.error;
            }
            console << line;
        });
    }
    ~StartupRig() { core::resetLogger(); }

    QString base() const { return m_dir.path(); }
    QString unauthDatabase() const
    {
        return m_dir.path() + QStringLiteral("/Norvale/data/_unauth/quastel.db");
    }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_appData;
    ScopedEnv m_gateway;

public:
    platform::ScopedProviders providers;
    FakeDirectCore core;
    QStringList console;
};

} // namespace norvale::test

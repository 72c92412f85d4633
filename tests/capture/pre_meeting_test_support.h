#pragma once

// A pre-meeting page (or a materials card) in a themed window over the fake port, with the usage
// events and the snack bars it produced recorded.

#include "capture/premeeting/pre_meeting_draft.h"
#include "capture/premeeting/pre_meeting_page.h"
#include "core/api/api_providers.h"
#include "core/usage_fake_core.h"
#include "kit/app_snack_bar.h"
#include "platform/state/provider_container.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/page_feedback.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace norvale::test {

inline core::MeetingSummary summary(const QString& id, core::MeetingStatus status, const QString& title = {})
{
    core::MeetingSummary meeting;
    meeting.id = id;
    meeting.title = title;
    meeting.status = status;
    return meeting;
}

class PreMeetingTest : public ::testing::Test {
protected:
    PreMeetingTest() { core::setCoreApiHandle(ScopedFakePort::placeholderHandle()); }
    ~PreMeetingTest() override
    {
        delete page;
        core::setCoreApiHandle(std::nullopt);
    }

    void open(std::optional<QString> draftId = std::nullopt)
    {
        page = new capture::PreMeetingPage(std::move(draftId), window.get());
        page->setNavigate([this](const QString& location, platform::RouteExtra extra) {
            navigations << location;
            lastExtra = std::move(extra);
        });
        window->layout()->addWidget(page);
        drainEvents();
    }

    template <typename T = QWidget> T* key(const QString& name) { return findByKey<T>(window.get(), name); }
    QLineEdit* title() { return key<QLineEdit>(QStringLiteral("pre-meeting-title")); }
    QPlainTextEdit* agenda() { return key<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda")); }
    void press(const QString& name)
    {
        auto* button = key<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        drainEvents();
    }

    // The snack bars shown so far, oldest first; each is closed once read.
    QStringList snackBars() { return takeSnackBars(window.get()); }

    // The usage events sent so far, as "name [k=v]", and forgets them.
    QStringList events() { return takeUsageEvents(core.calls); }

    std::unique_ptr<QWidget> window = [] {
        auto w = themedWindow(1100, 820);
        new QVBoxLayout(w.get());
        w->layout()->setContentsMargins(0, 0, 0, 0);
        return w;
    }();
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
    FakeDirectCore core;
    capture::PreMeetingPage* page = nullptr;
    QStringList navigations;
    platform::RouteExtra lastExtra;
};

} // namespace norvale::test

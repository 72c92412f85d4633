#pragma once

// The home and meetings pages in a themed window over the fake port: Shanghai local time, virtual
// time, a router of stand-in pages that records where it went and with which argument, the usage
// events and snack bars produced, and the log records.

#include "core/api/api_providers.h"
#include "core/errors/error_messages.h"
#include "core/usage_fake_core.h"
#include "core/utils/format.h"
#include "kit/app_snack_bar.h"
#include "platform/async/clock.h"
#include "platform/router/router_provider.h"
#include "shared/live/meeting_controller.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shell/navigation/meeting_entry.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/page_feedback.h"
#include "support/scoped_env.h"
#include "support/stub_router.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>
#include <memory>

namespace norvale::test {

namespace library_pages {

// Where the router went, with the argument it carried ("/meeting resume m-1").
inline QString describeMatch(const platform::RouteMatch& match)
{
    QString text = match.location;
    if (const std::optional<shell::MeetingEntry> entry = shell::meetingEntryOf(match.extra)) {
        if (const auto* resume = std::get_if<shell::ResumeEntry>(&*entry)) {
            text += QStringLiteral(" resume ") + resume->meetingId;
        } else if (const auto* paused = std::get_if<shell::PausedReturnEntry>(&*entry)) {
            text += QStringLiteral(" paused ") + paused->meetingId;
        } else if (const auto* draft = std::get_if<shell::PreMeetingEntry>(&*entry)) {
            text += QStringLiteral(" draft ") + draft->draftMeetingId;
        }
    } else if (const auto* id = match.extra.get<QString>()) {
        text += QStringLiteral(" import ") + *id;
    }
    return text;
}

inline core::MeetingSummary meeting(const QString& id, core::MeetingStatus status, qint64 startedAt = 0,
                                    const QString& title = {})
{
    core::MeetingSummary summary;
    summary.id = id;
    summary.status = status;
    summary.startedAt = startedAt;
    summary.title = title.isNull() ? QStringLiteral("会议 ") + id : title;
    return summary;
}

// Sets TZ for the life of the object and makes the C library read it again.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_env("TZ", QString::fromLatin1(zone)) { tzset(); }
    ~ScopedTimeZone() { tzset(); }

private:
    ScopedEnv m_env;
};

} // namespace library_pages

// A router whose every page is a label; each navigation is recorded as describeMatch gives it.
class RecordingRouter : public StubRouter {
public:
    RecordingRouter()
        : StubRouter({"/home", "/meetings", "/meeting", "/pre-meeting", "/importing",
                      "/postmeeting/:meetingId", "/settings", "/settings/feedback", "/start"},
                     QStringLiteral("/start"), StubPageText::location)
    {
    }
};

class LibraryPagesRig {
public:
    LibraryPagesRig()
    {
        core::setCoreApiHandle(ScopedFakePort::placeholderHandle());
        window = themedWindow(1100, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        router = providers->read(platform::routerProvider);
        QObject::connect(router.get(), &platform::Router::locationChanged, router.get(),
                         [this](const QString&) {
                             if (const std::optional<platform::RouteMatch> match = router->currentMatch()) {
                                 navigations << library_pages::describeMatch(*match);
                             }
                         });
        router->go(QStringLiteral("/start"));
        navigations.clear();
    }
    ~LibraryPagesRig()
    {
        delete page;
        window.reset();
        core::setCoreApiHandle(std::nullopt);
    }

    // Shows `widget` as the page under test and lets its first frame pass.
    template <typename P> P* show(P* widget)
    {
        page = widget;
        window->layout()->addWidget(widget);
        drainEvents();
        return widget;
    }

    template <typename T = QWidget> T* key(const QString& name) { return findByKey<T>(window.get(), name); }
    bool shows(const QString& name)
    {
        QWidget* widget = key(name);
        return widget != nullptr && widget->isVisibleTo(window.get());
    }
    void press(const QString& name)
    {
        auto* button = key<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
        drainEvents();
    }
    void tap(const QString& name)
    {
        QWidget* widget = key(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        click(widget);
        drainEvents();
    }
    bool dialogOpen()
    {
        return key(QStringLiteral("app-modal-overlay")) != nullptr &&
               shows(QStringLiteral("app-modal-overlay"));
    }

    // The snack bars shown so far, oldest first; each is closed once read.
    QStringList snackBars() { return takeSnackBars(window.get()); }
    // The usage events sent so far, as "name" or "name, [k=v]", and forgets them.
    QStringList events() { return takeUsageEvents(direct.calls, UsageEventText::nameAndAnyProps); }
    // A log line "<tag>: <message>" was written (an attached error follows it).
    bool logged(const QString& line)
    {
        for (const QString& written : log.lines()) {
            if (written == line || written.startsWith(line + QStringLiteral(" | "))) {
                return true;
            }
        }
        return false;
    }
    QStringList takeNavigations()
    {
        QStringList taken = navigations;
        navigations.clear();
        return taken;
    }
    shared::MeetingsListNotifier& list() { return providers->notifier(shared::meetingsListProvider); }
    shared::MeetingsListState listState() { return providers->read(shared::meetingsListProvider); }
    shared::MeetingController& live() { return providers->notifier(shared::meetingControllerProvider); }

    library_pages::ScopedTimeZone zone{"Asia/Shanghai"};
    LogCapture log;
    RecordingRouter recordingRouter;
    platform::ScopedFakeClock clock;
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
    FakeDirectCore direct;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<platform::Router> router;
    QWidget* page = nullptr;
    QStringList navigations;
};

} // namespace norvale::test

/*
 * Puts a complete post-meeting page into a themed window and lets a test drive it from outside.
 * The constructor sets port answers for a meeting that has minutes; a test changes them on `fake`
 * before open(), because open() starts the load that reads them. After that, emitState() feeds
 * events into the fake stream, goTo() routes the same page to another meeting, and state(), view()
 * and key() read the outcome. state(), settleLoad() and goTo() go through `page`, which is null
 * until open() has run.
 */
#pragma once

// The post-meeting page over the fake port, in virtual time, with the transcript and header stand-ins
// replaced by recorders: what the page asked of the transcript state ("reset", "clear",
// "load:<id>", "undo", "find", "closeFind") is listed in `transcriptCalls`.

#include "core/bridge/core_errors.h"
#include "core/bridge_test_support.h"
#include "core/records/meeting_records.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"
#include "review/postmeeting/post_meeting_hosted.h"
#include "review/postmeeting/post_meeting_page.h"
#include "review/postmeeting/post_meeting_page_state.h"
#include "review/postmeeting/post_meeting_view_state.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace norvale::test {

inline core::MeetingStateEvent postMeetingEvent(const QString& id, core::MeetingStateStatus status,
                                                std::optional<QString> message = std::nullopt)
{
    // Both flags are false, so a test that needs one of them set has to build the event itself.
    return core::MeetingStateEvent{id, status, false, std::move(message), false};
}

inline core::MeetingSummary postMeetingListed(const QString& id, core::MeetingStatus status)
{
    core::MeetingSummary meeting;
    meeting.id = id;
    meeting.status = status;
    return meeting;
}

inline std::exception_ptr postMeetingApiError(const QString& code = QStringLiteral("NETWORK_ERROR"),
                                              const QString& message = QStringLiteral("offline"))
{
    // Wraps the error without throwing it, in the form that the fake port's fail() and failOnce()
    // are given.
    return std::make_exception_ptr(core::ApiError(code, message));
}

class PostMeetingRig {
public:
    explicit PostMeetingRig(int width = 1440, int height = 900)
        : hosted(recorders()), window(themedWindow(width, height))
    {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        fake->on(&core::ApiPort::exportNote).reply(QStringLiteral("# 纪要\n\n- 决定发布"));
        fake->on(&core::ApiPort::hasNote).reply(true);
    }

    // Builds the page and runs its first load to the end.
    review::PostMeetingPage& open(const QString& meetingId = QStringLiteral("m-1"), bool settle = true)
    {
        // The window owns the page through the parent argument, so `page` is a plain pointer that
        // is valid as long as the window lives.
        page = new review::PostMeetingPage(meetingId, window.get());
        window->layout()->addWidget(page);
        drainEvents();
        // Without settling, the load is left under way, which a test needs when it holds back a
        // port answer.
        if (settle) {
            settleLoad();
        }
        return *page;
    }
    // Runs the event loop until no load is under way.
    void settleLoad()
    {
        // A load that does not end is recorded as a failure, but the test goes on, since this is
        // an expectation and not an assertion.
        EXPECT_TRUE(runUntil([&] { return !state().loading(); })) << "the load did not end";
        drainEvents();
    }

    // The route moves the page to `meetingId`; runs the new meeting's load to its end when `settle`.
    void goTo(const QString& meetingId, bool settle = true)
    {
        // Taken before the route changes. Right after the change loading() may still be false from
        // the previous load, so waiting for that alone could end before the new load has begun; a
        // higher count proves that it has.
        const quint64 loads = state().loadCount();
        page->routeUpdated(
            platform::RouteMatch{.pathParameters = {{QStringLiteral("meetingId"), meetingId}}});
        if (settle) {
            EXPECT_TRUE(runUntil([&] { return state().loadCount() > loads && !state().loading(); }));
            drainEvents();
        }
    }

    review::PostMeetingPageState& state() { return page->state(); }
    review::PostMeetingViewState view() { return providers->read(review::postMeetingViewProvider); }
    review::PostMeetingViewNotifier& viewNotifier()
    {
        return providers->notifier(review::postMeetingViewProvider);
    }
    template <typename T = QWidget> T* key(const QString& name) { return findByKey<T>(window.get(), name); }
    auto& states() { return fake->on(&core::ApiPort::meetingStateStream); }
    std::size_t calls(const QString& name) const { return std::size_t(fake->callNames().count(name)); }
    void emitState(const core::MeetingStateEvent& event)
    {
        states().add(event);
        drainEvents();
    }

    QStringList transcriptCalls;
    // Read at the time of the call, like segmentCount, so a test can set it after the rig is
    // built.
    bool closeFindAnswer = false;
    int segmentCount = 0;

    // The order of these members matters. The fake port needs the providers when it is built, and
    // destruction runs backwards: the window and its page go first, while the hosted functions,
    // the port, the providers and the clock still exist. The recorded values stand above them all
    // because the hosted lambdas write to them through `this`.
    platform::ScopedFakeClock clock;
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
    review::ScopedPostMeetingHosted hosted;
    std::unique_ptr<QWidget> window;
    review::PostMeetingPage* page = nullptr;

private:
    review::PostMeetingHosted recorders()
    {
        // The members left empty get no recorder, so the page has to cope with them being unset.
        return review::PostMeetingHosted{
            .createHeader = {},
            .createTranscript = [](const QString& meetingId, bool inlineMode, QWidget* parent) -> QWidget* {
                auto* view = new QLabel(QStringLiteral("transcript of ") + meetingId, parent);
                view->setObjectName(inlineMode ? QStringLiteral("test-inline-transcript")
                                               : QStringLiteral("test-drawer-transcript"));
                return view;
            },
            .resetTranscript = [this] { transcriptCalls << QStringLiteral("reset"); },
            .clearTranscriptEdits = [this] { transcriptCalls << QStringLiteral("clear"); },
            .loadTranscript = [this](const QString& id) { transcriptCalls << QStringLiteral("load:") + id; },
            .transcriptSegmentCount = [this] { return segmentCount; },
            .watchTranscript = {},
            .undoFromShortcut = [this](QWidget*) { transcriptCalls << QStringLiteral("undo"); },
            .openFindBar = [this](QWidget*) { transcriptCalls << QStringLiteral("find"); },
            .closeFindBar =
                [this](QWidget*) {
                    // Recorded before answering, so the call is listed even when no find bar was
                    // open and the answer is false.
                    transcriptCalls << QStringLiteral("closeFind");
                    return closeFindAnswer;
                },
        };
    }
};

} // namespace norvale::test

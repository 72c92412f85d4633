#pragma once

// Routes with content for the keyboard and screen-reader checks: a live meeting with its finals, a
// finished meeting's transcript rows opened by keys, action items, and a plain page while a meeting
// is live (the sidebar's card of it). Each says what the fake port and
// the state hold before the page opens, how the page is opened, and where its first focus is.

#include "capture/live/live_transcript_controller.h"
#include "review/transcript_test_support.h"
#include "shared/live/meeting_controller.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "support/routes_test_support.h"

#include <functional>
#include <ostream>

namespace norvale::test::content_routes {

// A route with content: what the fake port and the state hold before the page opens, and how the
// page is opened.
struct ContentCase {
    const char* name;
    std::function<void(test::AppRouterRig&)> fill;
    std::function<void(test::AppRouterRig&)> open;
    // The key of the control the page opens with the focus on; empty for the page itself.
    QString firstFocus;
    // Whether the page shows lists of painted rows.
    bool rowLists = true;
};

inline core::ActionItem todoItem(const QString& meetingId, const QString& text)
{
    return core::ActionItem{.meetingId = meetingId,
                            .text = text,
                            .owner = QStringLiteral("张三"),
                            .due = QStringLiteral("待定"),
                            .priority = QStringLiteral("中"),
                            .itemTime = 10};
}

// The two voices of the finals, one of them named.
inline QList<core::SpeakerRecord> twoSpeakers()
{
    return {core::SpeakerRecord{0, QStringLiteral("s0"), QStringLiteral("王总（产品与研发中心负责人）")},
            core::SpeakerRecord{1, QStringLiteral("s1"), std::nullopt}};
}

inline void goTo(test::AppRouterRig& rig, const QString& location)
{
    rig.router->go(location);
}

inline QList<ContentCase> contentCases()
{
    return {
        {"live_meeting_with_finals",
         [](test::AppRouterRig& rig) {
             rig.port->on(&core::ApiPort::isDriverAlive).reply(true);
             rig.port->on(&core::ApiPort::getSpeakers).reply(twoSpeakers());
         },
         [](test::AppRouterRig& rig) {
             rig.meetings().markStarted(QStringLiteral("m-live"));
             rig.router->go(shell::locations::meeting,
                            shell::meetingExtra(shell::ResumeEntry{QStringLiteral("m-live")}));
             test::drainEvents(5);
             auto& transcript = rig.providers->notifier(capture::liveTranscriptProvider);
             const QStringList sentences = {QStringLiteral("大家好，我们开始吧"),
                                            QStringLiteral("先看上周的进度"), QStringLiteral("测试还差两项")};
             for (int i = 0; i < sentences.size(); ++i) {
                 transcript.applyFinalEvent(
                     core::TranscriptEvent{core::TranscriptKind::final_, QStringLiteral("s%1").arg(i), i % 2,
                                           sentences.at(i), i * 5000LL, i * 5000LL + 900});
             }
         },
         QStringLiteral("meeting-pause-btn")},
        {"postmeeting_with_transcript_rows",
         [](test::AppRouterRig& rig) {
             rig.port->on(&core::ApiPort::hasNote).reply(false);
             rig.port->on(&core::ApiPort::getFinalSegments)
                 .reply({transcript_support::segment(QStringLiteral("s-1"), 0,
                                                     QStringLiteral("第一段：先对齐目标"), 0),
                         transcript_support::segment(QStringLiteral("s-2"), 5000,
                                                     QStringLiteral("第二段：排期"), 1),
                         transcript_support::segment(QStringLiteral("s-3"), 9000,
                                                     QStringLiteral("第三段：风险"), 0)});
         },
         [](test::AppRouterRig& rig) {
             goTo(rig, QStringLiteral("/postmeeting/m-1"));
             // No minutes yet: the transcript opens from the page's own button, by Enter.
             ASSERT_TRUE(
                 test::runUntil([&] { return rig.shows(QStringLiteral("postmeeting-view-transcript")); }));
             QWidget* view = rig.find(QStringLiteral("postmeeting-view-transcript"));
             view->setFocus(Qt::TabFocusReason);
             test::pressKey(view, Qt::Key_Return, QStringLiteral("\r"));
         },
         QString()},
        {"todos_with_items",
         [](test::AppRouterRig& rig) {
             rig.port->on(&core::ApiPort::listOpenActionItems)
                 .reply({todoItem(QStringLiteral("m-1"), QStringLiteral("更新测试用例")),
                         todoItem(QStringLiteral("m-1"), QStringLiteral("同步发布说明")),
                         todoItem(QStringLiteral("m-2"), QStringLiteral("预约会议室"))});
         },
         [](test::AppRouterRig& rig) { goTo(rig, shell::locations::todos); }, QString()},
        {"home_while_a_meeting_is_live",
         [](test::AppRouterRig& rig) { rig.port->on(&core::ApiPort::isDriverAlive).reply(true); },
         [](test::AppRouterRig& rig) {
             rig.meetings().markStarted(QStringLiteral("m-live"));
             goTo(rig, shell::locations::home);
         },
         QString(), false},
    };
}

// Two finished meetings in the list, an hour old.
inline void listTwoMeetings(test::AppRouterRig& rig)
{
    const qint64 now = rig.clock->now().toMSecsSinceEpoch();
    QList<core::MeetingSummary> meetings;
    for (const char* id : {"m-1", "m-2"}) {
        core::MeetingSummary meeting;
        meeting.id = QString::fromLatin1(id);
        meeting.title = QStringLiteral("周会 ") + meeting.id;
        meeting.status = core::MeetingStatus::ended;
        meeting.startedAt = now - 3'600'000;
        meetings << meeting;
    }
    rig.port->on(&core::ApiPort::listMeetings).reply(meetings);
}

// Opens `route` in `rig` at `width` x `height`, signed in.
inline void openContent(test::AppRouterRig& rig, const ContentCase& route, int width, int height)
{
    listTwoMeetings(rig);
    rig.setFlags(true, true, true);
    route.fill(rig);
    rig.start(width, height);
    route.open(rig);
}

inline void PrintTo(const ContentCase& route, std::ostream* out)
{
    *out << route.name;
}

} // namespace norvale::test::content_routes

// The meetings location's stand-in list: the stored meetings by title, a planned one opening the
// pre-meeting form on its draft, any other staying put.
#include "capture/premeeting/pre_meeting_page.h"
#include "routes_test_support.h"
#include "shell/navigation/app_locations.h"
#include "shell/routes/stored_meetings_list.h"
#include "support/fake_api_port.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;

namespace {

// Feeds the list two canned summaries, a titled ended one and an untitled planned one, then raises
// its click signal for each and reads the router to see where it led.
core::MeetingSummary stored(const QString& id, const QString& title, core::MeetingStatus status)
{
    core::MeetingSummary meeting;
    meeting.id = id;
    meeting.title = title;
    meeting.status = status;
    return meeting;
}

TEST(StoredMeetingsList, APlannedMeetingOpensItsDraftAndAnEndedOneStays)
{
    test::AppRouterRig rig;
    rig.port->on(&core::ApiPort::listMeetings)
        .reply({stored(QStringLiteral("m-1"), QStringLiteral("周会"), core::MeetingStatus::ended),
                stored(QStringLiteral("d-1"), QString(), core::MeetingStatus::planned)});
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    router.go(locations::meetings);
    auto* list = rig.find<StoredMeetingsList>(QStringLiteral("meetings-stored-list"));
    ASSERT_NE(list, nullptr);
    // The rows come from the port's answer, so they are awaited before any item is touched.
    ASSERT_TRUE(test::runUntil([&] { return list->count() == 2; }));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("周会"));
    // An empty title gets a placeholder, here with the draft mark of a planned meeting.
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("未命名会议（草稿）"));

    // The signal is emitted directly, so no mouse position or scrolling matters.
    Q_EMIT list->itemClicked(list->item(0));
    test::drainEvents();
    EXPECT_EQ(router.location(), locations::meetings);

    Q_EMIT list->itemClicked(list->item(1));
    test::drainEvents();
    EXPECT_EQ(router.location(), locations::preMeeting);
    auto* page = rig.find<capture::PreMeetingPage>(QStringLiteral("page-pre-meeting"));
    ASSERT_NE(page, nullptr);
    // The location alone does not name the meeting; the page must carry "d-1" from the clicked
    // row.
    EXPECT_EQ(page->draftMeetingId(), QStringLiteral("d-1"));
}

} // namespace

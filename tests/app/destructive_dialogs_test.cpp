// The dialogs whose main action destroys something, opened from their pages by the keyboard: the
// focus starts on the safe button, so Enter pressed again (and again) never takes the action.
#include "core/bridge_test_support.h"
#include "shell/navigation/app_locations.h"
#include "support/routes_test_support.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace norvale;

namespace destructive_dialogs_test {

constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

TEST(DestructiveDialogs, EnterOnTheButtonThatOpensOneAndAgainInItNeverDestroys)
{
    struct Case {
        const char* what;
        QString location;
        QString opener; // the page's button that opens the dialog
        QString safe;   // the dialog's button that keeps everything
        std::function<std::size_t(test::ScopedFakePort&)> destroyed;
    };
    const std::vector<Case> cases{
        {"delete a meeting", shell::locations::meetings, QStringLiteral("meetings-item-m-1-delete"),
         QStringLiteral("meetings-item-m-1-delete-cancel"),
         [](test::ScopedFakePort& port) { return port->on(&core::ApiPort::deleteMeeting).callCount(); }},
        {"delete a recording", shell::locations::settingsRecordings, QStringLiteral("recording-delete-m-1"),
         QStringLiteral("recording-delete-cancel"),
         [](test::ScopedFakePort& port) { return port->on(&core::ApiPort::deleteRecording).callCount(); }},
        {"delete older recordings", shell::locations::settingsRecordings,
         QStringLiteral("recording-batch-30"), QStringLiteral("recording-batch-cancel"),
         [](test::ScopedFakePort& port) {
             return port->on(&core::ApiPort::deleteRecordingsBefore).callCount();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AppRouterRig rig;
        const qint64 now = rig.clock->now().toMSecsSinceEpoch();
        core::MeetingSummary meeting;
        meeting.id = QStringLiteral("m-1");
        meeting.title = QStringLiteral("产品周会");
        meeting.status = core::MeetingStatus::ended;
        meeting.startedAt = now - 40 * kDay;
        rig.port->on(&core::ApiPort::listMeetings).reply(QList<core::MeetingSummary>{meeting});
        rig.port->on(&core::ApiPort::listRecordings)
            .reply(QList<core::RecordingFile>{
                core::RecordingFile{.meetingId = meeting.id, .size = 2048, .createdAt = now - 40 * kDay}});
        rig.setFlags(true, true, true);
        platform::Router& router = rig.start(1024, 600);
        router.go(c.location);
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.opener); }));

        // Tab brought the focus to the button; Enter opens the dialog.
        auto* opener = rig.find<QPushButton>(c.opener);
        opener->setFocus(Qt::TabFocusReason);
        test::pressKey(opener, Qt::Key_Return);
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(c.safe); }));
        EXPECT_EQ(QApplication::focusWidget(), rig.find(c.safe)) << "the focus starts on the safe button";

        // Enter again, as a user who pressed it twice.
        test::pressKey(QApplication::focusWidget(), Qt::Key_Return);
        test::drainEvents();
        EXPECT_FALSE(rig.shows(c.safe)) << "the dialog went";
        EXPECT_EQ(c.destroyed(rig.port), 0u);
        EXPECT_EQ(QApplication::focusWidget(), opener) << "the focus is back where it was";
        router.go(shell::locations::home);
        test::drainEvents();
    }
}

} // namespace destructive_dialogs_test

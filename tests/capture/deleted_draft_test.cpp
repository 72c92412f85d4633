// The pre-meeting form after the draft it was saved as is deleted on the meetings page: "开始会议"
// opens the empty form; deleting another meeting leaves the form as typed.
#include "capture/premeeting/pre_meeting_draft.h"
#include "shell/navigation/app_locations.h"
#include "support/routes_test_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace norvale;
using core::ApiPort;

namespace deleted_draft_test {

// A row for the fake meeting list. The start time is the same for each row, so the rows differ by
// id, title and status.
core::MeetingSummary listed(const QString& id, const QString& title, core::MeetingStatus status)
{
    core::MeetingSummary meeting;
    meeting.id = id;
    meeting.title = title;
    meeting.status = status;
    meeting.startedAt = 1'767'600'000'000;
    return meeting;
}

// Walks the whole path in the app: save a draft, land on the meetings page, delete a row there,
// then open the form again from the sidebar.
TEST(DeletedDraft, TheFormForgetsADraftDeletedOnTheMeetingsPage)
{
    // An empty titleAfter stands for a forgotten draft and also decides what is expected of the
    // agenda and the draft id below.
    struct Case {
        const char* name;
        QString deleted;
        QString titleAfter;
    };
    const Case cases[] = {
        {"the form's draft", QStringLiteral("d-1"), QString()},
        {"another meeting", QStringLiteral("m-9"), QStringLiteral("周会")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, with its own gone and saved, so a deletion in the first case
        // cannot hide rows in the second.
        test::AppRouterRig rig;
        QStringList gone;
        bool saved = false;
        // The list is built again on each call from saved and gone, which the handlers below
        // change. The draft d-1 appears once it has been saved, and a deleted id drops out the
        // next time the page asks.
        rig.port->on(&ApiPort::listMeetings).handle([&] {
            QList<core::MeetingSummary> meetings;
            if (saved && !gone.contains(QStringLiteral("d-1"))) {
                meetings << listed(QStringLiteral("d-1"), QStringLiteral("周会"),
                                   core::MeetingStatus::planned);
            }
            if (!gone.contains(QStringLiteral("m-9"))) {
                meetings << listed(QStringLiteral("m-9"), QStringLiteral("旧会"), core::MeetingStatus::ended);
            }
            return meetings;
        });
        rig.port->on(&ApiPort::meetingSaveDraft).handle([&](const auto&...) {
            saved = true;
            return QStringLiteral("d-1");
        });
        rig.port->on(&ApiPort::deleteMeeting).handle([&](const QString& id) { gone << id; });
        rig.setFlags(true, true, true);
        platform::Router& router = rig.start(1280, 800);
        router.go(shell::locations::preMeeting);
        // The fields exist only after the route has been built, so wait for the title before
        // typing.
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("pre-meeting-title")); }));
        rig.find<QLineEdit>(QStringLiteral("pre-meeting-title"))->setText(QStringLiteral("周会"));
        rig.find<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda"))
            ->setPlainText(QStringLiteral("发布计划"));
        test::click(rig.find(QStringLiteral("pre-meeting-save-draft")));
        // Saving leads to the meetings page by itself; the test does not navigate there.
        ASSERT_TRUE(test::runUntil([&] { return router.location() == shell::locations::meetings; }));

        // Row controls are keyed by meeting id, so d-1 gives meetings-item-d-1-delete.
        const QString opener = QStringLiteral("meetings-item-%1-delete").arg(c.deleted);
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(opener); }));
        test::click(rig.find(opener));
        // Deleting takes two clicks: the first brings up a confirm control with its own key, which
        // has to be waited for.
        const QString confirm = QStringLiteral("meetings-item-%1-delete-confirm").arg(c.deleted);
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(confirm); }));
        test::click(rig.find(confirm));
        ASSERT_TRUE(test::runUntil([&] { return !rig.shows(opener); })) << "the row goes";
        // The row can be gone before the port's calls have finished, so let them settle before
        // opening the form again.
        ASSERT_TRUE(rig.port->settle());

        test::click(rig.find(QStringLiteral("sidebar-new-meeting")));
        ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("pre-meeting-title")); }));
        // The title being shown does not mean queued updates have run; drain them so the values
        // read are the final ones.
        test::drainEvents();
        EXPECT_EQ(rig.find<QLineEdit>(QStringLiteral("pre-meeting-title"))->text(), c.titleAfter);
        // Compares emptiness on both sides: the agenda must be cleared together with the title, or
        // kept together with it.
        EXPECT_EQ(rig.find<QPlainTextEdit>(QStringLiteral("pre-meeting-agenda"))->toPlainText().isEmpty(),
                  c.titleAfter.isEmpty());
        // The fields alone are not enough. A draft id left behind would still tie the empty form
        // to the deleted meeting, while deleting m-9 must leave d-1 in place.
        const std::optional<QString> draftId =
            rig.providers->read(capture::preMeetingDraftProvider).draftMeetingId;
        EXPECT_EQ(draftId, c.titleAfter.isEmpty() ? std::nullopt : std::optional(QStringLiteral("d-1")));
        // Leaves the form and lets that finish while the rig and the state its handlers refer to
        // are still alive.
        router.go(shell::locations::home);
        test::drainEvents();
    }
}

} // namespace deleted_draft_test

// The meetings page over the shared list: its states, the rows of every status with the live one,
// deleting a meeting, the recovery from a row, the menu of a finished meeting, and a long list
// building only the rows near the screen.
#include "kit/widgets/elided_label.h"
#include "kit/widgets/pull_to_refresh_area.h"
#include "library/meetings/meeting_list_column.h"
#include "library/meetings/meeting_list_tile.h"
#include "library/meetings/meeting_recovery.h"
#include "library/meetings/meeting_rename_hook.h"
#include "library/meetings/meetings_page.h"
#include "library_pages_support.h"
#include "platform/async/detach.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::library;
using namespace norvale::shared;
using core::ApiPort;
using core::MeetingStatus;
using norvale::test::library_pages::meeting;

namespace meetings_page_test {

// Takes the expected text through the app's own mapping from error code to message, so the tests
// hold no copy of the wording. The errors raised in the tests carry other texts than "injected"
// and still match, so the message shown follows the code alone.
QString userMessageOf(const QString& code)
{
    return core::errorMessageFor(
        core::QsException::fromApiError(core::ApiError(code, QStringLiteral("injected"))));
}

// Builds the key a row or one of its parts is found by: item("m-1", "-delete") gives
// "meetings-item-m-1-delete", and without a suffix the key is that of the row itself.
QString item(const QString& id, const char* suffix = "")
{
    return QStringLiteral("meetings-item-") + id + QString::fromLatin1(suffix);
}

// Each test gets a rig with a fake port, a clock and a window. The usual order is list() to set
// the answer, open() to show the page, and close() when a second page is needed in the same test.
class MeetingsPageTest : public ::testing::Test {
protected:
    // Taken from the clock of the rig, so the ages of the rows are measured from the same moment
    // that the page sees.
    MeetingsPageTest() { now = rig.clock->now().toMSecsSinceEpoch(); }

    // Sets the answer for every later list call until it is set again. It loads nothing itself, so
    // a page already open keeps its rows until the next load.
    void list(QList<core::MeetingSummary> meetings)
    {
        rig.fake->on(&ApiPort::listMeetings).reply(std::move(meetings));
    }
    MeetingsPage* open()
    {
        MeetingsPage* page = rig.show(new MeetingsPage());
        // The shared list outlives a page: load it afresh as a first visit would.
        platform::detach(QStringLiteral("test"), rig.list().load());
        EXPECT_TRUE(test::runUntil([&] { return rig.listState().hasValue(); }));
        test::drainEvents();
        return page;
    }
    void close()
    {
        delete rig.page;
        // Nulled because the rig still holds the pointer. It lets later code ask whether a page is
        // open, and makes a second close() harmless, since deleting null does nothing.
        rig.page = nullptr;
        test::drainEvents();
    }
    // Reading also empties the record, so each use returns only the calls made since the last one.
    QStringList callTexts()
    {
        QStringList calls;
        for (const auto& call : rig.fake->calls()) {
            calls << call.text();
        }
        rig.fake->clearCalls();
        return calls;
    }
    // One meeting of every status, the live recording one first.
    QList<core::MeetingSummary> everyStatus()
    {
        QList<core::MeetingSummary> all{
            meeting(QStringLiteral("live"), MeetingStatus::recording, now - 1000),
            meeting(QStringLiteral("orphan"), MeetingStatus::recording, now - 2000),
            meeting(QStringLiteral("planned"), MeetingStatus::planned, now - 3000),
            meeting(QStringLiteral("importing"), MeetingStatus::importing, now - 4000),
            meeting(QStringLiteral("ended"), MeetingStatus::ended, now - 90'000'000),
            meeting(QStringLiteral("archived"), MeetingStatus::archived, now - 400'000'000),
            meeting(QStringLiteral("aborted"), MeetingStatus::aborted, now - 500'000'000),
            meeting(QStringLiteral("paused"), MeetingStatus::paused, now - 600'000'000)};
        // 5,460,000 ms is 91 minutes, which the subtitle has to show as 1 hour 31 minutes.
        all[4].endedAt = all[4].startedAt + 5'460'000;
        all[4].hasNote = 1;
        all[4].titleGenerated = 1;
        // The title holds markup on purpose. A label that treated it as rich text would show bold
        // letters and not the tags.
        all[4].title = QStringLiteral("<b>季度</b>复盘");
        // An empty title lets one row show the placeholder. The rename menu must pass the empty
        // text on, not the placeholder.
        all[5].title = QString();
        return all;
    }

    test::LibraryPagesRig rig;
    qint64 now = 0;
};

} // namespace meetings_page_test

using meetings_page_test::item;
using meetings_page_test::MeetingsPageTest;
using meetings_page_test::userMessageOf;

// Walks one page through loading, error, retry and empty without reopening it, so each state has
// to replace the one before.
TEST_F(MeetingsPageTest, LoadingErrorAndEmptyStates)
{
    auto& listing = rig.fake->on(&ApiPort::listMeetings);
    // Set before the page is shown, because the page asks for the list by itself. Answered at
    // once, the loading state would be gone before it could be checked.
    listing.hold();
    rig.show(new MeetingsPage());
    EXPECT_TRUE(rig.shows(QStringLiteral("meetings-loading")));
    test::expectScreenSaved(rig.window.get(), QStringLiteral("meetings-loading"));

    listing.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("meetings-error")); }));
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("meetings-error-text"))->text(),
              userMessageOf(QStringLiteral("NETWORK_ERROR")));
    EXPECT_TRUE(rig.log.lines({.tag = QStringLiteral("meetings")}).isEmpty()) << "the guarded call logged it";
    test::expectScreenSaved(rig.window.get(), QStringLiteral("meetings-error"));

    // Replaces the holding, so the retry gets its answer straight away. An empty answer is a
    // success and leads to the empty state, not back to the error.
    listing.reply({});
    rig.press(QStringLiteral("meetings-retry"));
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("meetings-empty")); }));
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("meetings-empty"))->text(), QStringLiteral("暂无会议记录"));
    test::expectScreenSaved(rig.window.get(), QStringLiteral("meetings-empty"));
    rig.press(QStringLiteral("meetings-empty-cta"));
    rig.press(QStringLiteral("meetings-new-btn"));
    rig.press(QStringLiteral("meetings-settings-btn"));
    // The button in the empty state and the one in the header lead to the same page, so it is
    // expected twice.
    EXPECT_EQ(rig.takeNavigations(), QStringList({"/pre-meeting", "/pre-meeting", "/settings"}));
    EXPECT_EQ(rig.router->depth(), 2) << "the settings are pushed";

    MeetingsListState failedWithoutCode =
        MeetingsListState::failed(core::QsException(core::QsErrorCode::internalError, {}));
    // Leaves a state that is marked as failed but has no error in it. The text must fall back to a
    // general sentence and not read the missing error.
    failedWithoutCode.error.reset();
    EXPECT_EQ(meetingsListErrorText(failedWithoutCode), QStringLiteral("加载失败，请重试"));
}

// The first two rows have the same status, recording, and differ only in that one of them is the
// live meeting. Their badge, buttons and tap must therefore follow from the live controller and
// not from the list.
TEST_F(MeetingsPageTest, EveryStatusWithTheLiveRow)
{
    list(everyStatus());
    // Marked before the page opens, so the row is built as the live one from the start. The change
    // in the other direction is checked at the end.
    rig.live().markStarted(QStringLiteral("live"));
    open();
    for (const char* id :
         {"live", "orphan", "planned", "importing", "ended", "archived", "aborted", "paused"}) {
        EXPECT_TRUE(rig.shows(item(QString::fromLatin1(id)))) << id;
    }
    const auto badge = [&](const char* id) {
        return rig.key<QLabel>(item(QString::fromLatin1(id), "-badge"))->text();
    };
    EXPECT_EQ(badge("live"), QStringLiteral("录制中"));
    EXPECT_EQ(badge("orphan"), QStringLiteral("录制中(异常)"));
    EXPECT_EQ(badge("planned"), QStringLiteral("未开始"));
    EXPECT_EQ(badge("ended"), QStringLiteral("已结束"));
    EXPECT_EQ(badge("paused"), QStringLiteral("暂停"));

    // The live row: no resume, delete disabled and why; a tap returns to the live page.
    EXPECT_EQ(rig.key(item(QStringLiteral("live"), "-resume")), nullptr);
    auto* liveDelete = rig.key<QPushButton>(item(QStringLiteral("live"), "-delete"));
    ASSERT_NE(liveDelete, nullptr);
    EXPECT_FALSE(liveDelete->isEnabled());
    EXPECT_EQ(liveDelete->toolTip(), QStringLiteral("请先结束会议"));
    // A recording meeting that is not live can be resumed and deleted.
    EXPECT_TRUE(rig.shows(item(QStringLiteral("orphan"), "-resume")));
    EXPECT_TRUE(rig.key<QPushButton>(item(QStringLiteral("orphan"), "-delete"))->isEnabled());
    EXPECT_EQ(rig.key<QPushButton>(item(QStringLiteral("orphan"), "-delete"))->toolTip(),
              QStringLiteral("删除"));
    EXPECT_EQ(rig.key(item(QStringLiteral("ended"), "-resume")), nullptr);

    // Titles are plain text; an empty one reads "无标题会议"; the AI badge follows a written title.
    EXPECT_EQ(rig.key<kit::ElidedLabel>(item(QStringLiteral("ended"), "-title"))->text(),
              QStringLiteral("<b>季度</b>复盘"));
    EXPECT_TRUE(rig.shows(item(QStringLiteral("ended"), "-ai-badge")));
    EXPECT_EQ(rig.key<kit::ElidedLabel>(item(QStringLiteral("archived"), "-title"))->text(),
              QStringLiteral("无标题会议"));
    // The start is 90,000,000 ms, or 25 hours, before now, and the duration is end minus start,
    // not the time passed since.
    EXPECT_EQ(rig.key<QLabel>(item(QStringLiteral("ended"), "-subtitle"))->text(),
              core::formatDateTime(now - 90'000'000) + QStringLiteral(" · 时长 1 小时 31 分"));
    test::expectScreenSaved(rig.window.get(), QStringLiteral("meetings-every-status"));

    // Five statuses, five different destinations, compared in the order of the taps. The orphan is
    // left out, since a tap on a recording meeting that is not live opens the recovery dialog
    // instead of going anywhere.
    rig.tap(item(QStringLiteral("live")));
    rig.tap(item(QStringLiteral("planned")));
    rig.tap(item(QStringLiteral("importing")));
    rig.tap(item(QStringLiteral("ended")));
    rig.tap(item(QStringLiteral("paused")));
    EXPECT_EQ(rig.takeNavigations(),
              QStringList({"/meeting resume live", "/pre-meeting draft planned",
                           "/importing import importing", "/postmeeting/ended", "/meeting paused paused"}));

    // The live meeting ends: its row becomes a plain recording one with its resume button.
    rig.live().markStopped();
    test::drainEvents();
    EXPECT_TRUE(rig.shows(item(QStringLiteral("live"), "-resume")));
    EXPECT_TRUE(rig.key<QPushButton>(item(QStringLiteral("live"), "-delete"))->isEnabled());
}

// Badges differ in width from status to status, and the delete button sits to their left. Its
// right edge must not move with the badge text, or the buttons would form a ragged column.
TEST_F(MeetingsPageTest, TheDeleteButtonsOfAllRowsLineUp)
{
    QList<core::MeetingSummary> all = everyStatus();
    core::MeetingSummary waiting =
        meeting(QStringLiteral("waiting"), MeetingStatus::ended, now - 700'000'000);
    waiting.hasNote = 0; // "待生成纪要", the widest badge of an ended meeting
    all << waiting;
    list(all);
    rig.live().markStarted(QStringLiteral("live"));
    MeetingsPage* page = open();
    // Empty until the first row has been measured. That row sets the mark and the others are
    // compared with it, so no pixel position is written into the test.
    std::optional<int> firstRight;
    for (const char* id :
         {"live", "orphan", "planned", "importing", "ended", "archived", "aborted", "paused", "waiting"}) {
        SCOPED_TRACE(id);
        QWidget* button = rig.key(item(QString::fromLatin1(id), "-delete"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        // Mapped to the page, because a position inside the row says nothing about how it lines up
        // with other rows.
        const QRect shown(button->mapTo(page, QPoint(0, 0)), button->size());
        if (!firstRight) {
            firstRight = shown.right();
        }
        EXPECT_EQ(shown.right(), *firstRight) << "each row's delete button ends at the same place";
        // The badge keeps its whole text beside it.
        auto* badge = rig.key<QLabel>(item(QString::fromLatin1(id), "-badge"));
        ASSERT_NE(badge, nullptr);
        // Narrower than its size hint, the label would have to cut its text. The alignment may not
        // be bought that way.
        EXPECT_GE(badge->width(), badge->sizeHint().width());
        EXPECT_GT(badge->mapTo(page, QPoint(0, 0)).x(), shown.right());
    }
    test::expectScreenSaved(rig.window.get(), QStringLiteral("meetings-delete-aligned"));
}

// A line break in a title becomes one space. The row must not grow, since a taller one would break
// the even rhythm of the list.
TEST_F(MeetingsPageTest, ATwoLineTitleShowsAsOneLine)
{
    core::MeetingSummary twoLines = meeting(QStringLiteral("two"), MeetingStatus::ended, now - 60'000,
                                            QStringLiteral("产品评审会\n第二轮：交互与视觉"));
    twoLines.endedAt = twoLines.startedAt + 30'000;
    // The second meeting has an ordinary title and serves as the measure. Comparing with it works
    // for whatever font is in use.
    list({twoLines, meeting(QStringLiteral("one"), MeetingStatus::ended, now - 120'000)});
    open();
    auto* title = rig.key<kit::ElidedLabel>(item(QStringLiteral("two"), "-title"));
    auto* plain = rig.key<kit::ElidedLabel>(item(QStringLiteral("one"), "-title"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("产品评审会 第二轮：交互与视觉"));
    EXPECT_EQ(title->height(), plain->height());
    EXPECT_EQ(rig.key(item(QStringLiteral("two")))->height(), rig.key(item(QStringLiteral("one")))->height());
    test::expectScreenSaved(rig.window.get(), QStringLiteral("meetings-two-line-title"));
}

// Each case opens a new page, presses delete on m-1, answers the dialog and then settles the held
// call. Calls, events, snack bars and log lines are all compared exactly, so something extra fails
// as well as something missing.
TEST_F(MeetingsPageTest, DeletingAsksThenDeletesReloadsAndReports)
{
    // Cancel presses the button in the dialog and dismiss uses the Escape key. Both must leave the
    // meeting alone and make no call at all.
    enum class Answer { confirm, cancel, dismiss };
    struct Case {
        const char* what;
        Answer answer;
        bool fails;
        // False means that the page is destroyed while the delete is still running, so its answer
        // arrives with no row left to report to.
        bool rowStays;
        MeetingStatus status;
        QStringList calls;
        QStringList events;
        QStringList snackBars;
    };
    const QString failure = QStringLiteral("删除失败：") + userMessageOf(QStringLiteral("NETWORK_ERROR"));
    // The phase in the event comes from the status: ended and aborted count as ended, recording
    // and planned as active. With the row gone, a successful delete still reloads the shared list,
    // which outlives the page, but sends no event. A failed one leaves no snack bar and no log
    // line.
    const Case cases[] = {
        {"confirm, success, ended",
         Answer::confirm,
         false,
         true,
         MeetingStatus::ended,
         {"deleteMeeting(m-1)", "listMeetings()"},
         {"meeting_deleted, [phase=ended]"},
         {}},
        {"confirm, success, aborted",
         Answer::confirm,
         false,
         true,
         MeetingStatus::aborted,
         {"deleteMeeting(m-1)", "listMeetings()"},
         {"meeting_deleted, [phase=ended]"},
         {}},
        {"confirm, success, orphan",
         Answer::confirm,
         false,
         true,
         MeetingStatus::recording,
         {"deleteMeeting(m-1)", "listMeetings()"},
         {"meeting_deleted, [phase=active]"},
         {}},
        {"confirm, success, planned",
         Answer::confirm,
         false,
         true,
         MeetingStatus::planned,
         {"deleteMeeting(m-1)", "listMeetings()"},
         {"meeting_deleted, [phase=active]"},
         {}},
        {"confirm, failure",
         Answer::confirm,
         true,
         true,
         MeetingStatus::ended,
         {"deleteMeeting(m-1)"},
         {},
         {failure}},
        {"confirm, success, row gone",
         Answer::confirm,
         false,
         false,
         MeetingStatus::ended,
         {"deleteMeeting(m-1)", "listMeetings()"},
         {},
         {}},
        {"confirm, failure, row gone",
         Answer::confirm,
         true,
         false,
         MeetingStatus::ended,
         {"deleteMeeting(m-1)"},
         {},
         {}},
        {"cancel", Answer::cancel, false, true, MeetingStatus::ended, {}, {}, {}},
        {"dismiss", Answer::dismiss, false, true, MeetingStatus::ended, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::MeetingSummary target = meeting(QStringLiteral("m-1"), c.status, now, QStringLiteral("周会"));
        list({target, meeting(QStringLiteral("m-2"), MeetingStatus::ended, now)});
        open();
        auto& deleting = rig.fake->on(&ApiPort::deleteMeeting);
        // Holding the call keeps the delete running long enough to see the busy button, or to
        // destroy the page under it.
        deleting.hold();
        rig.fake->clearCalls();
        // Read for its side effect: it empties the events collected while the page opened, so the
        // comparison below sees those of this case only.
        rig.events();
        rig.press(item(QStringLiteral("m-1"), "-delete"));
        ASSERT_TRUE(rig.dialogOpen());
        EXPECT_EQ(rig.key<QLabel>(QStringLiteral("app-dialog-content"))->text(),
                  QStringLiteral("确定删除会议「周会」？录音、转写和纪要将永久删除，不可恢复。"));
        // True for the first case alone, so the picture of the dialog is saved once and not
        // written again by each later case.
        if (c.status == MeetingStatus::ended && c.rowStays && !c.fails && c.answer == Answer::confirm) {
            test::expectScreenSaved(rig.window.get(), QStringLiteral("meetings-delete-dialog"));
        }
        switch (c.answer) {
        case Answer::confirm:
            rig.press(item(QStringLiteral("m-1"), "-delete-confirm"));
            break;
        case Answer::cancel:
            rig.press(item(QStringLiteral("m-1"), "-delete-cancel"));
            break;
        case Answer::dismiss:
            // Sent to whichever widget has the focus, as a real key press would be. The events are
            // then drained, so the dialog is closed before it is checked.
            test::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
            test::drainEvents();
            break;
        }
        EXPECT_FALSE(rig.dialogOpen());
        if (c.answer == Answer::confirm) {
            auto* action = rig.key<MeetingDeleteAction>(item(QStringLiteral("m-1"), "-delete"));
            ASSERT_NE(action, nullptr);
            EXPECT_TRUE(action->isBusy());
            EXPECT_FALSE(action->isEnabled());
            // Must come before the held call is settled. In the other order the row would still be
            // there to report, and the "row gone" cases would test nothing new.
            if (!c.rowStays) {
                close();
            }
            if (c.fails) {
                deleting.releaseError(0, std::make_exception_ptr(core::ApiError(
                                             QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
            } else {
                deleting.release(0);
            }
        }
        test::drainEvents();
        EXPECT_EQ(callTexts(), c.calls);
        EXPECT_EQ(rig.events(), c.events);
        EXPECT_EQ(rig.snackBars(), c.snackBars);
        // A failure is logged only while the row exists, in step with the snack bar.
        EXPECT_EQ(rig.logged(QStringLiteral("meetings: delete failed")), c.fails && c.rowStays);
        if (rig.page != nullptr) {
            auto* action = rig.key<MeetingDeleteAction>(item(QStringLiteral("m-1"), "-delete"));
            // The fake goes on listing m-1 even after a delete, so the row can be there again
            // after the reload. Whatever the outcome, its button may not be left spinning.
            if (action != nullptr) {
                EXPECT_FALSE(action->isBusy());
            }
        }
        close();
        // Without this, the failure logged by one case would still be found when a later case
        // checks that nothing was logged.
        rig.log.clear();
    }
}

// The special sentence needs both conditions: an importing meeting and the code BAD_REQUEST. The
// second case changes only the code and the third only the status, and each of them falls back to
// the general message for its code.
TEST_F(MeetingsPageTest, DeletingAMeetingThatIsStillImportingSaysSo)
{
    struct Case {
        MeetingStatus status;
        const char* code;
        QString snackBar;
    };
    const Case cases[] = {
        {MeetingStatus::importing, "BAD_REQUEST",
         QStringLiteral("删除失败：会议仍在导入中，请等待导入结束后再删除")},
        {MeetingStatus::importing, "NETWORK_ERROR",
         QStringLiteral("删除失败：") + userMessageOf(QStringLiteral("NETWORK_ERROR"))},
        {MeetingStatus::ended, "BAD_REQUEST",
         QStringLiteral("删除失败：") + userMessageOf(QStringLiteral("BAD_REQUEST"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        list({meeting(QStringLiteral("m-1"), c.status, now, QStringLiteral("导入的会议"))});
        open();
        // The text that comes with the error differs from the expected snack bar, so the page has
        // to supply its own words and may not pass this one on.
        rig.fake->on(&ApiPort::deleteMeeting)
            .fail(QString::fromLatin1(c.code), QStringLiteral("会议正在导入，请等待导入结束"));
        // The count grows from case to case, so the wait below compares with the value taken just
        // before the press. Waiting for the call first matters too: the button is also idle before
        // the delete starts, and the idle check would pass too early.
        const auto asked = rig.fake->on(&ApiPort::deleteMeeting).callCount();
        rig.press(item(QStringLiteral("m-1"), "-delete"));
        rig.press(item(QStringLiteral("m-1"), "-delete-confirm"));
        ASSERT_TRUE(
            test::runUntil([&] { return rig.fake->on(&ApiPort::deleteMeeting).callCount() > asked; }));
        auto* action = rig.key<MeetingDeleteAction>(item(QStringLiteral("m-1"), "-delete"));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(test::runUntil([&] { return !action->isBusy(); }));
        EXPECT_EQ(rig.snackBars(), QStringList{c.snackBar});
        close();
        rig.log.clear();
    }
}

// Goes through recovery three times on the same meeting: resumed from a tap on the row, archived
// from the button, and offered only archiving once it has been resumed twice.
TEST_F(MeetingsPageTest, RecoveringFromARowResumesOrArchivesAndOnlyTheButtonSpins)
{
    core::MeetingSummary orphan = meeting(QStringLiteral("r1"), MeetingStatus::recording, now);
    list({orphan});
    open();
    auto& cleanup = rig.fake->on(&ApiPort::cleanupOtherOrphans);
    // Stays in force for both recoveries below. Each stops at this call, which gives the test a
    // moment to look at the button.
    cleanup.hold();

    // A tap on the row opens the dialog and shows no spinner.
    const std::size_t listed = rig.fake->on(&ApiPort::listMeetings).callCount();
    rig.tap(item(QStringLiteral("r1")));
    ASSERT_TRUE(rig.shows(kMeetingsRecoveryKeys.resume));
    EXPECT_EQ(rig.fake->on(&ApiPort::listMeetings).callCount(), listed) << "no reload before this dialog";
    rig.press(kMeetingsRecoveryKeys.resume);
    auto* resume = rig.key<MeetingResumeAction>(item(QStringLiteral("r1"), "-resume"));
    ASSERT_NE(resume, nullptr);
    // Meaningful only because the cleanup call is still held. The work is running at this point,
    // and since it was started from the row the button shows none of it.
    EXPECT_FALSE(resume->isBusy());
    cleanup.release(0);
    test::drainEvents();
    EXPECT_EQ(rig.takeNavigations(), QStringList{"/meeting resume r1"});
    EXPECT_EQ(rig.events(), QStringList{"meeting_crash_recovered"});
    close();

    // The button: busy while its calls run; an archive reloads the list.
    open();
    // Marking the meeting as aborted succeeds at once, so the archive gets as far as the held
    // cleanup and waits there with the button busy.
    rig.fake->on(&ApiPort::markAborted).reply();
    rig.fake->clearCalls();
    rig.press(item(QStringLiteral("r1"), "-resume"));
    ASSERT_TRUE(rig.shows(kMeetingsRecoveryKeys.archive));
    rig.press(kMeetingsRecoveryKeys.archive);
    // Looked up again, because the earlier pointer belonged to a row of the page that was closed.
    resume = rig.key<MeetingResumeAction>(item(QStringLiteral("r1"), "-resume"));
    ASSERT_NE(resume, nullptr);
    EXPECT_TRUE(resume->isBusy());
    EXPECT_FALSE(resume->isEnabled());
    // The meeting itself has been archived by now, so a failed cleanup of the others does not undo
    // or stop anything. The list is still reloaded and the event still sent. The failure appears
    // only as a snack bar and a log line.
    cleanup.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    test::drainEvents();
    EXPECT_EQ(callTexts(), QStringList({"markAborted(r1)", "cleanupOtherOrphans(r1)", "listMeetings()"}));
    EXPECT_EQ(rig.events(), QStringList{"meeting_archived"});
    EXPECT_EQ(rig.snackBars(), QStringList{QStringLiteral("清理其他会议失败：") +
                                           userMessageOf(QStringLiteral("NETWORK_ERROR"))});
    EXPECT_TRUE(rig.logged(QStringLiteral("meetings: archive cleanupOtherOrphans failed")));
    EXPECT_TRUE(rig.takeNavigations().isEmpty());

    // A meeting already resumed twice: only archiving is offered.
    orphan.resumeCount = 2;
    list({orphan});
    platform::detach(QStringLiteral("test"), rig.list().load());
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(item(QStringLiteral("r1"), "-resume")); }));
    cleanup.fail(
        std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    rig.press(item(QStringLiteral("r1"), "-resume"));
    // The dialog is open but the resume choice is missing altogether. Its text is also built from
    // the count, as the expected content shows.
    EXPECT_EQ(rig.key(kMeetingsRecoveryKeys.resume), nullptr);
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("app-dialog-content"))->text(),
              recoveryDialogContent(orphan.title, 2));
    rig.press(QStringLiteral("app-dialog-cancel"));
    EXPECT_TRUE(rig.takeNavigations().isEmpty());
}

// Replaces the rename prompt with a recorder, so the test sees which meeting and title the menu
// hands over without opening the real dialog.
TEST_F(MeetingsPageTest, TheMenuOfAFinishedMeetingRenamesThroughThePrompt)
{
    list(everyStatus());
    open();
    QStringList prompted;
    // The prompt is shared beyond this test, so the old one is kept and put back at the end. The
    // recorder refers to a local list and must not stay installed after that list is gone.
    const RenameMeetingPrompt previous = setRenameMeetingPrompt(
        [&prompted](QPointer<QWidget>, QString title, QString id) -> QCoro::Task<void> {
            prompted << id + QStringLiteral(":") + title;
            // The outer function is a plain one that returns a task already built by the inner
            // coroutine. The line above therefore runs as soon as the prompt is called, and the
            // coroutine itself captures nothing that could go away under it.
            return []() -> QCoro::Task<void> { co_return; }();
        });
    // Sends both halves of the click and returns the menu that opened, or null when there is no
    // popup or it is some other kind of widget.
    const auto rightClick = [&](const char* id) {
        QWidget* row = rig.key(item(QString::fromLatin1(id)));
        test::sendMouse(row, QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton);
        test::sendMouse(row, QEvent::MouseButtonRelease, QPoint(20, 20), Qt::RightButton);
        test::drainEvents();
        return QApplication::activePopupWidget() ? qobject_cast<QMenu*>(QApplication::activePopupWidget())
                                                 : nullptr;
    };
    // These statuses belong to meetings that are not finished. Nothing is marked live in this
    // test, so "live" is here just another recording row.
    for (const char* id : {"orphan", "planned", "importing", "paused", "live"}) {
        EXPECT_EQ(rightClick(id), nullptr) << id << " has no menu";
    }
    for (const char* id : {"ended", "archived", "aborted"}) {
        QMenu* menu = rightClick(id);
        ASSERT_NE(menu, nullptr) << id;
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("重命名"));
        if (QString::fromLatin1(id) == QStringLiteral("ended")) {
            test::expectScreenSaved(menu, QStringLiteral("meetings-menu"));
            menu->close(); // closing it otherwise does nothing
            test::drainEvents();
            EXPECT_TRUE(prompted.isEmpty());
            // A new right click, because the menu was closed to show that leaving it without a
            // choice renames nothing.
            menu = rightClick(id);
            ASSERT_NE(menu, nullptr);
        }
        menu->actions().first()->trigger();
        menu->close();
        test::drainEvents();
    }
    // The titles are handed over as stored: the markup is kept, and the untitled meeting passes an
    // empty text, not the placeholder its row displays.
    EXPECT_EQ(prompted, QStringList({"ended:<b>季度</b>复盘", "archived:", "aborted:会议 aborted"}));
    setRenameMeetingPrompt(previous);
}

// Building a widget for each of a thousand meetings would make the page slow to open, so the
// column may build only the rows near the visible part and has to let go of those scrolled far
// away.
TEST_F(MeetingsPageTest, ALongListBuildsOnlyTheRowsNearTheScreen)
{
    QList<core::MeetingSummary> many;
    for (int i = 0; i < 1000; ++i) {
        // The suffix makes the product 64 bits wide. At i = 999 it is 3,596,400,000, which does
        // not fit in a 32-bit int.
        many << meeting(QStringLiteral("m%1").arg(i), MeetingStatus::ended, now - i * 3'600'000LL);
    }
    list(many);
    MeetingsPage* page = open();
    MeetingListColumn* column = page->column();
    ASSERT_NE(column, nullptr);
    // More than the number of meetings, since day headers are items too.
    EXPECT_GT(column->itemCount(), 1000);
    // A loose upper limit and not an exact number, because the count depends on how many rows fit
    // in the window.
    EXPECT_LT(column->builtRowCount(), 60);
    EXPECT_TRUE(rig.shows(item(QStringLiteral("m0"))));
    EXPECT_EQ(rig.key(item(QStringLiteral("m900"))), nullptr);

    QScrollBar* bar = page->listArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    test::drainEvents();
    EXPECT_TRUE(rig.shows(item(QStringLiteral("m999"))));
    // Null means the row at the top was taken down, not just moved out of view. Without that the
    // number of built rows would grow with every scroll.
    EXPECT_EQ(rig.key(item(QStringLiteral("m0"))), nullptr);
    EXPECT_LT(column->builtRowCount(), 60);

    // Pulling at the top reloads the list until the reload completes.
    bar->setValue(0);
    auto& listing = rig.fake->on(&ApiPort::listMeetings);
    listing.hold();
    // Turns null by itself if the page replaces its list area during the reload, so the check
    // below can notice that without touching a deleted widget.
    const QPointer<kit::PullToRefreshArea> area = page->listArea();
    area->refresh();
    test::drainEvents();
    // The read is held, so the checks that follow look at the page in the middle of the reload:
    // the shared state is loading while the old rows stay visible.
    EXPECT_EQ(listing.heldCount(), 1u);
    EXPECT_TRUE(rig.listState().isLoading()) << "a full reload";
    EXPECT_TRUE(area && rig.shows(item(QStringLiteral("m0"))))
        << "the list stays under the turning ring until the new one comes";
    EXPECT_FALSE(rig.shows(QStringLiteral("meetings-loading")));
    listing.release(0, many);
    ASSERT_TRUE(test::runUntil([&] { return rig.listState().hasValue(); }));
    test::drainEvents();
    ASSERT_NE(page->column(), nullptr);
    EXPECT_TRUE(rig.shows(item(QStringLiteral("m0"))));
}

// One flick sends many wheel events, and the reload it starts can be over before they stop. The
// later notches belong to the same gesture and may not start another reload.
TEST_F(MeetingsPageTest, AWheelFlickAtTheTopReloadsOnceWithoutTheListBlinking)
{
    QList<core::MeetingSummary> five;
    for (int i = 0; i < 5; ++i) {
        five << meeting(QStringLiteral("m%1").arg(i), MeetingStatus::ended, now - i * 60'000LL);
    }
    list(five);
    MeetingsPage* page = open();
    auto& listing = rig.fake->on(&ApiPort::listMeetings);
    // Opening the page has already made list calls, so only the difference from here on belongs to
    // the flick.
    const auto before = listing.callCount();
    const QPointer<kit::PullToRefreshArea> area = page->listArea();
    ASSERT_TRUE(area);
    // Counts the state changes during which the loading view was visible. Looking only at the end
    // would miss a view that came and went in between.
    int loadingShown = 0;
    const platform::Subscription watching =
        platform::providers().watch(meetingsListProvider, [&](const MeetingsListState&) {
            loadingShown += rig.shows(QStringLiteral("meetings-loading")) ? 1 : 0;
        });
    // One flick: a dozen notches without a rest, the reload answering in the middle of it.
    for (int notch = 0; notch < 12; ++notch) {
        const QPointF at(100, 100);
        // An angle of 120 is one full notch in Qt, and the positive sign turns the wheel upwards,
        // which at the top of the list pulls beyond its start.
        QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        test::drainEvents();
        rig.clock->advance(30);
    }
    ASSERT_TRUE(test::runUntil([&] { return rig.listState().hasValue(); }));
    test::drainEvents();
    EXPECT_EQ(listing.callCount() - before, 1u) << "one flick, one reload";
    // The pointer would be null if the area had been deleted, so equality shows that it lived
    // through the whole reload and was not swapped for a new one.
    EXPECT_EQ(area.data(), page->listArea()) << "the same list, never replaced";
    EXPECT_EQ(loadingShown, 0);
    EXPECT_TRUE(rig.shows(item(QStringLiteral("m0"))));
}

// The home page over the shared list: which meetings are listed and offered for recovery, the
// recent section's states, and the recovery banner's flow with every answer and failure.
#include "kit/widgets/elided_label.h"
#include "library/home/home_cards.h"
#include "library/home/home_page.h"
#include "library/home/recovery_banner.h"
#include "library/meetings/meeting_recovery.h"
#include "library_pages_support.h"
#include "platform/async/detach.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::library;
using core::ApiPort;
using core::MeetingStatus;
using norvale::test::library_pages::meeting;

namespace home_page_test {

// Builds the expected user text through the same mapping the app uses, so a check follows the
// wording of the code. The injected message differs from the "x" carried by the failing calls
// below, so equal texts also show that the user sees a text chosen by code, not the raw message.
QString userMessage(const QString& code)
{
    return core::errorMessageFor(
        core::QsException::fromApiError(core::ApiError(code, QStringLiteral("injected"))));
}

// Flattens the mixed list into strings, a day header in brackets and a meeting as its bare id, so
// one list comparison checks the grouping, the order and the cut-off together.
QStringList labelsOf(const QList<MeetingListItem>& items)
{
    QStringList out;
    for (const MeetingListItem& item : items) {
        if (const auto* header = std::get_if<MeetingListDayHeader>(&item)) {
            out << QStringLiteral("[") + header->label + QStringLiteral("]");
        } else {
            // std::get throws when the item holds something else, so a third kind of list item
            // would fail the test here and not slip through unnoticed.
            out << std::get<MeetingListMeeting>(item).meeting.id;
        }
    }
    return out;
}

// Drives a real HomePage against the rig's fake API. A test sets the list with list(), shows the
// page with open() and then reads banner(), the calls, the events and the navigations. The rig
// lasts for one whole test, so a test that opens several pages must delete each one and clear
// rig.page itself, and stub answers carry over from one page to the next.
class HomeRecoveryTest : public ::testing::Test {
protected:
    // Start times are taken from the rig's clock, so that a meeting made "one minute ago" keeps
    // that age whatever the real date is. The assignment sits in the body, where rig is already
    // built.
    HomeRecoveryTest() { now = rig.clock->now().toMSecsSinceEpoch(); }

    void list(QList<core::MeetingSummary> meetings)
    {
        // This is a standing answer: it serves the load done by open() and also the reload that
        // the recovery flow makes, until another reply, failure or hold replaces it. Set it before
        // open().
        rig.fake->on(&ApiPort::listMeetings).reply(std::move(meetings));
    }
    // A recording status alone makes a meeting unfinished as long as it is not the live one. The
    // resume count decides the dialog's choices: at 0 both resuming and archiving are offered, at
    // 2 just archiving.
    core::MeetingSummary unfinished(const QString& id, qint64 resumeCount = 0)
    {
        core::MeetingSummary m = meeting(id, MeetingStatus::recording, now - 60'000);
        m.resumeCount = resumeCount;
        return m;
    }
    // Needs a stub that answers at once: with listMeetings on hold the wait for a value could not
    // be met, which is why the loading test shows its page directly. The final drain lets the page
    // take in the loaded list before a test looks for the banner.
    HomePage* open()
    {
        HomePage* page = rig.show(new HomePage());
        // The shared list outlives a page: load it afresh as a first visit would.
        platform::detach(QStringLiteral("test"), rig.list().load());
        EXPECT_TRUE(test::runUntil([&] { return rig.listState().hasValue(); }));
        test::drainEvents();
        return page;
    }
    // Looks the banner up anew at each call and gives null when there is none. Don't keep the
    // pointer across a step that can change the list, since the page can drop the banner in
    // between.
    RecoveryBanner* banner() { return rig.key<RecoveryBanner>(QStringLiteral("home-recovery-banner")); }
    void pressRecover() { rig.tap(QStringLiteral("home-recovery-action")); }
    bool dialogShows(const QString& key) { return rig.shows(key); }

    test::LibraryPagesRig rig;
    // Milliseconds since the epoch, the unit of the meetings' start and end times.
    qint64 now = 0;
};

} // namespace home_page_test

using home_page_test::HomeRecoveryTest;
using home_page_test::labelsOf;
using home_page_test::userMessage;

// Checks the derivation without a page: planned meetings are dropped first, then five are kept,
// then headers are put in between without sorting anything.
TEST(HomeDerivation, RecentMeetingsSkipPlannedKeepFiveAndGroupInListOrder)
{
    // The day headers depend on where local midnight falls, and the times below are built as local
    // time, so the zone has to be set before the first QDateTime.
    test::library_pages::ScopedTimeZone zone("Asia/Shanghai");
    const QDateTime now(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime);
    const qint64 today = now.toMSecsSinceEpoch();
    const qint64 yesterday = now.addDays(-1).toMSecsSinceEpoch();
    const qint64 older = now.addDays(-5).toMSecsSinceEpoch();
    const QList<core::MeetingSummary> meetings{
        meeting(QStringLiteral("p1"), MeetingStatus::planned, today),
        meeting(QStringLiteral("a"), MeetingStatus::ended, today),
        meeting(QStringLiteral("b"), MeetingStatus::ended, yesterday),
        meeting(QStringLiteral("p2"), MeetingStatus::planned, yesterday),
        meeting(QStringLiteral("c"), MeetingStatus::aborted, today), // out of time order
        meeting(QStringLiteral("d"), MeetingStatus::recording, older),
        meeting(QStringLiteral("e"), MeetingStatus::importing, older),
        meeting(QStringLiteral("f"), MeetingStatus::ended, older),
        meeting(QStringLiteral("g"), MeetingStatus::ended, older),
    };
    // Without p1 and p2 seven meetings remain, and the first five are a to e. A header appears
    // whenever the day differs from that of the meeting before: c is from today but follows b from
    // yesterday, so today's header comes twice, while d and e share one. The planned p2 between b
    // and c adds no header of its own.
    EXPECT_EQ(labelsOf(recentMeetingItems(meetings, now)),
              QStringList({"[今天]", "a", "[昨天]", "b", "[今天]", "c", "[更早]", "d", "e"}));
    // With nothing left after the planned ones are dropped, the result is wholly empty and does
    // not hold a lone day header.
    EXPECT_TRUE(
        recentMeetingItems({meeting(QStringLiteral("p"), MeetingStatus::planned, today)}, now).isEmpty());
    EXPECT_TRUE(recentMeetingItems({}, now).isEmpty());
}

// Shows how the two exclusions differ. The live meeting is taken out before the first unfinished
// one is picked, so the next moves up; a dismissed meeting is still picked and then withheld, so
// nothing moves up.
TEST(HomeDerivation, TheBannerOffersTheFirstUnfinishedMeetingUnlessLiveOrDismissed)
{
    const auto ended = meeting(QStringLiteral("e"), MeetingStatus::ended);
    const auto first = meeting(QStringLiteral("r1"), MeetingStatus::recording);
    const auto second = meeting(QStringLiteral("r2"), MeetingStatus::recording);
    const QList<core::MeetingSummary> meetings{ended, first, second};
    // Turns "no offer" into a readable word, so a failed comparison prints ids and an empty
    // optional needs no separate check.
    const auto idOf = [](const std::optional<core::MeetingSummary>& m) {
        return m ? m->id : QStringLiteral("none");
    };

    EXPECT_EQ(idOf(recoveryBannerMeeting(meetings, std::nullopt, {})), QStringLiteral("r1"));
    EXPECT_EQ(idOf(recoveryBannerMeeting(meetings, QStringLiteral("r1"), {})), QStringLiteral("r2"))
        << "the live meeting is not unfinished";
    // With r1 live and no other recording meeting, the ended one is not used as a substitute.
    EXPECT_EQ(idOf(recoveryBannerMeeting({ended, first}, QStringLiteral("r1"), {})), QStringLiteral("none"));
    EXPECT_EQ(idOf(recoveryBannerMeeting(meetings, std::nullopt, {QStringLiteral("r1")})),
              QStringLiteral("none"))
        << "only the first unfinished meeting is ever offered";
    // Dismissing r2 changes nothing while r1 comes first, as the dismissed ids are compared with
    // the first unfinished meeting alone.
    EXPECT_EQ(idOf(recoveryBannerMeeting(meetings, std::nullopt, {QStringLiteral("r2")})),
              QStringLiteral("r1"));
    // Of the three meetings e has ended and r2 is live, which leaves r1.
    EXPECT_EQ(unfinishedMeetings(meetings, QStringLiteral("r2")).size(), 1);
}

// Takes one page through the section's states in turn: waiting, failed, loaded without anything to
// show, and full. The same stub is switched between hold and reply as the test goes, so the order
// of these steps matters.
TEST_F(HomeRecoveryTest, TheRecentSectionShowsLoadingErrorEmptyAndTheFiveCards)
{
    auto& listing = rig.fake->on(&ApiPort::listMeetings);
    // Held calls stay pending until released, which keeps the loading state on screen long enough
    // to be checked.
    listing.hold();
    rig.show(new HomePage());
    EXPECT_TRUE(rig.shows(QStringLiteral("home-recent-loading")));
    EXPECT_EQ(rig.fake->on(&ApiPort::listMeetings).callCount(), 1u) << "entering the page loads the list";
    test::expectScreenSaved(rig.window.get(), QStringLiteral("home-loading"));

    // Index 0 is the oldest waiting call, here the load started by the page itself.
    listing.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("home-recent-error")); }));
    EXPECT_EQ(banner(), nullptr);
    test::expectScreenSaved(rig.window.get(), QStringLiteral("home-error"));

    // The list does hold a meeting, but a planned one, so the section must judge emptiness after
    // filtering. The answer has to be in place before retry is pressed, because that press loads
    // again.
    listing.reply({meeting(QStringLiteral("p"), MeetingStatus::planned, now)});
    rig.press(QStringLiteral("app-error-retry"));
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("home-recent-empty")); }));
    test::expectScreenSaved(rig.window.get(), QStringLiteral("home-empty"));

    QList<core::MeetingSummary> full{unfinished(QStringLiteral("r"))};
    for (int i = 0; i < 7; ++i) {
        // Starts lie 40,000,000 ms apart, about 11 hours, so the cards span more than one day and
        // the saved screen shows several day headers.
        core::MeetingSummary m =
            meeting(QStringLiteral("m%1").arg(i), MeetingStatus::ended, now - i * 40'000'000LL);
        // 1,800,000 ms are 30 minutes, which the clock label of m0 must show as 30:00.
        m.endedAt = m.startedAt + 1'800'000;
        m.hasNote = i % 2;
        // Just m0 has a generated title, and its card is the one checked for the AI badge.
        m.titleGenerated = i == 0 ? 1 : 0;
        full << m;
    }
    listing.reply(full);
    platform::detach(QStringLiteral("test"), rig.list().load());
    ASSERT_TRUE(test::runUntil([&] { return banner() != nullptr && banner()->isVisible(); }));
    // The list holds eight meetings, r and m0 to m6. The unfinished one takes one of the five
    // places, so m3 is the last card and m4 is cut off.
    for (const char* id : {"r", "m0", "m1", "m2", "m3"}) {
        EXPECT_TRUE(rig.shows(QStringLiteral("home-recent-") + QString::fromLatin1(id))) << id;
    }
    EXPECT_EQ(rig.key(QStringLiteral("home-recent-m4")), nullptr) << "five at most";
    EXPECT_TRUE(rig.shows(QStringLiteral("home-recent-m0-ai-badge")));
    // A meeting still recording has no length to show, so its clock carries a status text. The
    // badge has an extra mark because r is not live; the live meeting's badge in a later test
    // lacks it.
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("home-recent-r-clock"))->text(), QStringLiteral("录制中"));
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("home-recent-r-badge"))->text(), QStringLiteral("录制中(异常)"));
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("home-recent-m0-clock"))->text(), QStringLiteral("30:00"));
    test::expectScreenSaved(rig.window.get(), QStringLiteral("home-full"));

    rig.tap(QStringLiteral("home-recent-r"));
    EXPECT_EQ(rig.takeNavigations(), QStringList{"/meetings"})
        << "an unfinished meeting opens the meetings page";
}

// A line break in a title must become a space. The heights are compared with those of a one-line
// card, since a label could show the right text and still keep room for two lines.
TEST_F(HomeRecoveryTest, ATwoLineTitleShowsAsOneLineOnItsCard)
{
    core::MeetingSummary twoLines = meeting(QStringLiteral("two"), MeetingStatus::ended, now - 60'000,
                                            QStringLiteral("产品评审会\n第二轮：交互与视觉"));
    list({twoLines, meeting(QStringLiteral("one"), MeetingStatus::ended, now - 120'000)});
    open();
    auto* title = rig.key<kit::ElidedLabel>(QStringLiteral("home-recent-two-title"));
    auto* plain = rig.key<kit::ElidedLabel>(QStringLiteral("home-recent-one-title"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("产品评审会 第二轮：交互与视觉"));
    EXPECT_EQ(title->height(), plain->height());
    EXPECT_EQ(rig.key(QStringLiteral("home-recent-two"))->height(),
              rig.key(QStringLiteral("home-recent-one"))->height());
    test::expectScreenSaved(rig.window.get(), QStringLiteral("home-two-line-title"));
}

TEST_F(HomeRecoveryTest, StartCardsAndViewAllNavigate)
{
    list({});
    open();
    // The expected greeting comes from the app's own function, so this checks which hour the page
    // uses, the local 17 and not the UTC 9, and leaves the wording open.
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("home-greeting-text"))->text(), greetingForHour(17))
        << "09:00 UTC is 17:00 in Shanghai";
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("home-date-text"))->text(),
              QStringLiteral("2026 年 1 月 5 日 · 周一"));
    rig.tap(QStringLiteral("home-start-meeting"));
    rig.tap(QStringLiteral("home-start-import"));
    rig.press(QStringLiteral("home-view-all"));
    // Navigations are recorded, not carried out, so one page can take all three presses and the
    // routes come back in the order pressed.
    EXPECT_EQ(rig.takeNavigations(), QStringList({"/pre-meeting", "/importing", "/meetings"}));
}

// Follows one list through a live meeting, its end, a dismissal and a second visit. It covers
// through the page what the derivation test checks on the bare function.
TEST_F(HomeRecoveryTest, TheLiveMeetingNeverRaisesTheBannerAndDismissalLastsUntilTheNextVisit)
{
    list({unfinished(QStringLiteral("r1")), unfinished(QStringLiteral("r2"))});
    // Marked before the page opens, so the first banner drawn already has to skip r1.
    rig.live().markStarted(QStringLiteral("r1"));
    open();
    ASSERT_NE(banner(), nullptr);
    EXPECT_EQ(banner()->meeting().id, QStringLiteral("r2")) << "the live meeting is skipped";
    EXPECT_EQ(rig.key<QLabel>(QStringLiteral("home-recent-r1-badge"))->text(), QStringLiteral("录制中"));
    // The live meeting's card goes back into the running meeting, whereas the card of an
    // unfinished one that is not live leads to the meetings page.
    rig.tap(QStringLiteral("home-recent-r1"));
    EXPECT_EQ(rig.takeNavigations(), QStringList{"/meeting resume r1"});

    // Ending the live meeting makes r1 unfinished, and as it stands before r2 the banner must
    // change over to it without the test loading the list again.
    rig.live().markStopped();
    test::drainEvents();
    ASSERT_NE(banner(), nullptr);
    EXPECT_EQ(banner()->meeting().id, QStringLiteral("r1"));
    rig.tap(QStringLiteral("home-recovery-close"));
    test::drainEvents();
    EXPECT_EQ(banner(), nullptr) << "r2 is unfinished too, but only the first is offered";

    // The dismissal must last no longer than the page, so the page is really destroyed here.
    // rig.page is cleared because it would otherwise point at a deleted widget.
    delete rig.page;
    rig.page = nullptr;
    test::drainEvents();
    open();
    ASSERT_NE(banner(), nullptr) << "a new visit forgets the dismissal";
    EXPECT_EQ(banner()->meeting().id, QStringLiteral("r1"));
}

// Runs the whole flow once per row: draw the page, change the list behind it, press recover,
// answer the dialog, let the held calls finish one by one, then compare calls, events and
// navigations with the row.
TEST_F(HomeRecoveryTest, EveryAnswerOfTheDialogLeadsToItsCallsEventsAndNavigation)
{
    enum class Answer { resume, archive, cancel, dismiss };
    // The calls, events and navigations are those that follow the answer; the reload before the
    // dialog is checked apart from them. No row pairs resume with a count of 2, because that
    // dialog has no resume button.
    struct Case {
        qint64 resumeCount;
        Answer answer;
        QStringList calls;
        QStringList events;
        QStringList navigations;
    };
    const QStringList none;
    // Resuming cleans up the other orphans before it navigates. Archiving marks the meeting first,
    // then cleans up, then reloads the list. Cancel and dismiss must leave no trace at all.
    const Case cases[] = {
        {0, Answer::resume, {"cleanupOtherOrphans(r1)"}, {"meeting_crash_recovered"}, {"/meeting resume r1"}},
        {0,
         Answer::archive,
         {"markAborted(r1)", "cleanupOtherOrphans(r1)", "listMeetings()"},
         {"meeting_archived"},
         none},
        {0, Answer::cancel, none, none, none},
        {0, Answer::dismiss, none, none, none},
        {2,
         Answer::archive,
         {"markAborted(r1)", "cleanupOtherOrphans(r1)", "listMeetings()"},
         {"meeting_archived"},
         none},
        {2, Answer::cancel, none, none, none},
        {2, Answer::dismiss, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("resumeCount %1 answer %2").arg(c.resumeCount).arg(int(c.answer)).toStdString());
        // The page is drawn with a count of 0 in each row. In the rows with 2 a dialog built from
        // the drawn meeting would still offer to resume, so the checks below tell old data from
        // reloaded data.
        list({meeting(QStringLiteral("e"), MeetingStatus::ended, now), unfinished(QStringLiteral("r1"), 0)});
        HomePage* page = open();
        ASSERT_NE(banner(), nullptr);
        // The count raised since the page was drawn: the reloaded list is the one asked about.
        list({meeting(QStringLiteral("e"), MeetingStatus::ended, now),
              unfinished(QStringLiteral("r1"), c.resumeCount)});
        // Both calls are held so that the busy state after an answer can be seen; with immediate
        // answers the flow could be over before the check.
        rig.fake->on(&ApiPort::markAborted).hold();
        rig.fake->on(&ApiPort::cleanupOtherOrphans).hold();
        rig.fake->clearCalls();
        // Reading the events also empties the record, so this call throws away what opening the
        // page has logged.
        rig.events();

        pressRecover();
        ASSERT_TRUE(test::runUntil([&] { return rig.dialogOpen(); }));
        EXPECT_EQ(rig.fake->callNames(), QStringList{"listMeetings"}) << "a full reload before the dialog";
        // Cleared again so that the final comparison starts at the answer and does not count the
        // reload.
        rig.fake->clearCalls();
        EXPECT_EQ(rig.key<QLabel>(QStringLiteral("app-dialog-content"))->text(),
                  recoveryDialogContent(QStringLiteral("会议 r1"), c.resumeCount));
        EXPECT_EQ(rig.key(kHomeRecoveryKeys.resume) != nullptr, c.resumeCount == 0);
        ASSERT_NE(banner(), nullptr);
        EXPECT_FALSE(banner()->isBusy()) << "busy only once answered";
        // The dialog has two forms, and each is saved once, by a single row of the table.
        if (c.resumeCount == 0 && c.answer == Answer::resume) {
            test::expectScreenSaved(rig.window.get(), QStringLiteral("home-recovery-dialog-resume"));
        } else if (c.resumeCount == 2 && c.answer == Answer::archive) {
            test::expectScreenSaved(rig.window.get(), QStringLiteral("home-recovery-dialog-archive-only"));
        }

        switch (c.answer) {
        case Answer::resume:
            rig.press(kHomeRecoveryKeys.resume);
            break;
        case Answer::archive:
            rig.press(kHomeRecoveryKeys.archive);
            break;
        case Answer::cancel:
            rig.press(QStringLiteral("app-dialog-cancel"));
            break;
        case Answer::dismiss:
            // Escape goes to the widget that has the focus, so this row also relies on the dialog
            // having taken the focus when it opened.
            test::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
            test::drainEvents();
            break;
        }
        // The dialog closes at once on any answer, while the calls of resume and archive are still
        // held; from here the banner alone shows the progress.
        EXPECT_FALSE(rig.dialogOpen());
        const bool acts = c.answer == Answer::resume || c.answer == Answer::archive;
        ASSERT_NE(banner(), nullptr);
        EXPECT_EQ(banner()->isBusy(), acts);
        if (acts) {
            EXPECT_EQ(rig.key<QLabel>(QStringLiteral("home-recovery-action"))->text(),
                      QStringLiteral("处理中..."));
            if (c.resumeCount == 0 && c.answer == Answer::resume) {
                test::expectScreenSaved(rig.window.get(), QStringLiteral("home-recovery-busy"));
            }
            rig.tap(QStringLiteral("home-recovery-close"));
            EXPECT_NE(banner(), nullptr) << "closing does nothing while busy";
        }
        // The second call is not made until the first has been answered, so releasing takes rounds
        // with a drain between them. For archive, round one lets markAborted go and the drain
        // brings up the clean-up, round two lets that go and the list reloads. Spare rounds find
        // nothing held and do no harm.
        for (int guard = 0; guard < 4; ++guard) {
            if (rig.fake->on(&ApiPort::markAborted).heldCount() > 0) {
                rig.fake->on(&ApiPort::markAborted).release(0);
            }
            if (rig.fake->on(&ApiPort::cleanupOtherOrphans).heldCount() > 0) {
                rig.fake->on(&ApiPort::cleanupOtherOrphans).release(0);
            }
            test::drainEvents();
        }
        QStringList calls;
        for (const auto& call : rig.fake->calls()) {
            calls << call.text();
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(rig.events(), c.events);
        EXPECT_EQ(rig.takeNavigations(), c.navigations);
        EXPECT_TRUE(rig.snackBars().isEmpty());
        // After a resume the banner stays busy, so no second flow can start while the page is
        // being left. In the other rows it must be usable again if it is still there, which it can
        // be because the stub keeps listing r1 as recording.
        if (!c.navigations.isEmpty()) {
            EXPECT_TRUE(banner()->isBusy()) << "the page is left while busy";
        } else if (banner() != nullptr) {
            EXPECT_FALSE(banner()->isBusy());
        }
        delete page;
        rig.page = nullptr;
        test::drainEvents();
        // Ends the hold before the next row opens its page; that row sets it anew once its page is
        // ready.
        rig.fake->on(&ApiPort::markAborted).reply();
        rig.fake->on(&ApiPort::cleanupOtherOrphans).reply();
    }
}

// Checks how far each flow gets when one of its calls fails, and that the user and the log are
// both told.
TEST_F(HomeRecoveryTest, FailedCleanUpsAndArchivesAreToldAndLogged)
{
    struct Case {
        const char* what;
        bool resume;
        bool failAbort;
        bool failCleanup;
        QStringList calls;
        QStringList events;
        QStringList navigations;
        QString snackBar;
        QString warning;
    };
    const QString network = userMessage(QStringLiteral("NETWORK_ERROR"));
    // A failed clean-up stops a resume: no event and no navigation. A failed mark stops the
    // archive before its clean-up. When the clean-up fails after the mark, the meeting is already
    // archived, so the event is still sent and the list still reloads. The log line tells the two
    // clean-up failures apart, although the user reads the same text.
    const Case cases[] = {
        {"cleanup before resume",
         true,
         false,
         true,
         {"cleanupOtherOrphans(r1)"},
         {},
         {},
         QStringLiteral("清理其他会议失败：") + network,
         QStringLiteral("home: recovery cleanupOtherOrphans failed")},
        {"mark aborted",
         false,
         true,
         false,
         {"markAborted(r1)"},
         {},
         {},
         QStringLiteral("归档失败：") + network,
         QStringLiteral("home: markAborted failed")},
        {"cleanup after archive",
         false,
         false,
         true,
         {"markAborted(r1)", "cleanupOtherOrphans(r1)", "listMeetings()"},
         {"meeting_archived"},
         {},
         QStringLiteral("清理其他会议失败：") + network,
         QStringLiteral("home: archive cleanupOtherOrphans failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list({unfinished(QStringLiteral("r1"))});
        HomePage* page = open();
        const auto failing =
            std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x")));
        // Both stubs are set in each round, since a failure left over from the round before would
        // otherwise still be in force.
        if (c.failAbort) {
            rig.fake->on(&ApiPort::markAborted).fail(failing);
        } else {
            rig.fake->on(&ApiPort::markAborted).reply();
        }
        if (c.failCleanup) {
            rig.fake->on(&ApiPort::cleanupOtherOrphans).fail(failing);
        } else {
            rig.fake->on(&ApiPort::cleanupOtherOrphans).reply();
        }
        pressRecover();
        ASSERT_TRUE(test::runUntil([&] { return rig.dialogOpen(); }));
        // Cleared once the dialog is open, so the reload before it does not show up among the
        // expected calls.
        rig.fake->clearCalls();
        rig.events();
        rig.press(c.resume ? kHomeRecoveryKeys.resume : kHomeRecoveryKeys.archive);
        // The result is not checked here: a flow that hangs is caught by the comparisons that
        // follow, which also say what is lacking.
        test::runUntil([&] { return banner() == nullptr || !banner()->isBusy(); });
        test::drainEvents();
        QStringList calls;
        for (const auto& call : rig.fake->calls()) {
            calls << call.text();
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(rig.events(), c.events);
        EXPECT_EQ(rig.takeNavigations(), c.navigations);
        EXPECT_EQ(rig.snackBars(), QStringList{c.snackBar});
        EXPECT_TRUE(rig.logged(c.warning)) << rig.log.lines().join("\n").toStdString();
        delete page;
        rig.page = nullptr;
        test::drainEvents();
    }
}

// Three ways a flow must end or refuse without a dialog: it is already running, the reload brings
// another first meeting, or the page goes away.
TEST_F(HomeRecoveryTest, ASecondPressStartsNoSecondFlowAndAReloadWithoutTheMeetingEndsIt)
{
    list({unfinished(QStringLiteral("r1"))});
    HomePage* page = open();
    auto& listing = rig.fake->on(&ApiPort::listMeetings);
    listing.hold();
    pressRecover();
    EXPECT_FALSE(banner()->isVisible()) << "no unfinished meetings are known while the list reloads";
    // The banner is hidden at this moment but still exists, so the press is made on the object
    // itself. This is the state in which the flow's own guard, and not the hidden widget, has to
    // refuse.
    banner()->activate(); // a second press while the reload runs
    test::drainEvents();
    EXPECT_EQ(listing.heldCount(), 1u) << "one reload, one flow";
    listing.release(0, {unfinished(QStringLiteral("r1"))});
    // Releasing answers the one waiting call; this sets the answer for later ones, which the
    // archive needs for its closing reload.
    listing.reply({unfinished(QStringLiteral("r1"))});
    ASSERT_TRUE(test::runUntil([&] { return rig.dialogOpen(); }));
    rig.fake->on(&ApiPort::markAborted).reply();
    rig.fake->on(&ApiPort::cleanupOtherOrphans).reply();
    // A press while the dialog is open must be ignored too. A second dialog would remain after the
    // first is answered, and a second flow would raise the count of markAborted.
    banner()->activate();
    test::drainEvents();
    rig.press(kHomeRecoveryKeys.archive);
    test::drainEvents();
    EXPECT_FALSE(rig.dialogOpen()) << "one dialog";
    EXPECT_EQ(rig.fake->on(&ApiPort::markAborted).callCount(), 1u);

    // A reload whose first unfinished meeting is another one: no dialog.
    listing.reply({unfinished(QStringLiteral("r9"))});
    platform::detach(QStringLiteral("test"), rig.list().load());
    ASSERT_TRUE(test::runUntil(
        [&] { return banner() != nullptr && banner()->meeting().id == QStringLiteral("r9"); }));
    listing.hold();
    pressRecover();
    // The last index is the newest held call. The reload still contains r9, the meeting the flow
    // was started for, but r2 now comes first, and that alone must end the flow.
    listing.release(listing.heldCount() - 1,
                    {unfinished(QStringLiteral("r2")), unfinished(QStringLiteral("r9"))});
    test::drainEvents();
    EXPECT_FALSE(rig.dialogOpen()) << "the banner now offers another meeting";

    // The page left during the reload: no dialog either.
    listing.hold();
    ASSERT_NE(banner(), nullptr);
    pressRecover();
    // The page is destroyed before its reload is answered, so the flow resumes without a page and
    // must not reach for the banner or the window.
    delete page;
    rig.page = nullptr;
    listing.release(listing.heldCount() - 1, {unfinished(QStringLiteral("r2"))});
    test::drainEvents();
    EXPECT_FALSE(rig.dialogOpen());
    // Nothing has read the navigations earlier in this test, so this covers the archive and both
    // abandoned flows.
    EXPECT_TRUE(rig.takeNavigations().isEmpty());
}

// Signs out at the two points where the flow waits for the API, once before the dialog and once
// after the answer to it. The late result belongs to the old session and must not act in the new
// one.
TEST_F(HomeRecoveryTest, ASignOutWhileTheFlowWaitsNeverNavigatesIntoTheNextSession)
{
    for (const bool duringReload : {true, false}) {
        SCOPED_TRACE(duringReload ? "during the reload" : "during the clean-up");
        list({unfinished(QStringLiteral("r1"))});
        HomePage* page = open();
        auto& listing = rig.fake->on(&ApiPort::listMeetings);
        auto& cleanup = rig.fake->on(&ApiPort::cleanupOtherOrphans);
        cleanup.hold();
        if (duringReload) {
            listing.hold();
        }
        pressRecover();
        if (!duringReload) {
            ASSERT_TRUE(test::runUntil([&] { return rig.dialogOpen(); }));
            rig.press(kHomeRecoveryKeys.resume);
            // Makes sure the flow really waits in the clean-up; otherwise the sign-out would come
            // at another point and the round would prove nothing.
            ASSERT_EQ(cleanup.heldCount(), 1u);
        }
        // Later loads are answered at once while the call already held stays pending. Without this
        // the new session's load below would be held as well in the first round.
        listing.reply({unfinished(QStringLiteral("r1"))});
        rig.providers->invalidateUserScope();
        if (duringReload) {
            listing.release(0, {unfinished(QStringLiteral("r1"))});
        } else {
            cleanup.release(0);
        }
        // The new session's list contains r1 again, so the old flow cannot be stopped merely by
        // its meeting being absent from the list.
        platform::detach(QStringLiteral("test"), rig.list().load());
        test::runUntil([&] { return rig.listState().hasValue(); });
        test::drainEvents();
        EXPECT_FALSE(rig.dialogOpen());
        EXPECT_TRUE(rig.takeNavigations().isEmpty());
        delete page;
        rig.page = nullptr;
        test::drainEvents();
    }
}

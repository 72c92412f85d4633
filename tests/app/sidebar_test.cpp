// The application sidebar inside the routed shell: which entry is selected where, the account row
// from the accounts file, and the live-meeting card's status, elapsed time, pulse and tap.
#include "app/layout/app_shell.h"
#include "app/layout/app_sidebar.h"
#include "app/layout/live_meeting_indicator_card.h"
#include "core/bridge_test_support.h"
#include "kit/app_colors.h"
#include "kit/app_theme.h"
#include "kit/widgets/color_dot.h"
#include "kit/widgets/elapsed_time_text.h"
#include "platform/desktop/motion_preference.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "shell/storage/app_storage.h"
#include "support/routes_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::app;
using namespace norvale::kit;
using core::MeetingStateStatus;

namespace {

// Checks the sidebar at three depths. Free functions such as sidebarAccountFor and liveCardTarget
// are fed tables of cases, LiveMeetingIndicatorCard is built alone in a themed window on a fake
// clock, and the whole shell runs inside an AppRouterRig. In the rig tests the flags, the accounts
// file and the port's replies are in place before start(). Meeting state then flows from the
// core's event stream to the card, and clicks flow back as router locations. The last two tests
// save pictures and check only that saving gave a result.
AppSidebar* sidebarOf(test::AppRouterRig& rig)
{
    return rig.find<AppSidebar>(QStringLiteral("app-sidebar"));
}

// The key of the selected navigation entry, or "" when none is.
QString selectedEntry(AppSidebar* sidebar)
{
    // Collects every selected entry instead of stopping at the first, so two selected at once come
    // back joined by a comma and fail the comparison with a single key.
    QStringList selected;
    for (const SidebarEntry& entry : sidebarEntries()) {
        if (sidebar->navItem(entry.location)->isSelected()) {
            selected << entry.key;
        }
    }
    return selected.join(QLatin1Char(','));
}

// persistFailed comes last and defaults to false, so only the unsaved case has to name it. The two
// fields before it are the same in every event these tests send.
core::MeetingStateEvent event(const QString& meetingId, MeetingStateStatus status, bool persistFailed = false)
{
    return core::MeetingStateEvent{meetingId, status, true, std::nullopt, persistFailed};
}

// Fills in only the id and the start time, the two values the card needs to find its meeting and
// count from its start.
core::MeetingSummary listed(const QString& id, qint64 startedAt)
{
    core::MeetingSummary meeting;
    meeting.id = id;
    meeting.startedAt = startedAt;
    return meeting;
}

// Creates the folder first, because opening a file for writing does not create missing folders.
// Truncate keeps a shorter second write from leaving the tail of the first, and the file is
// flushed and closed when the function returns. A failed ASSERT leaves only this helper, not the
// test that called it, and needs the void return type.
void writeAccounts(const test::AppRouterRig& rig, const QByteArray& json)
{
    QDir().mkpath(rig.base() + QStringLiteral("/Norvale"));
    QFile file(rig.base() + QStringLiteral("/Norvale/accounts.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

} // namespace

TEST(Sidebar, TheEntrySelectedFollowsTheLocationShown)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    AppSidebar* sidebar = sidebarOf(rig);
    ASSERT_NE(sidebar, nullptr);
    struct Case {
        QString location;
        platform::RouteExtra extra;
        QString shown; // the matched location after redirects
        QString selected;
    };
    // /meeting carries an entry because without one the router redirects to /meetings. /settings
    // is the one case whose shown location differs from the one asked for, and /importing is the
    // one that selects nothing.
    const QList<Case> cases{
        {"/home", {}, "/home", "sidebar-nav-home"},
        {"/meetings", {}, "/meetings", "sidebar-nav-meetings"},
        {"/meeting", meetingExtra(ResumeEntry{QStringLiteral("m-1")}), "/meeting", "sidebar-nav-meetings"},
        {"/postmeeting/abc", {}, "/postmeeting/abc", "sidebar-nav-meetings"},
        {"/pre-meeting", {}, "/pre-meeting", "sidebar-nav-meetings"},
        {"/importing", {}, "/importing", ""},
        {"/qa", {}, "/qa", "sidebar-nav-qa"},
        {"/todos", {}, "/todos", "sidebar-nav-todos"},
        {"/settings", {}, "/settings/general", "sidebar-nav-settings"},
        {"/settings/about", {}, "/settings/about", "sidebar-nav-settings"},
        {"/settings/network", {}, "/settings/network", "sidebar-nav-settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        router.go(c.location, c.extra);
        // A failure here ends the whole test, since the selection below means nothing when another
        // page is shown.
        ASSERT_EQ(router.location(), c.shown);
        EXPECT_EQ(sidebarOf(rig), sidebar) << "one sidebar for every shell page";
        EXPECT_EQ(selectedEntry(sidebar), c.selected);
    }
    // The rule on locations the table never shows.
    const SidebarEntry& settings = sidebarEntries()[3];
    EXPECT_FALSE(isSidebarEntrySelected(settings, QStringLiteral("/settingsx")));
    // This entry matches by plain prefix with no boundary after "/meetings". The cases above show
    // it also selected on /meeting, /pre-meeting and /postmeeting/abc, so its rule is wider than
    // an exact match.
    EXPECT_TRUE(isSidebarEntrySelected(sidebarEntries()[1], QStringLiteral("/meetings-archive")));
}

TEST(Sidebar, TheNavigationEntriesAndTheSplitButtonGoWhereTheySay)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    // No two neighbours lead to the same location, and the first does not lead to /home, where the
    // start already is. Each check therefore proves that its own click moved the router; keep this
    // when adding or reordering entries.
    const QList<QPair<QString, QString>> taps{
        {"sidebar-nav-meetings", "/meetings"},         {"sidebar-nav-qa", "/qa"},
        {"sidebar-nav-settings", "/settings/general"}, {"sidebar-nav-home", "/home"},
        {"sidebar-new-meeting", "/pre-meeting"},       {"sidebar-import", "/importing"},
        {"sidebar-account", "/settings/general"}};
    for (const auto& [key, location] : taps) {
        SCOPED_TRACE(key.toStdString());
        QWidget* target = rig.find(key);
        ASSERT_NE(target, nullptr);
        test::click(target);
        EXPECT_EQ(router.location(), location);
    }
    EXPECT_EQ(rig.find(QStringLiteral("sidebar-import"))->toolTip(), QStringLiteral("导入音视频"));
}

TEST(Sidebar, TabWalksItsPiecesInOrderAndReturnOnEachGoesWhereAClickDoes)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start();
    // The order of the pieces is the Tab order expected. The two halves of the split button
    // present themselves as buttons and the navigation entries as page tabs.
    struct Piece {
        const char* key;
        QAccessible::Role role;
        QString name;
        QString location;
    };
    const Piece pieces[] = {
        {"sidebar-new-meeting", QAccessible::Button, QStringLiteral("开始会议"),
         QStringLiteral("/pre-meeting")},
        {"sidebar-import", QAccessible::Button, QStringLiteral("导入音视频"), QStringLiteral("/importing")},
        {"sidebar-nav-home", QAccessible::PageTab, QStringLiteral("首页"), QStringLiteral("/home")},
        {"sidebar-nav-meetings", QAccessible::PageTab, QStringLiteral("会议记录"),
         QStringLiteral("/meetings")},
        {"sidebar-nav-qa", QAccessible::PageTab, QStringLiteral("问答"), QStringLiteral("/qa")},
        {"sidebar-nav-todos", QAccessible::PageTab, QStringLiteral("待办"), QStringLiteral("/todos")},
        {"sidebar-nav-settings", QAccessible::PageTab, QStringLiteral("设置"),
         QStringLiteral("/settings/general")},
    };
    QWidget* first = rig.find(QString::fromLatin1(pieces[0].key));
    ASSERT_NE(first, nullptr);
    // Only the first piece gets its focus by hand; each later one has to be reached by the Tab
    // sent at the end of the turn before.
    first->setFocus(Qt::TabFocusReason);
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.key);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // This is the check of the Tab order. It stops the test on a mismatch, because the key
        // presses below would otherwise go to the wrong widget.
        ASSERT_EQ(focused->objectName(), QString::fromLatin1(piece.key));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), piece.role);
        EXPECT_EQ(face->text(QAccessible::Name), piece.name);
        EXPECT_TRUE(face->state().focused);
        test::pressKey(focused, Qt::Key_Return);
        test::drainEvents();
        EXPECT_EQ(router.location(), piece.location);
        // Return has changed the page, and the focus may have moved with it. The piece is found
        // and focused again so that the next Tab starts from it and not from something on the new
        // page.
        QWidget* again = rig.find(QString::fromLatin1(piece.key));
        ASSERT_NE(again, nullptr);
        again->setFocus(Qt::TabFocusReason);
        test::pressKey(again, Qt::Key_Tab);
    }
}

TEST(Sidebar, TheAccountLabelComesFromTheAccountsFile)
{
    struct Case {
        const char* name;
        AccountsFile file;
        SidebarAccount expected;
    };
    const AccountEntry first{QStringLiteral("u-1"), QStringLiteral("138****0001")};
    const AccountEntry second{QStringLiteral("u-2"), QStringLiteral("139****0002")};
    // Shares its id with the first account but has another number, which shows which of two
    // duplicates is taken.
    const AccountEntry again{QStringLiteral("u-1"), QStringLiteral("137****0003")};
    // Being signed in depends on whether a current id is set, not on the list: two accounts with
    // none current still count as signed out. Among duplicates the first in the list wins, so u-1
    // gives 138****0001 and not 137****0003. An id missing from the list, such as u-9, still
    // counts as signed in and gets a general label in place of a number.
    const QList<Case> cases{
        {"no file", AccountsFile{}, {QStringLiteral("未登录"), false}},
        {"none current", AccountsFile{std::nullopt, {first, second}}, {QStringLiteral("未登录"), false}},
        {"a match",
         AccountsFile{QStringLiteral("u-2"), {first, second}},
         {QStringLiteral("139****0002"), true}},
        {"a duplicate id",
         AccountsFile{QStringLiteral("u-1"), {first, second, again}},
         {QStringLiteral("138****0001"), true}},
        {"no match", AccountsFile{QStringLiteral("u-9"), {first, second}}, {QStringLiteral("已登录"), true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sidebarAccountFor(c.file), c.expected);
    }
}

TEST(Sidebar, TheAccountRowReadsTheFileAgainOnEveryChangeOfTheSignedInFlag)
{
    test::AppRouterRig rig;
    // The file has to exist before start(), because later changes to it go unseen until the flag
    // changes. The number contains markup, so a label that stripped or converted the tags would
    // differ from the one expected.
    writeAccounts(rig,
                  R"({"current":"u-1","accounts":[{"userId":"u-1","phoneMasked":"<b>138</b>****5678"}]})");
    rig.setFlags(true, true, true);
    rig.start();
    AppSidebar* sidebar = sidebarOf(rig);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->account(), (SidebarAccount{QStringLiteral("<b>138</b>****5678"), true}));
    auto* icon = rig.find<AppIconView>(QStringLiteral("sidebar-account-icon"));
    EXPECT_EQ(icon->icon(), AppIcon::person);

    writeAccounts(rig, R"({"current":null,"accounts":[{"userId":"u-1","phoneMasked":"138****5678"}]})");
    EXPECT_EQ(sidebar->account().label, QStringLiteral("<b>138</b>****5678"))
        << "read only when the flag changes";
    // sidebar and icon are plain pointers into the shell the router is leaving. No events are run
    // between this change and the last reads of them, so a deferred deletion cannot come in
    // between.
    rig.providers->notifier(authedProvider).set(false);
    // Signed out, the router has left the shell; the sidebar read the file before it went.
    EXPECT_EQ(sidebar->account(), (SidebarAccount{QStringLiteral("未登录"), false}));
    EXPECT_EQ(icon->icon(), AppIcon::personOutline);
}

TEST(LiveMeetingCard, StatusColourElapsedTimeAndPulseByTheTwoFlagsAndTheStartTime)
{
    platform::ScopedFakeClock clock;
    const AppTheme theme = buildAppTheme();
    const AppColors colors;
    struct Case {
        bool persistFailed;
        bool paused;
        // Unset means the start time is not known, which is different from a start at this very
        // moment.
        std::optional<qint64> startedAgoMs;
        bool reduceMotion;
        QString text;
        QColor accent;
        QColor textColor;
        std::optional<QString> elapsed;
        bool pulsing;
    };
    // An unsaved recording outranks a pause: with both flags set the text is the unsaved one. The
    // elapsed time appears only while recording with a known start, where 65000 ms is 65 s and
    // reads 00:01:05. The pulse needs only the recording state and motion allowed, so it runs even
    // without a start time.
    const QList<Case> cases{
        {false, false, 65000, false, "正在录制", theme.scheme.error, theme.scheme.error, "00:01:05", true},
        {false, false, std::nullopt, false, "正在录制", theme.scheme.error, theme.scheme.error, std::nullopt,
         true},
        {false, false, 65000, true, "正在录制", theme.scheme.error, theme.scheme.error, "00:01:05", false},
        {false, true, 65000, false, "已暂停", colors.warning, colors.warningText, std::nullopt, false},
        {true, false, 65000, false, "录音未保存", colors.warning, colors.warningText, std::nullopt, false},
        {true, true, 65000, false, "录音未保存", colors.warning, colors.warningText, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.reduceMotion ? " reduce-motion" : ""));
        // Has to be in force before the card is built, because a card that starts out recording
        // begins its pulse without any further call.
        platform::ScopedReduceMotion motion(c.reduceMotion);
        auto window = test::themedWindow(260, 120);
        std::optional<qint64> startedAt;
        if (c.startedAgoMs) {
            // Taken from the fake clock, so the elapsed time is exact however long the test itself
            // takes.
            startedAt = clock->now().toMSecsSinceEpoch() - *c.startedAgoMs;
        }
        // The constructor takes paused before persistFailed, the reverse of the fields in Case;
        // both are bool, so a swap would compile. The window is the card's parent and deletes it
        // at the end of the turn.
        auto* card = new LiveMeetingIndicatorCard(c.paused, c.persistFailed, startedAt, {}, window.get());
        EXPECT_EQ(card->objectName(), QStringLiteral("rec-indicator-card"));
        EXPECT_EQ(test::findByKey<QLabel>(card, QStringLiteral("rec-indicator-status"))->text(), c.text);
        EXPECT_EQ(card->accentColor(), c.accent);
        EXPECT_EQ(card->textColor(), c.textColor);
        // elapsedText() is null whenever no time is shown, so its presence is checked before its
        // content.
        EXPECT_EQ(card->elapsedText() != nullptr, c.elapsed.has_value());
        if (c.elapsed) {
            EXPECT_EQ(card->elapsedText()->text(), *c.elapsed);
            EXPECT_EQ(card->elapsedText()->font().family(), QStringLiteral("JetBrains Mono"));
            // Moves the fake clock on by one second, which fires the card's ticker without any
            // real waiting: 65 s becomes 66 s.
            clock->advance(1000);
            EXPECT_EQ(card->elapsedText()->text(), QStringLiteral("00:01:06")) << "refreshed every second";
        }
        EXPECT_EQ(card->isPulsing(), c.pulsing);
    }
}

TEST(LiveMeetingCard, MovingBetweenRecordingAndTheOtherTwoStartsAndStopsThePulse)
{
    platform::ScopedFakeClock clock;
    auto window = test::themedWindow(260, 120);
    const qint64 start = clock->now().toMSecsSinceEpoch();
    auto* card = new LiveMeetingIndicatorCard(false, false, start, {}, window.get());
    ASSERT_TRUE(card->isPulsing());
    ASSERT_NE(card->elapsedText(), nullptr);

    // setFlags takes paused and then persistFailed, in the constructor's order.
    card->setFlags(true, false);
    EXPECT_EQ(card->statusText(), QStringLiteral("已暂停"));
    EXPECT_FALSE(card->isPulsing());
    const auto* dot = test::findByKey<ColorDot>(card, QStringLiteral("rec-indicator-dot"));
    // The pulse can be stopped at any point of its beat. Without the reset the dot would stay
    // frozen part-way, at whatever size and opacity it had just reached.
    EXPECT_EQ(dot->scale(), 1.0) << "reset to rest";
    EXPECT_EQ(dot->fillOpacity(), 1.0) << "reset to rest";
    EXPECT_EQ(card->elapsedText(), nullptr);
    EXPECT_EQ(clock->pendingTimers(), 0) << "no ticker without the elapsed time";

    card->setFlags(true, true);
    EXPECT_EQ(card->statusText(), QStringLiteral("录音未保存"));
    EXPECT_FALSE(card->isPulsing());

    // Leads straight from unsaved back to recording. The elapsed text was removed by the pause, so
    // it has to be created anew here from the start time the card has kept.
    card->setFlags(false, false);
    EXPECT_TRUE(card->isPulsing());
    EXPECT_NE(card->elapsedText(), nullptr);

    // The preference changes while the card is already pulsing. It is asked for again when a pulse
    // would start, so the card is taken out of recording and back for it to have an effect.
    platform::ScopedReduceMotion motion(true);
    card->setFlags(true, false);
    card->setFlags(false, false);
    EXPECT_FALSE(card->isPulsing()) << "reduce-motion asked since";
}

TEST(LiveMeetingCard, ATapOpensTheLivePageWithTheEntryItsStateCallsFor)
{
    struct Case {
        std::optional<QString> meetingId;
        bool paused;
        QString location;
        std::optional<MeetingEntry> entry;
    };
    // Without a recording id the tap leads to the list and carries no entry. With one, the pause
    // decides the kind of entry: ResumeEntry while recording, PausedReturnEntry while paused, both
    // with the same id.
    const QList<Case> cases{
        {std::nullopt, false, "/meetings", std::nullopt},
        {QStringLiteral("m-1"), false, "/meeting", MeetingEntry{ResumeEntry{QStringLiteral("m-1")}}},
        {QStringLiteral("m-1"), true, "/meeting", MeetingEntry{PausedReturnEntry{QStringLiteral("m-1")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meetingId.value_or(QStringLiteral("none")).toStdString() +
                     (c.paused ? " paused" : ""));
        shared::MeetingViewState live;
        live.currentRecordingId = c.meetingId;
        live.isRecording = c.meetingId.has_value();
        live.isMeetingPaused = c.paused;
        const auto [location, extra] = liveCardTarget(live);
        EXPECT_EQ(location, c.location);
        // An extra without an entry reads as nullopt, so this one comparison covers the case
        // without a meeting as well.
        EXPECT_EQ(meetingEntryOf(extra), c.entry);
    }
}

TEST(Sidebar, TheCardFollowsTheLiveMeetingAndItsListedStartAndATapOpensIt)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    // 3723000 ms is 3600 s, 120 s and 3 s, so the card is expected to read 01:02:03. The fake
    // clock stands still meanwhile, which keeps the seconds exact.
    const qint64 started = rig.clock->now().toMSecsSinceEpoch() - 3723000;
    // The home page loads the list before the meeting is in it; the core's state event reloads it.
    rig.port->on(&core::ApiPort::listMeetings).replyOnce({}).reply({listed(QStringLiteral("m-1"), started)});
    platform::Router& router = rig.start();
    AppSidebar* sidebar = sidebarOf(rig);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->card(), nullptr);

    // The card appears before markStarted returns. It does not wait for the list, so it first
    // shows its status without a time.
    rig.meetings().markStarted(QStringLiteral("m-1"));
    LiveMeetingIndicatorCard* card = sidebar->card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->statusText(), QStringLiteral("正在录制"));
    EXPECT_EQ(card->elapsedText(), nullptr) << "not listed yet";

    // The core's first state event reloads the list; the start time comes from it.
    auto& states = rig.port->on(&core::ApiPort::meetingStateStream);
    states.add(event(QStringLiteral("m-1"), MeetingStateStatus::recording));
    // The list is reloaded asynchronously, so the time is waited for. The card pointer stays
    // usable throughout because the sidebar updates the card in place, as the check of
    // sidebar->card() below confirms.
    ASSERT_TRUE(test::runUntil([&] { return card->elapsedText() != nullptr; }));
    EXPECT_EQ(card->elapsedText()->text(), QStringLiteral("01:02:03"));
    EXPECT_EQ(sidebar->card(), card);

    // Not one of the card's three fields: the card stays as it is.
    const core::Result<bool> toggled = test::awaitTask(rig.meetings().toggleMic());
    // The outcome of the toggle does not matter here. It is awaited so that the change is complete
    // before the card is compared.
    Q_UNUSED(toggled);
    EXPECT_EQ(sidebar->card(), card);

    states.add(event(QStringLiteral("m-1"), MeetingStateStatus::paused));
    EXPECT_EQ(card->statusText(), QStringLiteral("已暂停"));
    // Clicks the real card, so the target chosen for a paused meeting travels through the router
    // and is read back from the extra of its current match.
    test::click(card);
    EXPECT_EQ(router.location(), QStringLiteral("/meeting"));
    EXPECT_EQ(meetingEntryOf(router.currentMatch()->extra),
              MeetingEntry{PausedReturnEntry{QStringLiteral("m-1")}});

    // The meeting is still paused; only the save failure is new, and it takes over the status
    // text.
    states.add(event(QStringLiteral("m-1"), MeetingStateStatus::paused, true));
    EXPECT_EQ(card->statusText(), QStringLiteral("录音未保存"));

    // The end of the meeting removes the card from the sidebar, so the card pointer must not be
    // used after this.
    states.add(event(QStringLiteral("m-1"), MeetingStateStatus::ended));
    EXPECT_EQ(sidebar->card(), nullptr);
    test::drainEvents(); // the list's reload after the last event settles before the fake goes
}

TEST(ScreensShell, TheShellOnHomeTheCardInItsThreeStatesAndAPlaceholder)
{
    test::AppRouterRig rig;
    writeAccounts(rig, R"({"current":"u-1","accounts":[{"userId":"u-1","phoneMasked":"138****5678"}]})");
    rig.setFlags(true, true, true);
    // 754000 ms is 12 minutes and 34 seconds, which gives the pictures a fixed elapsed time of
    // 00:12:34.
    const qint64 started = rig.clock->now().toMSecsSinceEpoch() - 754000;
    rig.port->on(&core::ApiPort::listMeetings).reply({listed(QStringLiteral("m-1"), started)});
    rig.start(1280, 800);
    EXPECT_FALSE(test::saveScreen(rig.window.get(), QStringLiteral("shell-home")).isEmpty());

    // The meeting is marked as started before its event is sent, so the card already exists when
    // the wait below reads through sidebarOf(rig)->card() without a null check. Waiting for the
    // elapsed text makes sure that the time is in the picture.
    rig.meetings().markStarted(QStringLiteral("m-1"));
    rig.port->on(&core::ApiPort::meetingStateStream)
        .add(event(QStringLiteral("m-1"), MeetingStateStatus::recording));
    ASSERT_TRUE(test::runUntil([&] { return sidebarOf(rig)->card()->elapsedText() != nullptr; }));
    EXPECT_FALSE(test::saveScreen(rig.window.get(), QStringLiteral("shell-home-recording")).isEmpty());

    auto window = test::themedWindow(760, 110);
    window->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const std::optional<qint64> startedAt = started;
    // The pairs are paused and failed: recording, paused and unsaved. The last sets both flags
    // because the save failure outranks the pause. All three get the same start time, but only the
    // recording card shows it.
    for (const auto& [paused, failed] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
        auto* card = new LiveMeetingIndicatorCard(paused, failed, startedAt, {}, window.get());
        // Three cards of 196 px, two gaps of 16 and two margins of 16 need 652 px, which fits the
        // window's 760.
        card->setFixedWidth(196);
        row->addWidget(card, 0, Qt::AlignTop);
    }
    // Lets the layout place the cards before the window is saved; they were added without any
    // events having run since.
    test::drainEvents();
    EXPECT_FALSE(test::saveScreen(window.get(), QStringLiteral("shell-live-card-states")).isEmpty());

    // The entry is needed for this picture: without it the router would redirect to /meetings and
    // the list would be saved instead.
    rig.router->go(locations::meeting, meetingExtra(ResumeEntry{QStringLiteral("m-1")}));
    test::drainEvents();
    EXPECT_FALSE(test::saveScreen(rig.window.get(), QStringLiteral("routes-placeholder-meeting")).isEmpty());
}

TEST(ScreensShell, TheSidebarIconsLarge)
{
    auto window = test::themedWindow(560, 80);
    window->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(8, 8, 8, 8);
    // Nine icons of 48 px take 432 of the 544 px between the margins, which leaves 14 px for each
    // of the eight gaps. More icons need a wider window.
    for (const AppIcon icon :
         {AppIcon::home, AppIcon::history, AppIcon::questionAnswer, AppIcon::settings, AppIcon::add,
          AppIcon::uploadFile, AppIcon::personOutline, AppIcon::person, AppIcon::chevronRight}) {
        row->addWidget(new AppIconView(icon, 48, QColor(0x1D, 0x1D, 0x1F), window.get()));
    }
    test::drainEvents();
    EXPECT_FALSE(test::saveScreen(window.get(), QStringLiteral("shell-sidebar-icons")).isEmpty());
}

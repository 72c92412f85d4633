// The post-meeting header: its flags from the page's inputs and the meetings list, the drawer
// toggles, the date label, the rename flow and the share flow with its dialog.
#include "core/errors/error_messages.h"
#include "platform/router/router_provider.h"
#include "post_meeting_header_test_support.h"
#include "review/postmeeting/meeting_date_label.h"
#include "review/postmeeting/meeting_title.h"
#include "shared/meetings/rename_meeting.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/stub_router.h"
#include "support/widget_input.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <ctime>

using namespace norvale;
using namespace norvale::post_meeting_header_test;
using core::ApiPort;
using review::PostMeetingHeaderInputs;

namespace post_meeting_header_cases {

// Counts pieces, not UTF-16 units, so repeated("会", 50) is fifty characters; zero or a negative
// count gives an empty string.
QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Reads the date and time as wall-clock time in the process's time zone, so the result depends on
// the TZ in force when it is called. The date label test must therefore set its zone before it
// builds its cases.
qint64 localMs(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime).toMSecsSinceEpoch();
}

// Routes the header's targets to empty pages for the life of the object.
class HeaderRoutes : public test::StubRouter {
public:
    // The start location is the post-meeting page of m-1, which is neither target of the two
    // navigation buttons, so a changed location after a press can come only from that press.
    HeaderRoutes()
        : test::StubRouter({"/meetings", "/pre-meeting", "/postmeeting/:meetingId"},
                           QStringLiteral("/postmeeting/m-1"))
    {
    }
};

} // namespace post_meeting_header_cases

using namespace post_meeting_header_cases;

// The rows together pin four rules. Share needs a note and no busy state. Export needs no busy
// state and either minutes or transcript segments, even without a note. Rename needs a note, no
// busy state and the meeting in the list. The transcript toggle follows hasNote alone, so it stays
// visible while busy.
TEST_F(HeaderTest, FlagsFollowThePageAndTheList)
{
    struct Case {
        const char* name;
        PostMeetingHeaderInputs inputs;
        bool listedMeeting;
        bool shareEnabled;
        bool exportEnabled;
        bool rename;
        bool transcriptToggle;
    };
    const std::vector<Case> cases{
        {"ready",
         {.hasNote = true, .minutesPresent = true, .hasTranscriptSegments = true},
         true,
         true,
         true,
         true,
         true},
        {"generating or importing",
         {.busy = true, .hasNote = true, .minutesPresent = true, .hasTranscriptSegments = true},
         true,
         false,
         false,
         false,
         true},
        {"no minutes, segments",
         {.hasNote = false, .hasTranscriptSegments = true},
         true,
         false,
         true,
         false,
         false},
        {"no minutes, no segments", {.hasNote = false}, true, false, false, false, false},
        {"blank minutes, no segments", {.hasNote = true}, true, true, false, true, true},
        {"minutes only", {.hasNote = true, .minutesPresent = true}, true, true, true, true, true},
        {"not in the list", {.hasNote = true, .minutesPresent = true}, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unlisted case still has one meeting in the list, m-2, so the title must be found by
        // meeting id; a header that took the first entry would show 别的 and fail here.
        list(c.listedMeeting
                 ? QList<core::MeetingSummary>{listed(QStringLiteral("m-1"), QStringLiteral("周会"))}
                 : QList<core::MeetingSummary>{listed(QStringLiteral("m-2"), QStringLiteral("别的"))});
        // The header of the case before has to go first, so that the lookups below see the widgets
        // of one header, built with this case's inputs.
        delete header;
        open(QStringLiteral("m-1"), c.inputs);
        EXPECT_EQ(key(QStringLiteral("postmeeting-share"))->isEnabled(), c.shareEnabled);
        EXPECT_EQ(key(QStringLiteral("postmeeting-export"))->isEnabled(), c.exportEnabled);
        EXPECT_EQ(key(QStringLiteral("postmeeting-rename"))->isVisible(), c.rename);
        EXPECT_EQ(key(QStringLiteral("postmeeting-transcript-toggle"))->isVisible(), c.transcriptToggle);
        EXPECT_TRUE(key(QStringLiteral("postmeeting-qa-toggle"))->isVisible());
        // The untitled label and the date are opposites: a meeting missing from the list has no
        // start time to show, so the date is hidden and the untitled label takes the title's
        // place.
        EXPECT_EQ(key(QStringLiteral("postmeeting-untitled"))->isVisible(), !c.listedMeeting);
        EXPECT_EQ(key(QStringLiteral("postmeeting-date"))->isVisible(), c.listedMeeting);
        EXPECT_EQ(review::meetingTitleOrUntitled(QStringLiteral("m-1")),
                  c.listedMeeting ? QStringLiteral("周会") : QStringLiteral("无标题会议"));
    }
    // The header of the last case was opened while m-1 was missing and is still up, so this also
    // shows it switching over when the meeting appears. The two outcomes differ on purpose: the
    // text helper turns an empty title into 无标题会议, while the header keeps its title label visible.
    list({listed(QStringLiteral("m-1"), QString())});
    EXPECT_EQ(review::meetingTitleOrUntitled(QStringLiteral("m-1")), QStringLiteral("无标题会议"));
    EXPECT_TRUE(key(QStringLiteral("postmeeting-title"))->isVisible())
        << "a listed empty title is shown as it is";
}

TEST_F(HeaderTest, ARefreshedListUpdatesTheTitle)
{
    list({listed(QStringLiteral("m-1"), QStringLiteral("旧标题"))});
    open();
    EXPECT_EQ(key<QLabel>(QStringLiteral("postmeeting-title"))->text(), QStringLiteral("旧标题"));
    // There is no second open(): the header already on screen has to pick up the new list by
    // itself.
    list({listed(QStringLiteral("m-1"), QStringLiteral("新标题"))});
    EXPECT_EQ(key<QLabel>(QStringLiteral("postmeeting-title"))->text(), QStringLiteral("新标题"));
    test::expectScreenSaved(window.get(), QStringLiteral("postmeeting-header-ready"));
}

// A title holding line breaks stands in one line of the header, its breaks as spaces; the tooltip of
// a title cut short keeps it whole.
TEST_F(HeaderTest, ATitleWithLineBreaksShowsInOneLine)
{
    const QString title = QStringLiteral("季度复盘\n第二行：预算与人员");
    list({listed(QStringLiteral("m-1"), title)});
    open();
    auto* label = key<QLabel>(QStringLiteral("postmeeting-title"));
    EXPECT_EQ(label->text(), QStringLiteral("季度复盘 第二行：预算与人员"));
    // The size hint is as high as one line of the font; a line break left in the text would make
    // it at least two lines high.
    EXPECT_EQ(label->sizeHint().height(), label->fontMetrics().height());
    // The added 200 wide characters make the label's wanted width larger than the window gives it,
    // which is the state in which the tooltip matters.
    list({listed(QStringLiteral("m-1"), title + QString(200, QChar(u'长')))});
    // The layout assigns the new widths from the event loop, so the width compared below is stale
    // until the events have run.
    test::drainEvents();
    ASSERT_LT(label->width(), label->sizeHint().width()) << "the long title must be cut for this case";
    // The tooltip keeps the line break that the label text replaces with a space, so it must come
    // from the stored title and not from the label's own text.
    EXPECT_EQ(label->toolTip(), title + QString(200, QChar(u'长')));
}

TEST_F(HeaderTest, TogglesReportClicksAndShowTheDrawerState)
{
    list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
    open();
    int transcript = 0;
    int questions = 0;
    // The counters show that a click is reported once per press. The second press on the questions
    // toggle must report again, because opening or closing the drawer is decided outside the
    // header and comes back through setDrawerState.
    QObject::connect(header, &review::PostMeetingHeader::transcriptToggled, [&] { ++transcript; });
    QObject::connect(header, &review::PostMeetingHeader::questionsToggled, [&] { ++questions; });
    press(QStringLiteral("postmeeting-transcript-toggle"));
    press(QStringLiteral("postmeeting-qa-toggle"));
    press(QStringLiteral("postmeeting-qa-toggle"));
    EXPECT_EQ(transcript, 1);
    EXPECT_EQ(questions, 2);

    struct Case {
        int tab;
        bool open;
        bool transcriptSelected;
        bool qaSelected;
    };
    // Tab 1 is the transcript, tab 2 the questions and 0 a closed drawer. The two toggles are
    // never selected together, and the closing case comes last to show that an earlier selection
    // is cleared.
    for (const Case& c :
         {Case{1, true, true, false}, Case{2, true, false, true}, Case{0, false, false, false}}) {
        SCOPED_TRACE(c.tab);
        header->setDrawerState(c.tab);
        EXPECT_EQ(header->drawerOpen(), c.open);
        EXPECT_EQ(key(QStringLiteral("postmeeting-transcript-toggle"))->property("selected").toBool(),
                  c.transcriptSelected);
        EXPECT_EQ(key(QStringLiteral("postmeeting-qa-toggle"))->property("selected").toBool(), c.qaSelected);
        if (c.tab == 1) {
            test::expectScreenSaved(window.get(), QStringLiteral("postmeeting-header-transcript-open"));
        }
    }
    // The loop ended with tab 0, so this screen and the next are saved with the drawer closed.
    header->setInputs({.busy = true, .hasNote = false});
    test::expectScreenSaved(window.get(), QStringLiteral("postmeeting-header-busy-no-minutes"));
    list({});
    test::expectScreenSaved(window.get(), QStringLiteral("postmeeting-header-not-listed"));
}

TEST_F(HeaderTest, BackAndNewMeetingNavigate)
{
    HeaderRoutes routes;
    list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
    open();
    // Taken from the same providers the header uses, so the location read below is the one its
    // buttons change.
    const std::shared_ptr<platform::Router> router = providers->read(platform::routerProvider);
    EXPECT_EQ(key(QStringLiteral("postmeeting-meetings"))->toolTip(), QStringLiteral("会议记录"));
    press(QStringLiteral("postmeeting-meetings"));
    EXPECT_EQ(router->location(), QStringLiteral("/meetings"));
    // The header is still in the window although the location has changed to /meetings, so the
    // second button can be pressed without opening the page again.
    press(QStringLiteral("postmeeting-new-meeting"));
    EXPECT_EQ(router->location(), QStringLiteral("/pre-meeting"));
}

TEST(MeetingDateLabel, NamesTodayYesterdayThisYearAndEarlierYears)
{
    // Must stand before every local time built in this test. Changing the variable alone is not
    // enough, since the C library may keep the zone it read earlier until tzset runs.
    test::ScopedEnv tz("TZ", QStringLiteral("Asia/Shanghai"));
    tzset();
    struct Case {
        const char* name;
        qint64 start;
        QDateTime now;
        const char* label;
    };
    const QDateTime now(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime);
    // Ten minutes into the year, so that the day before falls in another year and the rules for
    // yesterday and for earlier years compete.
    const QDateTime newYear(QDate(2026, 1, 1), QTime(0, 10), Qt::LocalTime);
    // Labels go by calendar day, not by elapsed hours. Midnight on 4 March is 34 hours before the
    // fixed now of 10:00 on 5 March and still counts as yesterday, and 23:59 on 31 December is
    // yesterday just 11 minutes later. Yesterday is decided before the year: 31 December keeps 昨天
    // with its time, while 30 December gets the full date with the year and no time.
    const std::vector<Case> cases{
        {"today", localMs(2026, 3, 5, 8, 0), now, "今天 08:00"},
        {"today at midnight", localMs(2026, 3, 5, 0, 0), now, "今天 00:00"},
        {"yesterday", localMs(2026, 3, 4, 9, 5), now, "昨天 09:05"},
        {"yesterday at midnight", localMs(2026, 3, 4, 0, 0), now, "昨天 00:00"},
        {"this year", localMs(2026, 3, 3, 14, 30), now, "3月3日 14:30"},
        {"an earlier year", localMs(2024, 3, 3, 14, 30), now, "2024年3月3日"},
        {"31 December seen on 1 January", localMs(2025, 12, 31, 23, 59), newYear, "昨天 23:59"},
        {"30 December seen on 1 January", localMs(2025, 12, 30, 9, 0), newYear, "2025年12月30日"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(review::formatMeetingDateLabel(c.start, c.now), QString::fromUtf8(c.label));
    }
}

TEST_F(HeaderTest, RenamePrefillsFiftyCodePointsAndGatesSave)
{
    // Ten characters over the limit, so the prefilled text has to be cut: the field holds the
    // first 50 and the counter starts at 50/50.
    const QString sixty = repeated(QStringLiteral("会"), 60);
    list({listed(QStringLiteral("m-1"), sixty)});
    open();
    press(QStringLiteral("postmeeting-rename"));
    auto* field = key<QLineEdit>(QStringLiteral("meeting-rename-field"));
    // The lines below dereference the field, so a dialog that did not open must end the test here.
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
              QStringLiteral("会议标题"))
        << "a screen reader names the field";
    EXPECT_EQ(field->text(), repeated(QStringLiteral("会"), 50));
    EXPECT_EQ(key<QLabel>(QStringLiteral("meeting-rename-counter"))->text(), QStringLiteral("50/50"));
    test::expectScreenSaved(window.get(), QStringLiteral("postmeeting-rename-dialog"));
    // Moves the cursor to the end and drops any selection. With the prefilled text selected, the
    // key would replace it instead of running into the limit.
    field->end(false);
    test::pressKey(field, Qt::Key_A, QStringLiteral("多"));
    EXPECT_EQ(field->text(), repeated(QStringLiteral("会"), 50)) << "further typing is refused";

    struct Case {
        QString text;
        const char* counter;
        bool canSave;
    };
    // One code point but two UTF-16 units in a QString. With 会 after it the string has a size of
    // 3, yet the counter must say 2/50, so counting by QString::size() would fail.
    const QString emoji = QStringLiteral("\U0001F600");
    // The counter and the save button look at different things. The counter takes the text as
    // typed: three spaces give 3/50, and the last case gives 4/50 for an override, a U+FEFF, a
    // space and a control character. Saving needs something left after cleaning and trimming, and
    // neither of those texts leaves anything.
    for (const Case& c : {Case{QStringLiteral("   "), "3/50", false}, Case{QString(), "0/50", false},
                          Case{emoji + QStringLiteral("会"), "2/50", true},
                          Case{QStringLiteral("\u202E\uFEFF \u0007"), "4/50", false}}) {
        SCOPED_TRACE(c.counter);
        field->setText(c.text);
        EXPECT_EQ(key<QLabel>(QStringLiteral("meeting-rename-counter"))->text(),
                  QString::fromUtf8(c.counter));
        EXPECT_EQ(key(QStringLiteral("meeting-rename-confirm"))->isEnabled(), c.canSave);
    }
    press(QStringLiteral("meeting-rename-cancel"));
    EXPECT_EQ(key(QStringLiteral("meeting-rename-field")), nullptr);
    // Cancelling closes the dialog without a call to the core, whatever was typed before.
    EXPECT_EQ(fake->on(&ApiPort::renameMeeting).callCount(), 0u);
}

TEST_F(HeaderTest, RenameOutcomes)
{
    struct Case {
        const char* name;
        // Runs after a plain successful reply has been set for renameMeeting, so a case scripts
        // just what should differ from success.
        std::function<void(test::FakeApiPort&)> script;
        QString typed; // empty: keep the prefilled title
        // Tells whether the core stored the title, not whether everything after it went well: a
        // failed list refresh still gives true.
        bool result;
        std::vector<std::tuple<QString, QString>> calls;
        QStringList snackBars;
        QStringList errors;
        QStringList events;
    };
    // The expected single call, always for m-1; what varies is the title as it is sent, after
    // trimming and cleaning.
    const auto renameCall = [](const QString& title) {
        return std::vector<std::tuple<QString, QString>>{{QStringLiteral("m-1"), title}};
    };
    // The event is recorded whenever the title was stored, including when the refresh fails, and
    // carries no title. In the cleaning case the escape character is dropped but the printable
    // [31m after it stays, so the title sent is 新[31m标题: characters are removed one by one, and
    // escape sequences are not parsed.
    const std::vector<Case> cases{
        {"the same title is still sent",
         [](test::FakeApiPort&) {},
         QString(),
         true,
         renameCall(QStringLiteral("周会")),
         {QStringLiteral("success: 已重命名")},
         {},
         {QStringLiteral("meeting_renamed, []")}},
        {"a new title, trimmed",
         [](test::FakeApiPort&) {},
         QStringLiteral("  新 标题 "),
         true,
         renameCall(QStringLiteral("新 标题")),
         {QStringLiteral("success: 已重命名")},
         {},
         {QStringLiteral("meeting_renamed, []")}},
        {"controls, bidi overrides and U+FEFF are dropped",
         [](test::FakeApiPort&) {},
         QStringLiteral("\uFEFF新") + QChar(0) + QStringLiteral("\u0007\u001B[31m\u202E标题\u0085\u2066 "),
         true,
         renameCall(QStringLiteral("新[31m标题")),
         {QStringLiteral("success: 已重命名")},
         {},
         {QStringLiteral("meeting_renamed, []")}},
        {"the refresh fails",
         [](test::FakeApiPort& port) {
             // The rename itself succeeds and just the reload of the list fails, so the user gets
             // an info message saying the title is saved, not an error that would invite a second
             // rename.
             port.on(&ApiPort::listMeetings).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
         },
         QStringLiteral("新"),
         true,
         renameCall(QStringLiteral("新")),
         {QStringLiteral("info: 标题已保存，但会议列表刷新失败；重新进入列表会自动加载")},
         {},
         {QStringLiteral("meeting_renamed, []")}},
        {"a native error",
         [](test::FakeApiPort& port) {
             // An error with a code is shown through errorMessageFor, while the panic in the next
             // case has no code and falls back to the general retry text. Both log the meeting id
             // and the cause at error level.
             port.on(&ApiPort::renameMeeting)
                 .fail(QStringLiteral("MEETING_NOT_FOUND"), QStringLiteral("gone"));
         },
         QStringLiteral("新"),
         false,
         renameCall(QStringLiteral("新")),
         {QStringLiteral("error: ") + core::errorMessageFor(core::QsException::fromApiError(core::ApiError(
                                          QStringLiteral("MEETING_NOT_FOUND"), QStringLiteral("gone"))))},
         {QStringLiteral("postmeeting: meeting rename failed: m-1: MEETING_NOT_FOUND gone")},
         {}},
        {"another failure",
         [](test::FakeApiPort& port) { port.on(&ApiPort::renameMeeting).panic(QStringLiteral("boom")); },
         QStringLiteral("新"),
         false,
         renameCall(QStringLiteral("新")),
         {QStringLiteral("error: 重命名失败，请重试")},
         {QStringLiteral("postmeeting: meeting rename failed: m-1: CorePanicError: boom")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
        // The fake is shared by the whole loop, so a failure scripted by an earlier case would
        // carry over without this reset. It has to come before the script, which may override it.
        fake->on(&ApiPort::renameMeeting).reply();
        c.script(*fake);
        // Reading the events also empties them, so what was recorded before this point does not
        // count towards the case.
        events();
        // The fake keeps the calls of earlier cases as well; this count marks where the calls of
        // this case begin in the slice below.
        const std::size_t before = fake->on(&ApiPort::renameMeeting).callCount();
        auto* context = new QWidget(window.get());
        window->layout()->addWidget(context);
        context->show();
        // Made anew in each pass and before the dialog opens, so its lines belong to this case
        // alone.
        test::LogCapture log;
        auto outcome =
            test::watch(shared::promptRenameMeeting(context, QStringLiteral("周会"), QStringLiteral("m-1")));
        // Lets the dialog come up before its field is looked up.
        test::drainEvents();
        if (!c.typed.isEmpty()) {
            key<QLineEdit>(QStringLiteral("meeting-rename-field"))->setText(c.typed);
        }
        press(QStringLiteral("meeting-rename-confirm"));
        // The outcome's value is dereferenced next, so the test must stop here if the flow never
        // finished.
        ASSERT_TRUE(test::runUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, c.result);
        const auto& calls = fake->on(&ApiPort::renameMeeting).calls();
        const std::vector<std::tuple<QString, QString>> made(
            calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
        EXPECT_EQ(made, c.calls);
        EXPECT_EQ(snackBars(), c.snackBars);
        EXPECT_EQ(log.lines({.level = core::QsLogLevel::error}), c.errors);
        EXPECT_EQ(events(), c.events);
        delete context;
    }
}

TEST_F(HeaderTest, ARenameTheCoreRefusesSaysWhyAndIsOfferedAgainForTheRetry)
{
    list({listed(QStringLiteral("m-2"), QStringLiteral("周会"))});
    auto* context = new QWidget(window.get());
    window->layout()->addWidget(context);
    context->show();
    // Runs one whole dialog and returns the text the field offered before anything was typed.
    // std::nullopt confirms that offer unchanged, whereas an empty string would clear the field.
    const auto rename = [&](const std::optional<QString>& typed) {
        auto outcome =
            test::watch(shared::promptRenameMeeting(context, QStringLiteral("周会"), QStringLiteral("m-2")));
        test::drainEvents();
        const QString offered = key<QLineEdit>(QStringLiteral("meeting-rename-field"))->text();
        if (typed) {
            key<QLineEdit>(QStringLiteral("meeting-rename-field"))->setText(*typed);
        }
        press(QStringLiteral("meeting-rename-confirm"));
        EXPECT_TRUE(test::runUntil([&] { return outcome->done; }));
        return offered;
    };
    // A full disk: said as such, and the typed title is offered again.
    fake->on(&ApiPort::renameMeeting)
        .fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("磁盘已满，请检查磁盘空间后重试"));
    // The first dialog offers the current title, and the typed 新标题 is refused. The core's own
    // message for this INTERNAL_ERROR is shown as it is, since it tells the user what to do.
    EXPECT_EQ(rename(QStringLiteral("新标题")), QStringLiteral("周会"));
    EXPECT_EQ(snackBars(), QStringList{QStringLiteral("error: 磁盘已满，请检查磁盘空间后重试")});
    fake->on(&ApiPort::renameMeeting).reply();
    // The dialog is again given 周会 as the current title, so the offered 新标题 can come only from the
    // attempt that failed. Confirming it unchanged sends it and this time succeeds.
    EXPECT_EQ(rename(std::nullopt), QStringLiteral("新标题"));
    // Once stored, the next dialog starts from the meeting's title again.
    EXPECT_EQ(rename(std::nullopt), QStringLiteral("周会"));
    const auto& calls = fake->on(&ApiPort::renameMeeting).calls();
    // Three renames were confirmed: the refused 新标题, its retry and finally 周会, so the retry is the
    // last but one. The size check comes first because subtracting 2 from a smaller unsigned size
    // would wrap around.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], std::make_tuple(QStringLiteral("m-2"), QStringLiteral("新标题")));
    delete context;
}

TEST_F(HeaderTest, RenameOfAPageClosedDuringTheDialogIsNotSent)
{
    list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
    auto* context = new QWidget(window.get());
    window->layout()->addWidget(context);
    context->show();
    test::LogCapture log;
    auto outcome =
        test::watch(shared::promptRenameMeeting(context, QStringLiteral("周会"), QStringLiteral("m-1")));
    test::drainEvents();
    // The page goes while the dialog is open. The dialog does not belong to this widget, so its
    // confirm button can still be pressed afterwards.
    delete context;
    press(QStringLiteral("meeting-rename-confirm"));
    ASSERT_TRUE(test::runUntil([&] { return outcome->done; }));
    // The flow has to finish with false rather than stay pending, and it must notice the missing
    // page before it calls the core: nothing is sent, the user is told, and the log gets a warning
    // instead of an error.
    EXPECT_FALSE(*outcome->value);
    EXPECT_EQ(fake->on(&ApiPort::renameMeeting).callCount(), 0u);
    EXPECT_EQ(snackBars(), QStringList{QStringLiteral("info: 页面已关闭，重命名未提交")});
    EXPECT_EQ(log.lines({.level = core::QsLogLevel::warn}),
              QStringList{QStringLiteral(
                  "postmeeting: meeting rename aborted: page unmounted during dialog, title not saved")});
}

TEST_F(HeaderTest, ShareOpensTheDialogWithTheLinkAndPassword)
{
    list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
    // The link and the password are distinctive strings, so that a search through the log at the
    // end can tell whether either was written there.
    const QString sentinel = QStringLiteral("https://share.example/s/SENTINEL-4711");
    fake->on(&ApiPort::shareNote).reply(core::ShareLink{sentinel, QStringLiteral("PW-8899")});
    open();
    events();
    // Starts before the press, so the log holds the whole share flow, from the request to the copy
    // buttons.
    test::LogCapture log;
    press(QStringLiteral("postmeeting-share"));
    ASSERT_TRUE(test::runUntil([&] { return key(QStringLiteral("share-dialog")) != nullptr; }));
    EXPECT_EQ(guardWords, QStringList{QStringLiteral("分享")});
    EXPECT_EQ(fake->on(&ApiPort::shareNote).calls(),
              (std::vector<std::tuple<QString, QString>>{{QStringLiteral("m-1"), QStringLiteral("周会")}}));
    // Loading is already off again once the dialog is found, so the page is not left busy behind
    // it.
    EXPECT_EQ(loadingChanges, (QList<bool>{true, false}));
    EXPECT_EQ(events(), QStringList{QStringLiteral("share_created, []")});
    EXPECT_EQ(key<QLabel>(QStringLiteral("share-link-text"))->text(), sentinel);
    EXPECT_EQ(key<QLabel>(QStringLiteral("share-password-text"))->text(), QStringLiteral("PW-8899"));
    EXPECT_TRUE(key<QLabel>(QStringLiteral("share-link-text"))->textInteractionFlags() &
                Qt::TextSelectableByMouse);
    test::expectScreenSaved(window.get(), QStringLiteral("postmeeting-share-dialog"));

    press(QStringLiteral("share-copy-password"));
    EXPECT_EQ(snackBars(), QStringList{QStringLiteral("success: 已复制密码")});
    press(QStringLiteral("share-copy-link"));
    EXPECT_EQ(snackBars(), QStringList{QStringLiteral("success: 已复制链接")});
    // Both texts arrive bare, without a caption, in the order of the presses: password first, then
    // link.
    EXPECT_EQ(clipboard->texts, (QStringList{QStringLiteral("PW-8899"), sentinel}));
    // From here on the clipboard fails with this text. The log keeps the reason, while the user
    // sees just the general retry message.
    clipboard->failure = QStringLiteral("clipboard busy");
    press(QStringLiteral("share-copy-link"));
    EXPECT_EQ(snackBars(), QStringList{QStringLiteral("error: 复制失败，请重试")});
    EXPECT_EQ(log.lines({.level = core::QsLogLevel::error}),
              QStringList{QStringLiteral("postmeeting: share copy failed: clipboard busy")});

    // Shows that the capture did see the share being logged; without it the loop below would also
    // pass on an empty log.
    EXPECT_TRUE(log.messages().contains(QStringLiteral("shared m-1")));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("SENTINEL")) || line.contains(QStringLiteral("PW-8899")))
            << line.toStdString();
    }
}

// By keys alone: Enter on 分享 opens the dialog, named, with the focus on its main button; Tab
// reaches the link and the password, each read with its caption; Esc closes it and the focus is
// back on 分享 (it waited there while the link was made, 分享 being off).
TEST_F(HeaderTest, TheShareDialogIsReadAndLeftByKeys)
{
    list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
    // The answer is held back so that the test can look at the focus while the link is still being
    // made.
    fake->on(&ApiPort::shareNote).hold();
    open();
    review::PostMeetingHeaderHooks hooks;
    hooks.confirmUnsavedEdits = [](QString) { return guardAnswer(true); };
    // Feeds the loading state back into the header as busy, as a page would. That turns the share
    // button off during the request, which is the state this test is about; hooks that merely
    // recorded the changes would leave it on.
    hooks.setLoading = [this](bool loading) {
        header->setInputs(
            {.busy = loading, .hasNote = true, .minutesPresent = true, .hasTranscriptSegments = true});
    };
    header->setHooks(hooks);
    auto* share = key<QAbstractButton>(QStringLiteral("postmeeting-share"));
    share->setFocus(Qt::TabFocusReason);
    test::pressKey(share, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(test::runUntil([&] { return !share->isEnabled(); }));
    // Qt moves the focus on when the focused widget is disabled. The header has to prevent it from
    // landing on a neighbouring button, where the next Enter would start a new meeting.
    EXPECT_NE(QApplication::focusWidget(), key(QStringLiteral("postmeeting-new-meeting")));
    // Index 0 is the first held call, the one the Enter key started.
    fake->on(&ApiPort::shareNote)
        .release(0, core::ShareLink{QStringLiteral("https://share.example/s/x"), QStringLiteral("PW-1")});
    ASSERT_TRUE(test::runUntil([&] { return key(QStringLiteral("share-dialog")) != nullptr; }));
    test::drainEvents();
    QWidget* dialog = key(QStringLiteral("share-dialog"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("分享链接"));
    EXPECT_EQ(QApplication::focusWidget(), key(QStringLiteral("share-copy-link")))
        << "not the dialog's frame";

    QStringList read;
    // Four presses of Tab must stay inside the dialog, and the names read on the way must include
    // the link and the password. The assertion stops the loop as soon as the focus leaves the
    // dialog, before an outside widget is read or sent keys.
    for (int i = 0; i < 4; ++i) {
        test::pressKey(QApplication::focusWidget(), Qt::Key_Tab, QStringLiteral("\t"));
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(dialog->isAncestorOf(now));
        read << QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name);
    }
    EXPECT_TRUE(read.contains(QStringLiteral("链接：https://share.example/s/x")))
        << read.join('|').toStdString();
    EXPECT_TRUE(read.contains(QStringLiteral("访问密码：PW-1"))) << read.join('|').toStdString();

    test::pressKey(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::runUntil([&] { return key(QStringLiteral("share-dialog")) == nullptr; }));
    EXPECT_TRUE(share->isEnabled());
    // The button was disabled after Enter was pressed, so the focus has to be given back once it
    // is enabled and the dialog is gone.
    EXPECT_EQ(QApplication::focusWidget(), share);
}

TEST_F(HeaderTest, ShareRefusedFailedOrOutlivedOpensNothing)
{
    list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
    open();

    // The unsaved-edit guard refuses.
    guardGoesOn = false;
    // The guard is asked before anything else happens: with a refusal, loading is never switched
    // on and the core is not called.
    press(QStringLiteral("postmeeting-share"));
    EXPECT_EQ(fake->on(&ApiPort::shareNote).callCount(), 0u);
    EXPECT_TRUE(loadingChanges.isEmpty());

    // The core fails: the page's error text, no dialog, no event.
    guardGoesOn = true;
    events();
    fake->on(&ApiPort::shareNote).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    press(QStringLiteral("postmeeting-share"));
    // Two changes, on and then off, mark the end of the failed attempt; the list was empty until
    // now because the refused attempt added none.
    ASSERT_TRUE(test::runUntil([&] { return loadingChanges.size() == 2; }));
    EXPECT_EQ(errorTexts, QStringList{core::errorMessageFor(core::QsException::fromApiError(
                              core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))))});
    EXPECT_EQ(key(QStringLiteral("share-dialog")), nullptr);
    EXPECT_TRUE(events().isEmpty());

    // The page goes before the core answers.
    fake->on(&ApiPort::shareNote).hold();
    // Drops the two changes of the failed attempt, so that the list shows this attempt alone.
    loadingChanges.clear();
    press(QStringLiteral("postmeeting-share"));
    EXPECT_EQ(loadingChanges, QList<bool>{true});
    delete header;
    // The header is already deleted here, so the shared pointer to it must not keep the old
    // address.
    header = nullptr;
    fake->on(&ApiPort::shareNote)
        .release(0, core::ShareLink{QStringLiteral("https://l"), QStringLiteral("p")});
    test::drainEvents();
    EXPECT_EQ(key(QStringLiteral("share-dialog")), nullptr);
    // There is no closing false: the hooks belong to a page that is gone and must not be called
    // when the late answer arrives.
    EXPECT_EQ(loadingChanges, QList<bool>{true});
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(HeaderTest, AShareAnsweredAfterThePageMovedToAnotherMeetingOpensNothing)
{
    list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
    fake->on(&ApiPort::shareNote).hold();
    // Stands in for the page and stays alive throughout, so the changed meeting id is the one
    // reason left for the answer to be dropped.
    auto* page = new QWidget(window.get());
    window->layout()->addWidget(page);
    page->show();
    QString shown = QStringLiteral("m-1");
    review::ShareMeetingHooks hooks;
    hooks.setLoading = [this](bool loading) { loadingChanges << loading; };
    // Returns the variable's current value at each call, so changing it below is the same as the
    // page moving to another meeting. It is captured by reference and has to outlive the share
    // flow.
    hooks.shownMeetingId = [&shown] { return shown; };
    auto outcome =
        test::watch(review::runShareMeeting(QPointer<QWidget>(page), QStringLiteral("m-1"), hooks));
    test::drainEvents();
    // Must come after the call has started and before it is released, so that the share of m-1 is
    // answered while m-2 is shown.
    shown = QStringLiteral("m-2");
    fake->on(&ApiPort::shareNote)
        .release(0, core::ShareLink{QStringLiteral("https://l"), QStringLiteral("p")});
    ASSERT_TRUE(test::runUntil([&] { return outcome->done; }));
    EXPECT_EQ(key(QStringLiteral("share-dialog")), nullptr);
    // The loading state is not switched off for m-1, because by now the page shows m-2 and its
    // state is not this flow's to change. The flow still finishes, as the wait above requires.
    EXPECT_EQ(loadingChanges, QList<bool>{true});
    EXPECT_TRUE(events().isEmpty());
    delete page;
}

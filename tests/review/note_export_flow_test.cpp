// The export button of the post-meeting header: the menu under the button and its enabling, the
// unsaved-edit guard, the page's loading flag, the file, the message and the usage event.
#include "core/errors/error_messages.h"
#include "platform/router/start_focus.h"
#include "post_meeting_header_test_support.h"
#include "review/export/export_menu.h"
#include "support/log_capture.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

using namespace norvale;
using namespace norvale::post_meeting_header_test;
using core::ApiPort;

namespace note_export_flow_test {

// Adds to the header fixture a save dialog that stays open until the test answers it. That lets a
// test look at the page in the middle of an export, with the note already fetched and no file
// written yet.
class ExportFlowTest : public HeaderTest {
protected:
    ExportFlowTest()
    {
        // The function captures copies of the two shared pointers and not the fixture, so both
        // objects live as long as it does. Their initialisers run before this body although they
        // are declared further down.
        providers->notifier(core::saveFileDialogProvider)
            .set(std::make_shared<const core::SaveFileFunction>(
                [held = dialogAnswer, asked = dialogAsked](QStringList, QString title, QString suggested) {
                    return savePathAnswer(held, asked, std::move(title), std::move(suggested));
                }));
        // Default replies for both exports; a test that needs a failure sets another answer over
        // them.
        fake->on(&ApiPort::exportNote).reply(QStringLiteral("# 周会纪要"));
        fake->on(&ApiPort::exportTranscript).reply(QStringLiteral("[00:01] 你好"));
        // The title given here is where the suggested file names come from: 周会.md for the minutes
        // and 周会_转写.docx for the transcript.
        list({listed(QStringLiteral("m-1"), QStringLiteral("周会"))});
    }

    QToolButton* exportButton() { return key<QToolButton>(QStringLiteral("postmeeting-export")); }
    // Looked up anew on each call, because the menu exists only while it is open. Null means that
    // none is open, so a pointer kept from an earlier call may be dangling.
    QMenu* menu() { return exportButton()->findChild<QMenu*>(QStringLiteral("postmeeting-export-menu")); }
    // Null stands for a closed menu as well as for an unknown entry name.
    QAction* entry(const char* name)
    {
        QMenu* open = menu();
        return open ? open->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    }
    // A failed assertion leaves this helper only, and the calling test goes on. Triggering a
    // disabled action does nothing in Qt, so a wrongly disabled entry shows up later, when no
    // dialog is asked for.
    void choose(const char* name)
    {
        QAction* action = entry(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        test::drainEvents();
    }
    // A path stands for a chosen file and nullopt for a cancelled dialog. Events are processed
    // afterwards so that the waiting export can go on.
    void answerDialog(std::optional<QString> path)
    {
        dialogAnswer->complete(std::move(path));
        test::drainEvents();
    }

    QTemporaryDir dir;
    // The dialog function shares this object, so a new round has to assign a fresh completer into
    // it. Pointing the member at another object would leave the function waiting on the old one.
    std::shared_ptr<platform::Completer<std::optional<QString>>> dialogAnswer =
        std::make_shared<platform::Completer<std::optional<QString>>>();
    // Gets one entry, title|suggested name, for each dialog asked for. The tests wait for it to
    // fill as the sign that the export has reached the dialog.
    std::shared_ptr<QStringList> dialogAsked = std::make_shared<QStringList>();
};

} // namespace note_export_flow_test

using namespace note_export_flow_test;

// The two minutes entries go by whether minutes are present and the two transcript entries by
// whether there are segments, independently of each other.
TEST_F(ExportFlowTest, TheMenuOpensUnderTheButtonWithItsEntriesEnabled)
{
    struct Case {
        const char* name;
        review::PostMeetingHeaderInputs inputs;
        bool minutes;
        bool transcript;
    };
    const std::vector<Case> cases{
        {"both", {.hasNote = true, .minutesPresent = true, .hasTranscriptSegments = true}, true, true},
        {"minutes blank in the editor", {.hasNote = true, .hasTranscriptSegments = true}, false, true},
        {"no segments", {.hasNote = true, .minutesPresent = true}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header of the previous round goes first, so that lookups by key find the widgets of
        // the new one.
        delete header;
        open(QStringLiteral("m-1"), c.inputs);
        press(QStringLiteral("postmeeting-export"));
        ASSERT_NE(menu(), nullptr);
        // The menu's top left corner lies 6 pixels below the button's bottom left one, in screen
        // coordinates.
        EXPECT_EQ(menu()->pos(), exportButton()->mapToGlobal(QPoint(0, exportButton()->height() + 6)));
        EXPECT_GE(menu()->width(), 208);
        QStringList labels;
        for (QAction* action : menu()->actions()) {
            // Separators have no text worth comparing, so they get a mark that lets the list check
            // their place too.
            labels << (action->isSeparator() ? QStringLiteral("---") : action->text());
        }
        EXPECT_EQ(labels, (QStringList{QStringLiteral("会议纪要 · Markdown (.md)"),
                                       QStringLiteral("会议纪要 · Word (.docx)"), QStringLiteral("---"),
                                       QStringLiteral("转写原文 · Markdown (.md)"),
                                       QStringLiteral("转写原文 · Word (.docx)")}));
        EXPECT_EQ(entry("export-note-markdown")->isEnabled(), c.minutes);
        EXPECT_EQ(entry("export-note-word")->isEnabled(), c.minutes);
        EXPECT_EQ(entry("export-transcript-markdown")->isEnabled(), c.transcript);
        EXPECT_EQ(entry("export-transcript-word")->isEnabled(), c.transcript);
        if (c.minutes && c.transcript) {
            test::expectScreenSaved(menu(), QStringLiteral("postmeeting-export-menu"));
        }
        // Hiding alone is not enough for the check below: the menu is gone once the events have
        // been processed.
        menu()->hide();
        test::drainEvents();
        EXPECT_EQ(menu(), nullptr) << "a dismissed menu goes";
        // Opening and dismissing the menu must neither set the loading flag nor fetch anything.
        EXPECT_TRUE(loadingChanges.isEmpty());
        EXPECT_EQ(fake->on(&ApiPort::exportNote).callCount() +
                      fake->on(&ApiPort::exportTranscript).callCount(),
                  0u);
    }
}

// New inputs have to reach the entries of a menu that is already open, without closing or
// reopening it.
TEST_F(ExportFlowTest, TheOpenMenuFollowsTheTranscriptAndTheMinutes)
{
    open(QStringLiteral("m-1"), {.hasNote = true, .minutesPresent = true});
    press(QStringLiteral("postmeeting-export"));
    ASSERT_NE(menu(), nullptr);
    EXPECT_FALSE(entry("export-transcript-word")->isEnabled());
    // The transcript's segments arrive while the menu is open: its entries can be chosen now.
    header->setInputs({.hasNote = true, .minutesPresent = true, .hasTranscriptSegments = true});
    test::drainEvents();
    ASSERT_NE(menu(), nullptr) << "the menu stays open";
    EXPECT_TRUE(entry("export-transcript-markdown")->isEnabled());
    EXPECT_TRUE(entry("export-transcript-word")->isEnabled());
    EXPECT_TRUE(entry("export-note-word")->isEnabled());
    // The minutes emptied in the editor: their entries go off again.
    header->setInputs({.hasNote = true, .hasTranscriptSegments = true});
    test::drainEvents();
    EXPECT_FALSE(entry("export-note-markdown")->isEnabled());
    EXPECT_TRUE(entry("export-transcript-word")->isEnabled());
    choose("export-transcript-word");
    // Choosing an entry fetches the text before the dialog is asked for, so the test runs events
    // until the request arrives.
    ASSERT_TRUE(test::runUntil([&] { return !dialogAsked->isEmpty(); }))
        << "the entry enabled while open is chosen";
    // Ends the export that is still waiting, so that it does not outlast the test.
    answerDialog(std::nullopt);
}

TEST_F(ExportFlowTest, AChosenEntryIsWrittenAndAnnounced)
{
    struct Case {
        const char* entry;
        const char* suggested;
        const char* guard;
        const char* event;
    };
    // The event names target and format, and the file extension follows the same choice. A minutes
    // export passes the unsaved-edit guard under the word 导出.
    const std::vector<Case> cases{
        {"export-note-markdown", "导出会议纪要|周会.md", "导出", "exported, [target=notes,format=md]"},
        {"export-transcript-word", "导出转写原文|周会_转写.docx", "",
         "exported, [target=transcript,format=docx]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        delete header;
        open();
        // The header is new in each round but these records belong to the fixture, so what the
        // last round left must go.
        guardWords.clear();
        loadingChanges.clear();
        // Along with the record, the completer is replaced: the one from the last round has
        // already been completed and would answer the new dialog at once.
        dialogAsked->clear();
        *dialogAnswer = platform::Completer<std::optional<QString>>();
        // Called for its effect: it takes out the events so far, so the check at the end sees only
        // what this export sends.
        events();
        press(QStringLiteral("postmeeting-export"));
        choose(c.entry);
        ASSERT_TRUE(test::runUntil([&] { return !dialogAsked->isEmpty(); }));
        EXPECT_EQ(*dialogAsked, QStringList{QString::fromUtf8(c.suggested)});
        EXPECT_EQ(guardWords.join(','), QString::fromUtf8(c.guard));
        // A single true means that the export has started and not ended, which is the state while
        // the dialog is open.
        EXPECT_EQ(loadingChanges, QList<bool>{true});
        EXPECT_FALSE(exportButton()->isEnabled()) << "export is off while it runs";
        const QString path = dir.filePath(QString::fromLatin1(c.entry));
        answerDialog(path);
        // The second change is the flag going off again, so from here on the export is over and
        // its results can be checked.
        ASSERT_TRUE(test::runUntil([&] { return loadingChanges.size() == 2; }));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(snackBars(), QStringList{QStringLiteral("success: 已导出到 ") + path});
        EXPECT_EQ(events(), QStringList{QString::fromUtf8(c.event)});
        EXPECT_TRUE(exportButton()->isEnabled());
    }
}

// One header goes through three exports in a row. The records build on each other, so the order of
// the parts matters.
TEST_F(ExportFlowTest, CancelRefusalAndErrors)
{
    open();
    events();

    // The dialog is cancelled: nothing shown, no event.
    press(QStringLiteral("postmeeting-export"));
    choose("export-note-markdown");
    ASSERT_TRUE(test::runUntil([&] { return !dialogAsked->isEmpty(); }));
    answerDialog(std::nullopt);
    // Cancelling has to switch loading off as well, or the button would stay disabled for the next
    // part.
    ASSERT_TRUE(test::runUntil([&] { return loadingChanges.size() == 2; }));
    EXPECT_TRUE(snackBars().isEmpty());
    EXPECT_TRUE(events().isEmpty());

    // The unsaved-edit guard refuses a minutes export: nothing starts.
    guardGoesOn = false;
    loadingChanges.clear();
    press(QStringLiteral("postmeeting-export"));
    choose("export-note-word");
    // Nothing is expected to happen, so there is no condition to wait for; the events are
    // processed to give a wrongly started export its chance to show.
    test::drainEvents();
    EXPECT_TRUE(loadingChanges.isEmpty());
    // The one call is from the cancelled export above, which had fetched its text before the
    // dialog came up.
    EXPECT_EQ(fake->on(&ApiPort::exportNote).callCount(), 1u);

    // The native export fails: its message, no dialog.
    guardGoesOn = true;
    dialogAsked->clear();
    fake->on(&ApiPort::exportTranscript).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    press(QStringLiteral("postmeeting-export"));
    choose("export-transcript-markdown");
    // The list was cleared before the refused export and stayed empty, so both changes belong to
    // this one.
    ASSERT_TRUE(test::runUntil([&] { return loadingChanges.size() == 2; }));
    EXPECT_TRUE(dialogAsked->isEmpty());
    EXPECT_EQ(snackBars(), QStringList{QStringLiteral("error: ") +
                                       core::errorMessageFor(core::QsException::fromApiError(core::ApiError(
                                           QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))))});
}

// Once the text is fetched and the dialog is up, the export has to finish without the header that
// started it.
TEST_F(ExportFlowTest, APageLeftDuringTheDialogStillGetsItsFileWithoutAMessage)
{
    open();
    events();
    press(QStringLiteral("postmeeting-export"));
    choose("export-transcript-markdown");
    ASSERT_TRUE(test::runUntil([&] { return !dialogAsked->isEmpty(); }));
    delete header;
    // Keeps the fixture from holding a pointer to the deleted header.
    header = nullptr;
    const QString path = dir.filePath(QStringLiteral("left.md"));
    answerDialog(path);
    // Waits for the file and not for the loading flag, which gets no second change once the header
    // is gone.
    ASSERT_TRUE(test::runUntil([&] { return QFile::exists(path); }));
    // A message or event would come after the file, so the rest of the queue runs before their
    // absence is checked.
    test::drainEvents();
    EXPECT_TRUE(snackBars().isEmpty());
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(loadingChanges, QList<bool>{true});
}

// 导出 is off while the file is written: the focus does not go on to 新会议 meanwhile (one Enter from
// a new meeting) and is back on 导出 when it is done.
TEST_F(ExportFlowTest, TheFocusIsBackOnExportWhenTheExportIsDone)
{
    open();
    events();
    // The keyboard path is used because the focus has to sit on the button before it gets
    // disabled.
    exportButton()->setFocus(Qt::TabFocusReason);
    test::pressKey(exportButton(), Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(test::runUntil([&] { return menu() != nullptr && menu()->isVisible(); }));
    choose("export-note-markdown");
    ASSERT_TRUE(test::runUntil([&] { return !dialogAsked->isEmpty(); }));
    // Qt passes the focus of a widget being disabled to the next one in the tab order. The button
    // must really be off here, or the check after this would prove nothing.
    ASSERT_FALSE(exportButton()->isEnabled());
    // The window is behind the file chooser: the focus it goes back to.
    EXPECT_NE(platform::focusInWindowOf(exportButton()), key(QStringLiteral("postmeeting-new-meeting")));
    answerDialog(dir.filePath(QStringLiteral("周会.md")));
    ASSERT_TRUE(test::runUntil([&] { return loadingChanges.size() == 2; }));
    // The focus may return after the loading flag has changed, so the remaining events are
    // processed first.
    test::drainEvents();
    EXPECT_EQ(platform::focusInWindowOf(exportButton()), exportButton());
}

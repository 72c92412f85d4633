// The minutes editor on the post-meeting page: editing, saving, cancelling, the unsaved-edit guard,
// regeneration with its cooldown in virtual time, and the results that come back for a meeting that
// is no longer shown.
#include "core/config/settings_view_notifier.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/markdown_view.h"
#include "post_meeting_test_support.h"
#include "review/postmeeting/generate_minutes_button.h"
#include "review/postmeeting/note_editor.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextFragment>

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;
using core::ApiPort;
using core::MeetingStateStatus;

namespace post_meeting_editor_test {

const QString kEditA = QStringLiteral("m-a");
const QString kEditB = QStringLiteral("m-b");
// The minutes the rig's core returns unless a test sets another reply; tests build the expected
// saves from it.
const QString kEditLoaded = QStringLiteral("# 纪要\n\n- 决定发布");

// Drives the page through its buttons and field as a user would, and reads the outcome from the
// page's state, the view model and the calls the fake core received.
class EditorTest : public ::testing::Test {
protected:
    // Opens meeting A before each test, so the minutes have been requested once by the time a test
    // body begins.
    void SetUp() override { rig.open(kEditA); }

    // Looked up by key at each call instead of being kept, so it finds the field of the page as it
    // is now. A missing field gives null.
    QPlainTextEdit* field() { return rig.key<QPlainTextEdit>(QStringLiteral("postmeeting-content")); }
    QPushButton* button(const QString& key) { return rig.key<QPushButton>(key); }
    // Drains the event queue after the click, so work queued by it has run when this returns.
    // Answers the fake still holds back are not waited for.
    void clickKey(const QString& key)
    {
        QPushButton* target = button(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        click(target);
        drainEvents();
    }
    void type(const QString& text)
    {
        field()->setFocus();
        // Text goes in at the cursor, so it is moved to the end first; the tests count on typed
        // text following the loaded minutes.
        field()->moveCursor(QTextCursor::End);
        field()->insertPlainText(text);
        drainEvents();
    }
    // An empty string stands for no bar at all, which lets tests compare for silence as well as
    // for a message.
    QString snackBar()
    {
        kit::SnackBarView* view = kit::SnackBarMessenger::of(rig.window.get())->current();
        return view != nullptr ? view->message() : QString();
    }
    NoteEditor* editor() { return rig.page->findChild<NoteEditor*>(); }

    PostMeetingRig rig;
};

} // namespace post_meeting_editor_test

using namespace post_meeting_editor_test;

TEST_F(EditorTest, EditThenSaveStoresTheTypedTextAndLeavesEditMode)
{
    // Has to exist before the save, because it collects the messages logged while it is alive.
    LogCapture logs;
    clickKey(QStringLiteral("postmeeting-edit"));
    ASSERT_TRUE(rig.state().editing());
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->toPlainText(), kEditLoaded);
    type(QStringLiteral("\n- 新增"));
    EXPECT_TRUE(rig.view().dirty);
    clickKey(QStringLiteral("postmeeting-edit-done"));
    rig.settleLoad();
    const auto& saves = rig.fake->on(&ApiPort::saveNote);
    // Checked before lastCall() is read, and it also shows that one click on Done stores once.
    ASSERT_EQ(saves.callCount(), 1u);
    EXPECT_EQ(std::get<0>(saves.lastCall()), kEditA) << "the meeting id first";
    EXPECT_EQ(std::get<1>(saves.lastCall()), kEditLoaded + QStringLiteral("\n- 新增"));
    EXPECT_FALSE(rig.view().dirty);
    // The saved text moves together with the dirty flag. Cancel goes back to this text, so a stale
    // value would undo the save on the next cancel.
    EXPECT_EQ(rig.view().savedContent, kEditLoaded + QStringLiteral("\n- 新增"));
    EXPECT_FALSE(rig.state().editing());
    EXPECT_FALSE(editor()->editMode());
    EXPECT_EQ(snackBar(), QStringLiteral("已保存"));
    // The typed piece is five characters, line feed, dash, space and two Chinese characters, so
    // with the 12 loaded ones the log says 17.
    EXPECT_TRUE(logs.messages().contains(QStringLiteral("saved m-a (%1 chars)").arg(kEditLoaded.size() + 5)));
}

TEST_F(EditorTest, AFailedSaveKeepsTheTypedTextThenASecondSaveClearsTheStrip)
{
    clickKey(QStringLiteral("postmeeting-edit"));
    type(QStringLiteral("x"));
    // Fails one save; the second click on Done below meets the fake's normal success.
    rig.fake->on(&ApiPort::saveNote).failOnce(postMeetingApiError());
    clickKey(QStringLiteral("postmeeting-edit-done"));
    rig.settleLoad();
    // A failed save must leave the editor open with its text, as the field then holds the one copy
    // of what was typed.
    EXPECT_TRUE(editor()->editMode());
    EXPECT_EQ(field()->toPlainText(), kEditLoaded + "x");
    EXPECT_TRUE(rig.view().dirty);
    QLabel* strip = rig.key<QLabel>(QStringLiteral("postmeeting-error-strip"));
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->text(), core::errorMessageFor(core::QsException::fromApiError(core::ApiError(
                                 QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")))));
    // The message is shown as plain text, so markup characters in an error are not interpreted.
    EXPECT_EQ(strip->textFormat(), Qt::PlainText);

    clickKey(QStringLiteral("postmeeting-edit-done"));
    rig.settleLoad();
    // The same label is hidden, not replaced, so the pointer taken above is still good here.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_FALSE(rig.view().dirty);
}

TEST_F(EditorTest, CancelRestoresTheLastSavedTextAndClearsTheError)
{
    clickKey(QStringLiteral("postmeeting-edit"));
    type(QStringLiteral("丢掉"));
    // The failure first, so that cancelling has both an error and unsaved text to clear, and so
    // that a failed save is shown not to count as the last saved text.
    rig.fake->on(&ApiPort::saveNote).failOnce(postMeetingApiError());
    clickKey(QStringLiteral("postmeeting-edit-done"));
    rig.settleLoad();
    ASSERT_TRUE(rig.state().errorText());
    clickKey(QStringLiteral("postmeeting-edit-cancel"));
    EXPECT_FALSE(editor()->editMode());
    EXPECT_EQ(rig.view().content, kEditLoaded);
    EXPECT_FALSE(rig.view().dirty);
    EXPECT_FALSE(rig.state().errorText());
    // Opens the editor again because the field has its own document: the view's text could be
    // right while the field still showed what was thrown away.
    clickKey(QStringLiteral("postmeeting-edit"));
    EXPECT_EQ(field()->toPlainText(), kEditLoaded);
}

TEST_F(EditorTest, WhileBusyTheFieldIsReadOnlyAndTheButtonsDisabled)
{
    clickKey(QStringLiteral("postmeeting-edit"));
    type(QStringLiteral("1"));
    // Keeps the save unanswered, so the busy state lasts long enough to be looked at.
    rig.fake->on(&ApiPort::saveNote).hold();
    clickKey(QStringLiteral("postmeeting-edit-done"));
    EXPECT_TRUE(rig.state().loading());
    EXPECT_TRUE(field()->isReadOnly());
    EXPECT_FALSE(button(QStringLiteral("postmeeting-edit-done"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("postmeeting-edit-cancel"))->isEnabled());
    EXPECT_TRUE(rig.key(QStringLiteral("postmeeting-edit-done-busy"))->isVisible());
    // Calls the editor directly because a disabled button would swallow the click; the refusal has
    // to hold in the code behind it too.
    test::awaitTask(editor()->finishEditing()); // refused while busy
    EXPECT_EQ(rig.fake->on(&ApiPort::saveNote).callCount(), 1u);
    // Index 0 is the oldest held call, here the one save.
    rig.fake->on(&ApiPort::saveNote).release(0);
    rig.settleLoad();
    EXPECT_FALSE(editor()->editMode());
}

TEST_F(EditorTest, AReloadDuringAnEditKeepsTheTypedTextAndDoneStoresIt)
{
    clickKey(QStringLiteral("postmeeting-edit"));
    type(QStringLiteral("\n我的补充"));
    rig.fake->on(&ApiPort::exportNote).reply(QStringLiteral("# 服务器上的新纪要"));
    // An ended event for the shown meeting makes the page load its minutes again.
    rig.emitState(postMeetingEvent(kEditA, MeetingStateStatus::ended));
    rig.settleLoad();
    EXPECT_EQ(field()->toPlainText(), kEditLoaded + QStringLiteral("\n我的补充"));
    EXPECT_TRUE(rig.view().dirty) << "the guard still asks";
    // The reload moves the saved text but not the field, so the edit is now compared with the
    // newer minutes. Cancel would show those, and Done overwrites them with the field's text.
    EXPECT_EQ(rig.view().savedContent, QStringLiteral("# 服务器上的新纪要"));
    clickKey(QStringLiteral("postmeeting-edit-done"));
    rig.settleLoad();
    EXPECT_EQ(std::get<1>(rig.fake->on(&ApiPort::saveNote).lastCall()),
              kEditLoaded + QStringLiteral("\n我的补充"));
}

TEST_F(EditorTest, AReloadWhileEditingCleanKeepsTheField)
{
    clickKey(QStringLiteral("postmeeting-edit"));
    // The field has not been touched, so no typing is at stake here; even so the reload must not
    // swap the text under an open editor.
    rig.fake->on(&ApiPort::exportNote).reply(QStringLiteral("新"));
    rig.emitState(postMeetingEvent(kEditA, MeetingStateStatus::ended));
    rig.settleLoad();
    EXPECT_EQ(field()->toPlainText(), kEditLoaded) << "outside changes wait until the edit ends";
    clickKey(QStringLiteral("postmeeting-edit-cancel"));
    // Cancel takes the latest saved text, which the reload has already put in place, not the text
    // the edit began with.
    EXPECT_EQ(rig.view().content, QStringLiteral("新"));
}

TEST_F(EditorTest, ASaveOfOneMeetingReturningOnAnotherChangesNothing)
{
    clickKey(QStringLiteral("postmeeting-edit"));
    type(QStringLiteral("A 的修改"));
    // A's save stays open while the page moves on to B and B gets an edit of its own.
    rig.fake->on(&ApiPort::saveNote).hold();
    clickKey(QStringLiteral("postmeeting-edit-done"));
    rig.goTo(kEditB);
    clickKey(QStringLiteral("postmeeting-edit"));
    type(QStringLiteral("B 的修改"));
    rig.fake->on(&ApiPort::saveNote).release(0);
    // Waits until the late answer has been handled; checked earlier, the expectations below would
    // pass without testing anything.
    ASSERT_TRUE(rig.fake->settle());
    EXPECT_TRUE(rig.view().dirty) << "A's save never marks B saved";
    EXPECT_TRUE(rig.state().editing());
    EXPECT_NE(snackBar(), QStringLiteral("已保存"));
}

TEST_F(EditorTest, TheGuardAsksOnlyWithUnsavedEdits)
{
    enum class Answer { none, cancel, dismiss, discard, save, saveFailing };
    const struct {
        const char* name;
        bool dirty;
        Answer answer;
        // What the guard returns: true lets the action go on, false stops it.
        bool result;
        // Whether saveNote was called, not whether it worked, which is why the failing save has
        // true here.
        bool saved;
        bool dirtyAfter;
    } cases[] = {
        {"clean asks nothing", false, Answer::none, true, false, false},
        {"cancel", true, Answer::cancel, false, false, true},
        {"dismissed", true, Answer::dismiss, false, false, true},
        {"discard goes on unsaved", true, Answer::discard, true, false, true},
        {"save then go on", true, Answer::save, true, true, false},
        {"a failing save stops", true, Answer::saveFailing, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the view back to clean minutes, as several cases leave it dirty on purpose and the
        // rig is shared by the loop.
        rig.viewNotifier().onLoaded(kEditLoaded);
        if (c.dirty) {
            // Set through the view model with no editor open: the guard goes by the dirty flag,
            // not by edit mode.
            rig.viewNotifier().edit(QStringLiteral("改过"));
        }
        // Calls are counted per case, so a save of an earlier round must not be included.
        rig.fake->clearCalls();
        if (c.answer == Answer::saveFailing) {
            rig.fake->on(&ApiPort::saveNote).failOnce(postMeetingApiError());
        }
        // Started without waiting, because the task ends when the dialog is answered, and the
        // answer comes from this same thread further down.
        auto outcome = watch(rig.state().confirmUnsavedEdits(QStringLiteral("分享")));
        drainEvents();
        if (c.answer != Answer::none) {
            QLabel* text = nullptr;
            for (QLabel* label : rig.window->findChildren<QLabel*>()) {
                if (label->text() == QStringLiteral("当前纪要已修改但未保存，分享 前是否先保存？")) {
                    text = label;
                }
            }
            ASSERT_NE(text, nullptr) << "the dialog asks with the action";
            switch (c.answer) {
            case Answer::cancel:
                clickKey(QStringLiteral("postmeeting-dirty-cancel"));
                break;
            case Answer::dismiss:
                // Escape goes to whatever has the focus inside the dialog, with the window as the
                // fallback when nothing has it.
                pressKey(QApplication::focusWidget() ? QApplication::focusWidget() : rig.window.get(),
                         Qt::Key_Escape);
                break;
            case Answer::discard:
                clickKey(QStringLiteral("postmeeting-dirty-discard"));
                break;
            // Covers both save answers; they press the same button and differ in the failure set
            // up above.
            default:
                clickKey(QStringLiteral("postmeeting-dirty-save"));
                break;
            }
        }
        // The value is read right after this, and it exists once the task is done.
        ASSERT_TRUE(runUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, c.result);
        EXPECT_EQ(rig.calls(QStringLiteral("saveNote")), c.saved ? 1u : 0u);
        EXPECT_EQ(rig.view().dirty, c.dirtyAfter);
        if (c.answer == Answer::saveFailing) {
            EXPECT_TRUE(rig.state().errorText());
        }
    }
}

TEST_F(EditorTest, TheRegenerationStyleFollowsTheNoteStyle)
{
    for (const auto& [style, expected] :
         {std::pair{core::NoteStyle::concise, core::SummaryStyle::actionItems},
          std::pair{core::NoteStyle::detailed, core::SummaryStyle::detailed}}) {
        rig.providers->notifier(core::settingsViewProvider).updateNoteStyle(style);
        // The first regeneration starts a cooldown that would refuse the second one, so the clock
        // is moved past it before each request.
        rig.clock->advance(kRegenerateCooldownMs);
        drainEvents();
        test::awaitTask(rig.state().onRegenerate());
        // The second argument of the call is the style; the two settings map to action items and
        // to detailed.
        EXPECT_EQ(std::get<1>(rig.fake->on(&ApiPort::regenerateNote).lastCall()), expected);
    }
}

// Stops the flow at two points, the request and the reload's fetch, to check the state in between:
// generating, then reloading with the controls still off, then cooling down.
TEST_F(EditorTest, ASuccessfulRegenerationReloadsThenCoolsDown)
{
    rig.fake->on(&ApiPort::regenerateNote).hold();
    auto running = watch(rig.state().onRegenerate());
    EXPECT_TRUE(rig.state().generating());
    EXPECT_FALSE(rig.state().generateEnabled());
    // Held from here on, not earlier, so that the page's first load went through and the reload is
    // what stops.
    rig.fake->on(&ApiPort::exportNote).hold();
    rig.fake->on(&ApiPort::regenerateNote).release(0, core::RegeneratedNote{});
    // One held fetch means that the request has finished and the reload is under way.
    ASSERT_TRUE(runUntil([&] { return rig.fake->on(&ApiPort::exportNote).heldCount() == 1; }));
    EXPECT_FALSE(rig.state().generating()) << "the reload's first step clears it";
    EXPECT_FALSE(rig.state().generateEnabled()) << "but the controls stay off through the reload";
    test::awaitTask(rig.state().onRegenerate());
    EXPECT_EQ(rig.fake->on(&ApiPort::regenerateNote).callCount(), 1u) << "a second regeneration is refused";
    EXPECT_FALSE(rig.state().regenerateCooldownUntil()) << "the cooldown starts after the reload";
    rig.fake->on(&ApiPort::exportNote).release(0, QStringLiteral("# 新纪要"));
    ASSERT_TRUE(runUntil([&] { return running->done; }));
    EXPECT_EQ(rig.view().content, QStringLiteral("# 新纪要"));
    // Checked once the flow is done: the same flag that was unset during the reload is now
    // running, and it keeps the controls off although nothing is being generated.
    EXPECT_TRUE(rig.state().isRegenerateCoolingDown());
    EXPECT_FALSE(rig.state().generating());
    EXPECT_FALSE(rig.state().generateEnabled());
}

TEST_F(EditorTest, FailedRegenerationsShowTheirErrorAndCoolDown)
{
    const struct {
        const char* name;
        std::exception_ptr error;
        QString text;
        // Whether the log gets a line of its own: an error that is no API error has no code to
        // explain it, so it is logged and the user sees a general text.
        bool warned;
    } cases[] = {
        {"native error", postMeetingApiError(QStringLiteral("CONTENT_TOO_LONG"), QStringLiteral("too long")),
         core::errorMessageFor(core::QsException::fromApiError(
             core::ApiError(QStringLiteral("CONTENT_TOO_LONG"), QStringLiteral("too long")))),
         false},
        {"other failure", std::make_exception_ptr(std::runtime_error("decode")),
         QStringLiteral("生成失败，请重试"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        // Ends the cooldown left by the case before; without it the second request would be
        // refused and its failure never reached.
        rig.clock->advance(kRegenerateCooldownMs);
        rig.fake->on(&ApiPort::regenerateNote).failOnce(c.error);
        test::awaitTask(rig.state().onRegenerate());
        drainEvents();
        EXPECT_EQ(rig.state().errorText(), c.text);
        EXPECT_EQ(snackBar(), c.text) << "the error is seen beside the button too";
        EXPECT_TRUE(rig.state().isRegenerateCoolingDown());
        EXPECT_FALSE(rig.state().generating());
        EXPECT_EQ(logs.messages().contains(QStringLiteral("regenerateNote failed (非 ApiError)")), c.warned);
        // Takes the bar down so that the next case can't pass on the message of this one.
        kit::SnackBarMessenger::of(rig.window.get())->hideCurrent();
    }
}

TEST_F(EditorTest, MinutesFailingInTheBackgroundSaySoAndStillCoolDown)
{
    const QString reason = QStringLiteral("AI 服务暂时不可用，请稍后重试");
    // No minutes and an empty export put the page on its ready card, the state in which the
    // generate button used below is shown.
    rig.fake->on(&ApiPort::hasNote).reply(false);
    rig.fake->on(&ApiPort::exportNote).reply(QString());
    rig.emitState(postMeetingEvent(kEditA, MeetingStateStatus::ended));
    rig.settleLoad();
    ASSERT_EQ(rig.state().body(), PostMeetingBody::readyCard);
    // The request is taken; the minutes are made in the background.
    rig.fake->on(&ApiPort::isNoteGenerating).reply(true);
    click(rig.key(QStringLiteral("postmeeting-generate-empty")));
    // The cooldown begins after the request and its reload, so its start tells that both have
    // ended.
    ASSERT_TRUE(runUntil([&] { return rig.state().regenerateCooldownUntil().has_value(); }));
    ASSERT_TRUE(rig.fake->settle());
    EXPECT_TRUE(rig.state().generating());
    // Accepting the request is neither a success nor a failure yet, so nothing is announced while
    // the core is still working.
    EXPECT_EQ(snackBar(), QString());

    rig.fake->on(&ApiPort::isNoteGenerating).reply(false);
    // The event carries the reason; this is how a failure reaches the page when the request itself
    // had succeeded long before.
    rig.emitState(postMeetingEvent(kEditA, MeetingStateStatus::ended, reason));
    rig.settleLoad();
    EXPECT_EQ(snackBar(), QStringLiteral("纪要生成失败：") + reason);
    EXPECT_FALSE(rig.state().generating());
    EXPECT_EQ(rig.state().body(), PostMeetingBody::readyCard);
    EXPECT_TRUE(rig.state().isRegenerateCoolingDown()) << "the failure keeps the cool-down";
    EXPECT_FALSE(rig.key(QStringLiteral("postmeeting-generate-empty"))->isEnabled());
    // Generating has ended by now, so the cooldown is what keeps the button off, and moving the
    // clock is enough to free it.
    rig.clock->advance(kRegenerateCooldownMs);
    drainEvents();
    EXPECT_TRUE(rig.key(QStringLiteral("postmeeting-generate-empty"))->isEnabled());

    // Minutes made without a failure end without a word.
    kit::SnackBarMessenger::of(rig.window.get())->hideCurrent();
    // A fresh generating and ended pair without a reason: the earlier failure must not be
    // announced again.
    rig.emitState(postMeetingEvent(kEditA, MeetingStateStatus::generating));
    rig.emitState(postMeetingEvent(kEditA, MeetingStateStatus::ended));
    rig.settleLoad();
    EXPECT_EQ(snackBar(), QString());
}

TEST_F(EditorTest, TheReQueryKeepsGeneratingWhenTheCoreStillGenerates)
{
    LogCapture logs;
    // Replies are used in order: the reload takes the first and the question asked after it takes
    // the second, so the order of these lines decides which step gets which answer.
    rig.fake->on(&ApiPort::isNoteGenerating).replyOnce(true); // the reload's own step
    rig.fake->on(&ApiPort::isNoteGenerating).replyOnce(true); // the re-query
    test::awaitTask(rig.state().onRegenerate());
    EXPECT_TRUE(rig.state().generating());

    // Clears the way for the second round. This reload asks the core too, so the replies below are
    // queued after it has settled; queued before, they would be used up here.
    rig.clock->advance(kRegenerateCooldownMs);
    rig.emitState(postMeetingEvent(kEditA, MeetingStateStatus::ended));
    rig.settleLoad();
    rig.fake->on(&ApiPort::isNoteGenerating).replyOnce(false);
    rig.fake->on(&ApiPort::isNoteGenerating).failOnce(postMeetingApiError());
    test::awaitTask(rig.state().onRegenerate());
    EXPECT_FALSE(rig.state().generating()) << "a failed re-query counts as not generating";
    EXPECT_TRUE(logs.messages().contains(QStringLiteral("isNoteGenerating re-query failed")));
}

TEST_F(EditorTest, TheCooldownInVirtualTime)
{
    // The ready card is used because its button shows directly whether a generation may start.
    rig.fake->on(&ApiPort::hasNote).reply(false);
    rig.fake->on(&ApiPort::exportNote).reply(QString());
    rig.emitState(postMeetingEvent(kEditA, MeetingStateStatus::ended));
    rig.settleLoad();
    ASSERT_EQ(rig.state().body(), PostMeetingBody::readyCard);
    auto* card = rig.key<GenerateMinutesButton>(QStringLiteral("postmeeting-generate-empty"));
    ASSERT_TRUE(card->isEnabled());
    rig.fake->on(&ApiPort::regenerateNote).failOnce(postMeetingApiError());
    click(card);
    // The click returns before the failed request has been handled, so the test waits for the
    // cooldown to be set.
    ASSERT_TRUE(runUntil([&] { return rig.state().regenerateCooldownUntil().has_value(); }));
    ASSERT_TRUE(rig.fake->settle());
    EXPECT_FALSE(card->isEnabled()) << "an attempt failing at once still cools down";
    // Time moves by the rig's clock: 20,000 and 9,999 ms give 29,999, one short of the end, and
    // the last millisecond makes 30,000.
    rig.clock->advance(20'000);
    click(card);
    drainEvents();
    EXPECT_EQ(rig.fake->on(&ApiPort::regenerateNote).callCount(), 1u) << "refused at 20 s";
    rig.clock->advance(9'999);
    drainEvents();
    EXPECT_FALSE(card->isEnabled()) << "29.999 s";
    rig.clock->advance(1);
    drainEvents();
    EXPECT_TRUE(card->isEnabled()) << "30 s";
    // The end is cleared and not just passed, so code that asks for a value sees no cooldown.
    EXPECT_FALSE(rig.state().regenerateCooldownUntil());
}

TEST_F(EditorTest, AMeetingChangeEndsTheCooldown)
{
    // The fake's ordinary answer is a success, so this leaves a cooldown running on A.
    test::awaitTask(rig.state().onRegenerate());
    ASSERT_TRUE(rig.state().isRegenerateCoolingDown());
    rig.goTo(kEditB);
    EXPECT_FALSE(rig.state().regenerateCooldownUntil());
    // The timer has to stop together with the value, or it would fire later on behalf of a meeting
    // that is no longer shown.
    EXPECT_FALSE(rig.state().cooldownTimerRunning());
    EXPECT_TRUE(rig.state().generateEnabled());
}

TEST_F(EditorTest, ARegenerationOfOneMeetingReturningOnAnotherChangesNothing)
{
    // Holds this one request, so A's answer is still open when the page shows B.
    rig.fake->on(&ApiPort::regenerateNote).holdOnce();
    auto running = watch(rig.state().onRegenerate());
    rig.goTo(kEditB);
    rig.fake->on(&ApiPort::regenerateNote).releaseError(0, postMeetingApiError());
    ASSERT_TRUE(runUntil([&] { return running->done; }));
    EXPECT_FALSE(rig.state().errorText());
    EXPECT_FALSE(rig.state().regenerateCooldownUntil());
    // One fetch for opening A and one for opening B; a third would be the reload that follows a
    // regeneration.
    EXPECT_EQ(rig.calls(QStringLiteral("exportNote")), 2u) << "no reload for A on B's page";
}

// Inline code in the minutes, in the view and in the preview, stands on the theme's code background,
// not on the accent colour behind the white text of buttons.
TEST(PostMeetingMinutes, InlineCodeTakesTheThemesCodeBackground)
{
    PostMeetingRig rig;
    // Set before the page opens, so that the first load already brings the inline code. That is
    // why this test has a rig of its own.
    rig.fake->on(&ApiPort::exportNote).reply(QStringLiteral("# 纪要\n\n运行 `deploy.sh` 完成发布"));
    rig.open(kEditA);
    const kit::AppTheme& theme = kit::appThemeOf(rig.window.get());
    // Finds the run of text that holds the code and returns its background. It returns a value, so
    // it can't use ASSERT; it records a failure and gives an invalid colour instead.
    const auto codeBackground = [&](const QString& key) {
        auto* view = rig.key<kit::MarkdownView>(key);
        if (view == nullptr) {
            ADD_FAILURE() << "no " << key.toStdString();
            return QColor();
        }
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            // A fragment is a stretch of text with one character format, so the code's background
            // is read from its own fragment and not from the paragraph around it.
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().text().contains(QStringLiteral("deploy.sh"))) {
                    return it.fragment().charFormat().background().color();
                }
            }
        }
        ADD_FAILURE() << "no code in " << key.toStdString();
        return QColor();
    };
    EXPECT_EQ(codeBackground(QStringLiteral("postmeeting-markdown")), theme.scheme.surfaceContainerHighest);
    click(rig.key(QStringLiteral("postmeeting-edit")));
    drainEvents();
    EXPECT_EQ(codeBackground(QStringLiteral("postmeeting-preview-markdown")),
              theme.scheme.surfaceContainerHighest);
    // If a theme gave both colours the same value, the checks above could not tell the right one
    // from the wrong one.
    EXPECT_NE(theme.scheme.surfaceContainerHighest, theme.scheme.primary);
}

// Below the side-by-side width the editor shows the field or the preview under two tabs: the shown
// side takes the whole width, and "编辑" always opens on the field, shown and focused, whichever tab
// the last edit ended on.
TEST(PostMeetingMinutes, TheNarrowEditorShowsOneSideAtATimeAndEditOpensOnTheField)
{
    // Narrow enough that the editor leaves its side-by-side layout, which is asserted again once
    // it is open.
    PostMeetingRig rig(1024, 600);
    rig.open(kEditA);
    auto* editor = rig.page->findChild<NoteEditor*>();
    ASSERT_NE(editor, nullptr);
    const kit::AppTheme& theme = kit::appThemeOf(rig.window.get());
    auto* editButton = rig.key<QPushButton>(QStringLiteral("postmeeting-edit"));
    // Icons have no comparison of their own, so both are drawn at 16 pixels and the images are
    // compared, which covers the colour as well.
    EXPECT_EQ(editButton->icon().pixmap(16, 16).toImage(),
              kit::appIcon(kit::AppIcon::edit, theme.scheme.primary, 16).pixmap(16, 16).toImage())
        << "the edit button carries the edit icon";

    // Looks at the decorated boxes around the field and not at the field, since a box could stay
    // behind as an empty frame when its content is hidden.
    const auto visibleBoxes = [&] {
        QList<QWidget*> shown;
        for (auto* box : editor->findChildren<kit::DecoratedField*>()) {
            if (box->isVisible()) {
                shown << box;
            }
        }
        return shown;
    };
    // Two rounds on one page, one left by Cancel and one by Done, so the second round opens an
    // editor that has been used and closed before.
    for (const char* leave : {"postmeeting-edit-cancel", "postmeeting-edit-done"}) {
        SCOPED_TRACE(leave);
        click(editButton);
        drainEvents();
        ASSERT_TRUE(editor->editMode());
        ASSERT_FALSE(editor->sideBySide());
        auto* field = rig.key<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->isVisible());
        QWidget* focused = QApplication::focusWidget();
        // The key below is sent to the focused widget, not to the field by name, so the typed
        // letter shows where a user's typing would land.
        ASSERT_EQ(focused, field) << "the field is focused";
        pressKey(focused, Qt::Key_X, QStringLiteral("x"));
        drainEvents();
        EXPECT_TRUE(field->toPlainText().endsWith(QStringLiteral("x"))) << "typing lands in the field";

        click(rig.key(QStringLiteral("postmeeting-editor-tab-preview")));
        drainEvents();
        QWidget* preview = rig.key(QStringLiteral("postmeeting-preview"));
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_TRUE(visibleBoxes().isEmpty()) << "no empty field box beside the preview";
        // At an editor width of 900 the preview must be at least 850 wide; sharing the space with
        // a hidden field would leave it far below that.
        EXPECT_GE(preview->width(), editor->width() - 2 * 24 - 2) << "the preview takes the width";
        EXPECT_EQ(QApplication::focusWidget(), rig.key(QStringLiteral("postmeeting-editor-tab-preview")))
            << "the focus stays on the tab pressed, not wherever the hidden field passed it on";
        expectScreenSaved(rig.window.get(), QStringLiteral("postmeeting-preview-1024x600"));

        // The 编辑 tab, by Enter: the focus is in the field again, typing lands there.
        QWidget* editTab = rig.key(QStringLiteral("postmeeting-editor-tab-edit"));
        editTab->setFocus(Qt::TabFocusReason);
        // Uses the keyboard where the other tab was clicked, as a button pressed by key could
        // otherwise keep the focus.
        pressKey(editTab, Qt::Key_Return, QStringLiteral("\r"));
        drainEvents();
        ASSERT_TRUE(field->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), field) << "the 编辑 tab puts the focus in the field";
        pressKey(QApplication::focusWidget(), Qt::Key_Y, QStringLiteral("y"));
        drainEvents();
        // The y follows the x typed before the switch, so neither the text nor the cursor's place
        // was lost while the field was hidden.
        EXPECT_TRUE(field->toPlainText().endsWith(QStringLiteral("xy"))) << "typing lands in the field";

        click(rig.key(QString::fromUtf8(leave)));
        // Done has to wait for its save before edit mode ends; after Cancel there is no save to
        // wait for.
        rig.settleLoad();
        ASSERT_FALSE(editor->editMode());
    }
    click(editButton);
    drainEvents();
    auto* field = rig.key<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
    EXPECT_TRUE(field->isVisible());
    // Exactly one box: the field's own is back and no second one has been left by the rounds
    // before.
    EXPECT_EQ(visibleBoxes().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(rig.key(QStringLiteral("postmeeting-editor-tab-edit"))->property("checked").toBool());
}

TEST(PostMeetingLeave, LeavingWithUnsavedMinutesAsksFirstAndTheAnswerDecides)
{
    enum class Answer { none, cancel, discard, save };
    const QString home = QStringLiteral("/home");
    const QString other = QStringLiteral("/postmeeting/m-b");
    const struct {
        const char* name;
        QString target;
        bool dirty;
        Answer answer;
        // Whether the router ends on the target; otherwise it must still be on meeting A.
        bool leaves;
        bool saved;
    } cases[] = {
        {"clean: the sidebar goes at once", home, false, Answer::none, true, false},
        {"another meeting, cancel stays", other, true, Answer::cancel, false, false},
        {"the sidebar, cancel stays", home, true, Answer::cancel, false, false},
        {"the sidebar, discard goes", home, true, Answer::discard, true, false},
        {"another meeting, save then go", other, true, Answer::save, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, because the page lives in a router here and some cases end with
        // it gone.
        PostMeetingRig rig;
        platform::RouterConfig config;
        config.routes = {
            {.path = QStringLiteral("/postmeeting/:meetingId"),
             .build = [&rig](const platform::RouteMatch& match) -> QWidget* {
                 // The rig is told about the page the router builds, as its lookups and its state
                 // go through that pointer. Going to meeting B can build another page and move it.
                 rig.page = new PostMeetingPage(*match.pathParameter(QStringLiteral("meetingId")));
                 return rig.page;
             },
             .pageKey = QStringLiteral("postmeeting")},
            {.path = home, .build = [](const platform::RouteMatch&) -> QWidget* { return new QWidget; }},
        };
        config.initialLocation = QStringLiteral("/postmeeting/m-a");
        platform::Router router(std::move(config));
        rig.window->layout()->addWidget(router.view());
        drainEvents();
        rig.settleLoad();
        // Follows the first page and turns null when it is deleted, so it can be asked about after
        // the navigation.
        const QPointer<PostMeetingPage> page = rig.page;
        if (c.dirty) {
            click(rig.key(QStringLiteral("postmeeting-edit")));
            drainEvents();
            auto* field = rig.key<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
            ASSERT_NE(field, nullptr);
            field->setFocus();
            field->moveCursor(QTextCursor::End);
            field->insertPlainText(QStringLiteral("\n未保存的一行"));
            drainEvents();
        }

        router.go(c.target);
        drainEvents();
        // Looks for a visible label, because a closed dialog may stay in the widget tree for a
        // while before it is deleted.
        const auto asking = [&] {
            for (QLabel* label : rig.window->findChildren<QLabel*>()) {
                if (label->isVisible() &&
                    label->text() == QStringLiteral("当前纪要已修改但未保存，离开 前是否先保存？")) {
                    return true;
                }
            }
            return false;
        };
        ASSERT_EQ(asking(), c.answer != Answer::none) << "the dialog asks with the action 离开";
        if (c.answer != Answer::none) {
            EXPECT_EQ(router.location(), QStringLiteral("/postmeeting/m-a"))
                << "nothing moves before the answer";
            // One picture is enough, since the dialog looks the same for the other targets and
            // answers.
            if (c.answer == Answer::cancel && c.target == home) {
                expectScreenSaved(rig.window.get(), QStringLiteral("postmeeting-leave-guard"));
            }
            const QString key = c.answer == Answer::cancel    ? QStringLiteral("postmeeting-dirty-cancel")
                                : c.answer == Answer::discard ? QStringLiteral("postmeeting-dirty-discard")
                                                              : QStringLiteral("postmeeting-dirty-save");
            click(rig.key(key));
        }
        const QString expected = c.leaves ? c.target : QStringLiteral("/postmeeting/m-a");
        // After Cancel the location is right from the start, so the closing of the dialog is what
        // this waits for; in the leaving cases it is the move as well.
        ASSERT_TRUE(runUntil([&] { return router.location() == expected && !asking(); }));
        drainEvents();
        EXPECT_EQ(rig.calls(QStringLiteral("saveNote")), c.saved ? 1u : 0u);
        if (c.saved) {
            // The text stored on the way out is the full field, with the loaded minutes and the
            // typed line, and not the last saved version.
            EXPECT_EQ(std::get<1>(rig.fake->on(&ApiPort::saveNote).lastCall()),
                      kEditLoaded + QStringLiteral("\n未保存的一行"));
        }
        if (!c.leaves) {
            // Staying means the same page object: a rebuilt page at the same address would have
            // lost the typing.
            ASSERT_TRUE(page);
            auto* field = rig.key<QPlainTextEdit>(QStringLiteral("postmeeting-content"));
            ASSERT_NE(field, nullptr);
            EXPECT_TRUE(field->isVisible());
            EXPECT_EQ(field->toPlainText(), kEditLoaded + QStringLiteral("\n未保存的一行"))
                << "the typing stays";
        } else if (c.target == home) {
            // The old page may be deleted already or still be waiting for it as a retired page;
            // both count as having left.
            EXPECT_TRUE(page.isNull() || platform::isRetiredPage(page));
        }
        // Taken down while the rig and its providers still exist, since the pages it built were
        // using them; the rig's pointer is cleared next so that it does not refer to one of those
        // pages.
        router.dispose();
        rig.page = nullptr;
        drainEvents();
    }
}

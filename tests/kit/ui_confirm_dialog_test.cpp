// The confirmation dialog: the answers of its buttons and of dismissal, its layout order, keyboard
// handling, and the cases without a window.
#include "kit/confirm_dialog.h"
#include "kit/modal_overlay.h"
#include "platform/async/detach.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::kit;
using namespace norvale::kit;
using norvale::test::findByKey;

namespace {

// Opens confirmation dialogs and checks which answer comes back: true for confirming, false for
// refusing, none for dismissing. `ask` starts the dialog as a detached task and returns a shared
// Outcome, which `collect` fills in once the dialog has answered, so a test works the widgets
// first and reads the result afterwards. An empty answer is a valid result, which is why `done` is
// kept apart from it. Buttons are found by the keys from `withKeys`, or by the app-dialog defaults
// when a test sets none.
struct Outcome {
    bool done = false;
    std::optional<bool> answer;
};

// Both parameters are taken by value, so they live in the coroutine frame across the wait, after
// `ask` has returned. The answer is stored before `done` is set, so whoever sees `done` can read
// the answer.
QCoro::Task<> collect(QCoro::Task<std::optional<bool>> task, std::shared_ptr<Outcome> outcome)
{
    outcome->answer = co_await std::move(task);
    outcome->done = true;
}

// Callers look for the overlay straight after this returns, without running the event loop, so the
// dialog has to be up by the time the task first suspends.
std::shared_ptr<Outcome> ask(QWidget* context, ConfirmDialogOptions options = {})
{
    auto outcome = std::make_shared<Outcome>();
    platform::detach(
        QStringLiteral("test"),
        collect(showConfirmDialog(context, QStringLiteral("删除"), QStringLiteral("删除后无法恢复。"),
                                  QStringLiteral("删除会议"), std::move(options)),
                outcome));
    return outcome;
}

ConfirmDialogOptions withKeys(bool third)
{
    ConfirmDialogOptions options;
    options.cancelKey = QStringLiteral("t-cancel");
    options.confirmKey = QStringLiteral("t-confirm");
    // Key and label are set together. Without them the dialog is expected to have no third button
    // at all.
    if (third) {
        options.thirdKey = QStringLiteral("t-third");
        options.thirdLabel = QStringLiteral("仍要退出");
    }
    return options;
}

// Gives null when no overlay is left under the window, which the tests use to see that a closed
// dialog has been deleted.
ModalOverlay* overlayOf(QWidget* window)
{
    return window->findChild<ModalOverlay*>(QStringLiteral("app-modal-overlay"));
}

} // namespace

TEST(UiConfirmDialog, EveryWayOutGivesItsAnswer)
{
    enum class Action { confirm, cancel, third, escape, tapOutside };
    struct Case {
        const char* what;
        bool third;
        Action action;
        std::optional<bool> answer;
    };
    // A third button changes what cancel means. With two buttons cancel answers false; with three,
    // the third button answers false and cancel answers none, just as Escape does.
    const Case cases[] = {
        {"confirm", false, Action::confirm, true},
        {"cancel without third", false, Action::cancel, false},
        {"escape", false, Action::escape, std::nullopt},
        {"tap beside the dialog", false, Action::tapOutside, std::nullopt},
        {"confirm with third", true, Action::confirm, true},
        {"third", true, Action::third, false},
        {"cancel with third", true, Action::cancel, std::nullopt},
        {"escape with third", true, Action::escape, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new window for each case, so that no overlay or focus is left over from the one
        // before.
        auto window = test::themedWindow();
        auto outcome = ask(window.get(), withKeys(c.third));
        ModalOverlay* overlay = overlayOf(window.get());
        ASSERT_NE(overlay, nullptr) << c.what;
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(findByKey(window.get(), QStringLiteral("t-third")) != nullptr, c.third) << c.what;
        // Checked before the action, so that `done` afterwards can be put down to the action
        // alone.
        EXPECT_FALSE(outcome->done);

        switch (c.action) {
        case Action::confirm:
            findByKey<QPushButton>(window.get(), QStringLiteral("t-confirm"))->click();
            break;
        case Action::cancel:
            findByKey<QPushButton>(window.get(), QStringLiteral("t-cancel"))->click();
            break;
        case Action::third:
            findByKey<QPushButton>(window.get(), QStringLiteral("t-third"))->click();
            break;
        case Action::escape:
            // The key goes to the focused widget, or to the overlay when nothing has the focus, so
            // the Escape cases do not depend on where the focus starts.
            test::pressKey(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : overlay,
                           Qt::Key_Escape);
            break;
        case Action::tapOutside:
            // Close to the overlay's top left corner, well away from the card in the middle.
            test::click(overlay, QPoint(5, 5));
            break;
        }
        // Read before any events are drained: the answer has to arrive within the click or key
        // press itself.
        EXPECT_TRUE(outcome->done) << c.what;
        EXPECT_EQ(outcome->answer, c.answer) << c.what;
        EXPECT_FALSE(overlay->isVisible()) << c.what;
        // Closing hides the overlay at once, but its deletion waits for the event loop. The lookup
        // below would still find it without this.
        test::drainEvents();
        EXPECT_EQ(overlayOf(window.get()), nullptr) << c.what;
    }
}

TEST(UiConfirmDialog, TapOnTheDialogItselfKeepsItOpen)
{
    auto window = test::themedWindow();
    auto outcome = ask(window.get());
    ModalOverlay* overlay = overlayOf(window.get());
    // The card's geometry is relative to the overlay. With the card at (300, 200), the point is
    // (310, 210) in the overlay, the same spot as (10, 10) in the card, which is clicked next.
    const QPoint insideCard = overlay->card()->geometry().topLeft() + QPoint(10, 10);
    test::click(overlay, insideCard);
    test::click(overlay->card(), QPoint(10, 10));
    EXPECT_FALSE(outcome->done);
    EXPECT_TRUE(overlay->isVisible());
    // `ask` was given no options here, so the cancel button carries its default key.
    findByKey<QPushButton>(window.get(), QStringLiteral("app-dialog-cancel"))->click();
    EXPECT_TRUE(outcome->done);
}

TEST(UiConfirmDialog, ButtonsStandInOrderWithDefaultsAndTheDestructiveLook)
{
    auto window = test::themedWindow();
    ConfirmDialogOptions options = withKeys(true);
    options.destructive = true;
    // Created without a parent and handed over through the options. Finding it under the window
    // later shows that the dialog has taken it in.
    options.extra = new QLabel(QStringLiteral("附加说明"));
    options.extra->setObjectName(QStringLiteral("t-extra"));
    auto outcome = ask(window.get(), std::move(options));

    auto* cancel = findByKey<QPushButton>(window.get(), QStringLiteral("t-cancel"));
    auto* third = findByKey<QPushButton>(window.get(), QStringLiteral("t-third"));
    auto* confirm = findByKey<QPushButton>(window.get(), QStringLiteral("t-confirm"));
    ASSERT_TRUE(cancel && third && confirm);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    EXPECT_EQ(confirm->text(), QStringLiteral("删除"));
    // x is relative to a button's parent, so these comparisons count on the three buttons sharing
    // one.
    EXPECT_LT(cancel->geometry().x(), third->geometry().x());
    EXPECT_LT(third->geometry().x(), confirm->geometry().x());
    // An unset property reads as false, so the check fails if the destructive mark is missing or
    // goes by another name.
    EXPECT_TRUE(confirm->property("appButtonDestructive").toBool());
    EXPECT_NE(findByKey(window.get(), QStringLiteral("t-extra")), nullptr);

    auto* title = findByKey<QLabel>(window.get(), QStringLiteral("app-dialog-title"));
    auto* content = findByKey<QLabel>(window.get(), QStringLiteral("app-dialog-content"));
    EXPECT_EQ(title->text(), QStringLiteral("删除会议"));
    // With plain text, markup in a title or message is shown as typed. A QLabel left at its
    // default would guess the format from the content.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    EXPECT_LE(overlayOf(window.get())->card()->width(), 560);
    // Answers the dialog so that the waiting task ends before the window is destroyed.
    confirm->click();
}

TEST(UiConfirmDialog, EnterTakesTheMainActionUnlessItDestroysAndAlwaysPressesAFocusedButton)
{
    enum class Before { nothing, clickCard, tabToCancel, tabToConfirm };
    struct Case {
        const char* what;
        bool destructive;
        Before before;
        // Left empty where the case makes no claim about the first focus; the check is then
        // skipped.
        QString focusStartsOn;
        std::optional<bool> answer;
    };
    // The same key gives opposite answers by kind: with nothing done first, Enter answers true for
    // a question and false for a deletion. A button reached by Tab wins over that default, so a
    // deletion can still be confirmed from the keyboard.
    const std::vector<Case> cases{
        {"a question: Enter confirms", false, Before::nothing, QString(), true},
        {"a question: Enter on its card confirms", false, Before::clickCard, QString(), true},
        {"a question: Enter on cancel cancels", false, Before::tabToCancel, QString(), false},
        {"a deletion: the focus starts on cancel, Enter cancels", true, Before::nothing,
         QStringLiteral("t-cancel"), false},
        {"a deletion: Enter on its card cancels", true, Before::clickCard, QStringLiteral("t-cancel"), false},
        {"a deletion: Enter on the confirm button reached by Tab deletes", true, Before::tabToConfirm,
         QStringLiteral("t-cancel"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = test::themedWindow();
        ConfirmDialogOptions options = withKeys(false);
        options.destructive = c.destructive;
        auto outcome = ask(window.get(), std::move(options));
        ModalOverlay* overlay = overlayOf(window.get());
        ASSERT_NE(overlay, nullptr);
        if (!c.focusStartsOn.isEmpty()) {
            EXPECT_EQ(QApplication::focusWidget(), findByKey(window.get(), c.focusStartsOn));
        }
        switch (c.before) {
        case Before::nothing:
            break;
        case Before::clickCard:
            // A click on bare card surface must not change what Enter does, so these cases expect
            // the same answers as those without the click.
            test::click(overlay->card(), QPoint(10, 10));
            break;
        case Before::tabToCancel:
        case Before::tabToConfirm: {
            const QString target =
                c.before == Before::tabToCancel ? QStringLiteral("t-cancel") : QStringLiteral("t-confirm");
            // Tabs until the target has the focus, four times at most. The limit keeps a target
            // that cannot be reached from looping for ever, and the assertion below then reports
            // it.
            for (int i = 0; i < 4 && QApplication::focusWidget() != findByKey(window.get(), target); ++i) {
                test::pressKey(QApplication::focusWidget(), Qt::Key_Tab);
            }
            ASSERT_EQ(QApplication::focusWidget(), findByKey(window.get(), target));
        } break;
        }
        test::pressKey(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : overlay,
                       Qt::Key_Return);
        EXPECT_TRUE(outcome->done);
        EXPECT_EQ(outcome->answer, c.answer);
        test::drainEvents();
    }
}

TEST(UiConfirmDialog, TabStaysInsideAndWindowShortcutsWait)
{
    auto window = test::themedWindow();
    auto* field = new QLineEdit(window.get());
    field->show();
    // Gives the window a focus holder before the dialog opens, so that the end of the test can
    // check that the focus returns to it.
    field->setFocus();
    int shortcutHits = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutHits; });

    auto outcome = ask(window.get(), withKeys(false));
    ModalOverlay* overlay = overlayOf(window.get());
    // Six Tabs are more than the dialog's two buttons, so the focus has to wrap round inside the
    // overlay instead of moving on to the field behind it.
    for (int i = 0; i < 6; ++i) {
        test::pressKey(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(overlay->isAncestorOf(QApplication::focusWidget()));
    }
    // Qt offers a key to the focused widget in this form before it fires a shortcut, and accepting
    // it holds the shortcut back. The event starts out ignored, so finding it accepted means that
    // a widget inside the dialog, or a parent of one, claimed the key.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &override);
    EXPECT_TRUE(override.isAccepted());

    findByKey<QPushButton>(window.get(), QStringLiteral("t-cancel"))->click();
    EXPECT_EQ(outcome->answer, std::optional<bool>(false));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(UiConfirmDialog, ClosingTheWindowAnswersNoneLater)
{
    auto window = test::themedWindow();
    auto outcome = ask(window.get());
    // Destroys the window with the dialog still open. The task must not finish within this call,
    // or the code waiting for the answer would run while the widgets are being torn down; it
    // finishes when events are next drained.
    window.reset();
    EXPECT_FALSE(outcome->done);
    test::drainEvents();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->answer, std::nullopt);
}

TEST(UiConfirmDialog, WithoutAContextNothingIsShownAndTheAnswerIsNone)
{
    test::LogCapture log;
    ConfirmDialogOptions options;
    options.extra = new QLabel();
    // With no context there is nothing to wait for, so the result is checked at once, without
    // draining events.
    auto outcome = ask(nullptr, std::move(options));
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->answer, std::nullopt);
    // The whole list is compared: exactly one warning, and it carries the title, so the log tells
    // which dialog was dropped.
    EXPECT_EQ(log.lines({.level = core::QsLogLevel::warn}),
              QStringList{QStringLiteral("app_dialog: confirm dialog dropped: no context, title=删除会议")});
}

TEST(UiConfirmDialog, LongContentScrollsInsideASmallWindow)
{
    auto window = test::themedWindow(600, 300);
    QString content;
    // The sentence has 8 characters, so the content runs to 640, far more than a window 300 pixels
    // high can show at once.
    for (int i = 0; i < 80; ++i) {
        content += QStringLiteral("很长的说明文字。");
    }
    auto outcome = std::make_shared<Outcome>();
    platform::detach(QStringLiteral("test"), collect(showConfirmDialog(window.get(), QStringLiteral("好"),
                                                                       content, QStringLiteral("标题")),
                                                     outcome));
    QWidget* card = overlayOf(window.get())->card();
    // This window has no title bar widget, so the overlay starts at its top and the card's
    // position can be held against the window's height of 300.
    EXPECT_LE(card->geometry().bottom(), 300);
    EXPECT_GE(card->geometry().top(), 0);
    // 552 is below the 560 that limits the card in a wider window, so here the window's width
    // decides and 48 pixels stay free beside the card.
    EXPECT_LE(card->width(), 600 - 48);
    auto* confirm = findByKey<QPushButton>(window.get(), QStringLiteral("app-dialog-confirm"));
    EXPECT_TRUE(confirm->isVisible());
    confirm->click();
    EXPECT_EQ(outcome->answer, std::optional<bool>(true));
}

TEST(UiConfirmDialog, AScreenReaderReadsAModalDialogNamedByItsTitle)
{
    auto window = test::themedWindow();
    auto outcome = ask(window.get(), withKeys(false));
    ModalOverlay* overlay = overlayOf(window.get());
    ASSERT_NE(overlay, nullptr);
    // Asks about the overlay, not the card: the overlay is the widget that has to present itself
    // as the dialog, with the title as its name.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(overlay);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Dialog);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("删除会议"));
    EXPECT_TRUE(face->state().modal);

    findByKey<QPushButton>(window.get(), QStringLiteral("t-cancel"))->click();
    EXPECT_EQ(outcome->answer, std::optional<bool>(false));
}

// A dialog asked for from a row with a style sheet of its own (a meetings-page tile) is drawn on
// the dialog's own surface: no band of another colour behind its text.
TEST(UiConfirmDialog, ItsTextLiesOnTheCardsSurfaceWhenAskedFromAStyledRow)
{
    auto window = test::themedWindow(800, 600);
    auto* row = new QPushButton(window.get());
    row->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 8px; background: transparent; }"));
    row->setGeometry(0, 0, 800, 60);
    row->show();
    // The row itself is the context, not the window. Its style sheet would also apply to widgets
    // placed beneath it, and that must not show in the dialog.
    auto outcome = ask(row);
    test::drainEvents();
    auto* text = findByKey<QLabel>(window.get(), QStringLiteral("app-dialog-content"));
    auto* card = findByKey(window.get(), QStringLiteral("app-dialog"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(card, nullptr);
    // Past the end of the line of text, inside the label: what is drawn there is the card's surface.
    const QImage shot = window->grab().toImage();
    // The image is in device pixels while widget positions are logical, hence the factor below: at
    // a ratio of 2, the point (100, 50) is pixel (200, 100).
    const qreal ratio = shot.devicePixelRatio();
    const QPoint topLeft = text->mapTo(window.get(), QPoint(0, 0));
    // Three pixels in from the label's right edge at half its height, where the short message
    // leaves the background bare.
    const QPoint inLabel = (topLeft + QPoint(text->width() - 3, text->height() / 2)) * ratio;
    // Halfway across the card and 8 pixels below its top edge, to sample the card's own colour.
    const QPoint inCard = card->mapTo(window.get(), QPoint(card->width() / 2, 8)) * ratio;
    EXPECT_EQ(shot.pixelColor(inLabel), shot.pixelColor(inCard))
        << "the text lies on " << shot.pixelColor(inLabel).name().toStdString() << ", the card is "
        << shot.pixelColor(inCard).name().toStdString();
    test::click(findByKey(window.get(), QStringLiteral("app-dialog-cancel")));
    EXPECT_TRUE(test::runUntil([&] { return outcome->done; }));
}

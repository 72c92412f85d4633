// The code-point limiter: emoji count once and are never cut in half, typed and pasted text alike,
// in single-line and multi-line editors.
#include "kit/widgets/code_point_limit_formatter.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <vector>

using namespace norvale::kit;
using namespace norvale::test;
using namespace norvale::kit;

namespace {

// One code point but two UTF-16 units, so it counts as 1 for the limit and as 2 in a QString's
// size and in cursor positions.
const QString kEmoji = QString::fromUtf8("😀");

} // namespace

TEST(UiCodePointLimit, TextIsCutToItsFirstCodePoints)
{
    struct Case {
        const char* what;
        QString text;
        QString result;
    };
    // In the mixed case 49 characters and one emoji make 50 code points in 51 units, and the
    // second emoji goes as a whole. A high surrogate without its partner counts as one: 49 letters
    // and the surrogate fill the limit, so the "b" is dropped.
    const std::vector<Case> cases = {
        {"51 letters", QStringLiteral("a").repeated(51), QStringLiteral("a").repeated(50)},
        {"50 letters", QStringLiteral("a").repeated(50), QStringLiteral("a").repeated(50)},
        {"50 emoji pass", kEmoji.repeated(50), kEmoji.repeated(50)},
        {"51 emoji", kEmoji.repeated(51), kEmoji.repeated(50)},
        {"emoji across the limit", QStringLiteral("会").repeated(49) + kEmoji + kEmoji,
         QStringLiteral("会").repeated(49) + kEmoji},
        {"lone surrogate counts as one",
         QStringLiteral("a").repeated(49) + QChar(0xD83D) + QStringLiteral("b"),
         QStringLiteral("a").repeated(49) + QChar(0xD83D)},
        {"empty", QString(), QString()},
    };
    const CodePointLimitFormatter limit(50);
    for (const auto& c : cases) {
        EXPECT_EQ(limit.format(c.text), c.result) << c.what;
    }
}

TEST(UiCodePointLimit, HoldsForTypingAndPastingIntoALineEdit)
{
    QLineEdit edit;
    auto* limit = new CodePointLimitFormatter(50, &edit);
    limit->attach(&edit);

    edit.insert(QStringLiteral("标").repeated(51)); // a paste arrives as one insertion
    EXPECT_EQ(edit.text(), QStringLiteral("标").repeated(50));
    // The cursor ends behind the text that was kept, not at the position the full paste would have
    // reached.
    EXPECT_EQ(edit.cursorPosition(), 50);

    edit.clear();
    edit.insert(kEmoji.repeated(49));
    // One place is left for two emoji: the first goes in, the second is dropped whole. The cursor
    // is then at 100, since 50 emoji take two units each.
    edit.insert(kEmoji + kEmoji);
    EXPECT_EQ(edit.text(), kEmoji.repeated(50));
    EXPECT_EQ(edit.cursorPosition(), 100);

    // The limit can change while attached; the next insertion is already cut to three.
    limit->setMaxCodePoints(3);
    edit.clear();
    edit.insert(QStringLiteral("abcdef"));
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
}

TEST(UiCodePointLimit, HoldsForAMultiLineEditor)
{
    QPlainTextEdit edit;
    CodePointLimitFormatter limit(5);
    limit.attach(&edit);
    // The line break counts too: a, b, the break, c and d make five, so the emoji and "ef" are
    // cut.
    edit.insertPlainText(QStringLiteral("ab\ncd") + kEmoji + QStringLiteral("ef"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab\ncd"));
    edit.clear();
    // Four letters and one emoji fill the limit of five. The text is then 6 units long, and the
    // cursor must be at 6, not at 5.
    edit.insertPlainText(QStringLiteral("abcd") + kEmoji + kEmoji);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcd") + kEmoji);
    EXPECT_EQ(edit.textCursor().position(), edit.toPlainText().size());
}

namespace {

// Takes the platform's first binding for the action and sends press and release straight to
// `target`, so the widget handles the key without needing the focus.
void sendShortcut(QWidget* target, QKeySequence::StandardKey key)
{
    const QKeyCombination combination = QKeySequence(key)[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(target, &release);
}

} // namespace

// A paste that was cut short is one step of the undo history: undo brings back the text from before
// the paste, redo the cut text, in both editors; typing at the limit changes nothing.
TEST(UiCodePointLimit, UndoAndRedoWorkAcrossACutPaste)
{
    QLineEdit line;
    CodePointLimitFormatter lineLimit(5);
    lineLimit.attach(&line);
    QPlainTextEdit text;
    CodePointLimitFormatter textLimit(5);
    textLimit.attach(&text);

    // The two editors share no interface for their text, so each brings its own way to read and to
    // type, and the same steps run on both.
    struct Editor {
        const char* what;
        QWidget* widget;
        std::function<QString()> read;
        std::function<void(const QString&)> type;
    };
    const std::vector<Editor> editors = {
        {"line edit", &line, [&] { return line.text(); },
         [&](const QString& t) { pressKey(&line, Qt::Key_A, t); }},
        {"multi-line editor", &text, [&] { return text.toPlainText(); },
         [&](const QString& t) { pressKey(&text, Qt::Key_A, t); }},
    };
    for (const auto& editor : editors) {
        editor.type(QStringLiteral("a"));
        editor.type(QStringLiteral("b"));
        ASSERT_EQ(editor.read(), QStringLiteral("ab")) << editor.what;

        // "ab" uses two of the five places, so of the six code points on the clipboard only c, d
        // and the emoji go in.
        QGuiApplication::clipboard()->setText(QStringLiteral("cd") + kEmoji + QStringLiteral("efg"));
        sendShortcut(editor.widget, QKeySequence::Paste);
        EXPECT_EQ(editor.read(), QStringLiteral("abcd") + kEmoji) << editor.what;

        // The refused key must leave no step in the history either: the single undo that follows
        // has to reach "ab" directly.
        editor.type(QStringLiteral("x")); // at the limit: nothing changes
        EXPECT_EQ(editor.read(), QStringLiteral("abcd") + kEmoji) << editor.what;

        sendShortcut(editor.widget, QKeySequence::Undo);
        EXPECT_EQ(editor.read(), QStringLiteral("ab")) << editor.what;
        sendShortcut(editor.widget, QKeySequence::Redo);
        EXPECT_EQ(editor.read(), QStringLiteral("abcd") + kEmoji) << editor.what;
        // The first undo takes back the paste that was redone, the second goes on into the typed
        // letters. How many letters it takes is left open; only the cut text must not come back.
        sendShortcut(editor.widget, QKeySequence::Undo);
        sendShortcut(editor.widget, QKeySequence::Undo);
        EXPECT_NE(editor.read(), QStringLiteral("abcd") + kEmoji) << editor.what;
    }
}

// The line edit's context menu pastes through the limit too, without a nested event loop.
TEST(UiCodePointLimit, ContextMenuPasteIsCutAndUndoable)
{
    auto window = themedWindow(400, 200);
    auto* edit = new QLineEdit(window.get());
    CodePointLimitFormatter limit(3, edit);
    limit.attach(edit);
    edit->show();
    // `setText` also clears the undo history, so the undo at the end has just the paste to take
    // back.
    edit->setText(QStringLiteral("a"));
    edit->setCursorPosition(1);
    QGuiApplication::clipboard()->setText(QStringLiteral("bcdef"));

    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &menuEvent);
    QMenu* menu = nullptr;
    // Sending the event returns while the menu is still open, so the popup is looked for
    // afterwards. A menu run by a blocking `exec` would keep the test from getting here.
    ASSERT_TRUE(runUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        // Matched by its beginning, because the entry's text may go on with the shortcut.
        if (action->text().startsWith(QStringLiteral("&Paste"))) {
            paste = action;
        }
    }
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
    // One of three places is taken by "a", so "b" and "c" go in and "def" is cut.
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    edit->undo();
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
}

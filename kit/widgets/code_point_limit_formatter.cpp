#include "kit/widgets/code_point_limit_formatter.h"

#include "core/utils/code_points.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace norvale::kit {

CodePointLimitFormatter::CodePointLimitFormatter(int maxCodePoints, QObject* parent)
    : QValidator(parent), m_maxCodePoints(maxCodePoints)
{
}

QString CodePointLimitFormatter::format(const QString& text) const
{
    QString kept = text;
    if (m_digitsOnly) {
        kept.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
    }
    if (core::codePointCount(kept) <= m_maxCodePoints) {
        return kept;
    }
    return core::leftCodePoints(kept, m_maxCodePoints);
}

QValidator::State CodePointLimitFormatter::validate(QString& input, int& pos) const
{
    const QString formatted = format(input);
    if (formatted != input) {
        input = formatted;
        pos = static_cast<int>(input.size());
    }
    return Acceptable;
}

namespace {

// The text, the selection (or the cursor) and whether the editor takes input, for either editor.
struct EditorText {
    QString text;
    int start = 0;
    int end = 0;
    bool readOnly = true;
};

EditorText editorText(QWidget* editor)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        const int end =
            line->hasSelectedText() ? start + static_cast<int>(line->selectedText().size()) : start;
        return {line->text(), start, end, line->isReadOnly()};
    }
    auto* plain = static_cast<QPlainTextEdit*>(editor);
    const QTextCursor cursor = plain->textCursor();
    return {plain->toPlainText(), cursor.selectionStart(), cursor.selectionEnd(), plain->isReadOnly()};
}

// Moves the cursor away and back, which ends the line edit's current undo group.
void separateUndoSteps(QLineEdit* line)
{
    const int at = line->cursorPosition();
    line->setCursorPosition(at == 0 ? static_cast<int>(line->text().size()) : 0);
    line->setCursorPosition(at);
}

// Replaces everything from `from` on with `tail`, as one edit of the editor's undo history, and puts
// the cursor at the end.
void replaceTail(QWidget* editor, int from, const QString& tail)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // The line edit groups neighbouring insertions into one undo step unless the cursor moved
        // in between, as its own paste does: move it before and after, so the replacement is a
        // step of its own.
        separateUndoSteps(line);
        line->setSelection(from, static_cast<int>(line->text().size()) - from);
        line->insert(tail);
        separateUndoSteps(line);
        line->end(false);
        return;
    }
    auto* plain = static_cast<QPlainTextEdit*>(editor);
    QTextCursor cursor(plain->document());
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(tail);
    cursor.endEditBlock();
    plain->setTextCursor(cursor);
}

// The standard menu's paste entry, found by its shortcut (the line edit leaves its entries unnamed).
QAction* pasteAction(QMenu* menu)
{
    if (auto* named = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        return named;
    }
    const QString shortcut =
        QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        if (action->text().endsWith(shortcut)) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

void CodePointLimitFormatter::attach(QLineEdit* edit)
{
    edit->setValidator(this);
    edit->installEventFilter(this);
}

void CodePointLimitFormatter::attach(QPlainTextEdit* edit)
{
    edit->installEventFilter(this);
    const QPointer<QPlainTextEdit> target(edit);
    connect(edit, &QPlainTextEdit::textChanged, this, [this, target] {
        if (!target) {
            return;
        }
        const QString text = target->toPlainText();
        const QString formatted = format(text);
        if (formatted == text) {
            return;
        }
        // The cut joins the edit that made the text too long, so one undo takes both back.
        QTextCursor cursor(target->document());
        cursor.joinPreviousEditBlock();
        cursor.setPosition(static_cast<int>(formatted.size()));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
        target->setTextCursor(cursor);
    });
}

bool CodePointLimitFormatter::insertLimited(QWidget* editor, const QString& incoming)
{
    const EditorText now = editorText(editor);
    const QString result = now.text.left(now.start) + incoming + now.text.mid(now.end);
    const QString formatted = format(result);
    if (formatted == result) {
        return false;
    }
    // The kept text always starts with what stood before the insertion point: replacing everything
    // from there on is one edit, which a single undo takes back. Nothing to change when the kept
    // text is the text as it is (typing at the limit).
    if (formatted != now.text) {
        replaceTail(editor, now.start, formatted.mid(now.start));
    }
    return true;
}

void CodePointLimitFormatter::pasteLimited(QWidget* editor)
{
    if (editorText(editor).readOnly) {
        return;
    }
    if (insertLimited(editor, QGuiApplication::clipboard()->text())) {
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->paste();
    } else {
        static_cast<QPlainTextEdit*>(editor)->paste();
    }
}

void CodePointLimitFormatter::showContextMenu(QWidget* editor, QPoint globalPos)
{
    // The editors' own menus run a nested event loop and paste past this filter: show the standard
    // menu without blocking, its paste cut to the limit.
    auto* line = qobject_cast<QLineEdit*>(editor);
    QMenu* menu = line != nullptr
                      ? line->createStandardContextMenu()
                      : static_cast<QPlainTextEdit*>(editor)->createStandardContextMenu(globalPos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction* paste = pasteAction(menu)) {
        paste->disconnect();
        const QPointer<QWidget> target(editor);
        connect(paste, &QAction::triggered, this, [this, target] {
            if (target) {
                pasteLimited(target);
            }
        });
    }
    menu->popup(globalPos);
}

bool CodePointLimitFormatter::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(watched);
    const bool ours = editor != nullptr && (qobject_cast<QLineEdit*>(editor) != nullptr
                                                ? static_cast<QLineEdit*>(editor)->validator() == this
                                                : qobject_cast<QPlainTextEdit*>(editor) != nullptr);
    if (!ours) {
        return QValidator::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Paste) {
            pasteLimited(editor);
            return true;
        }
        if (editorText(editor).readOnly || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            return false;
        }
        QString typed = key->text();
        const bool lineBreak = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (lineBreak) {
            if (qobject_cast<QLineEdit*>(editor) != nullptr) {
                return false;
            }
            typed = QStringLiteral("\n");
        }
        if (!lineBreak && (typed.isEmpty() || !typed.at(0).isPrint())) {
            return false;
        }
        return insertLimited(editor, typed);
    }
    if (event->type() == QEvent::ContextMenu) {
        showContextMenu(editor, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QValidator::eventFilter(watched, event);
}

} // namespace norvale::kit

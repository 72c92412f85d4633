/*
 * Caps text by code points, cutting single-line input during validation and multi-line text after
 * the change. The cut text is a prefix of the input, so comparing lengths is enough to tell
 * whether anything was removed.
 */
#include "shell/ui/widgets/code_point_limit_formatter.h"

#include "core/utils/code_points.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace norvale::shell {

CodePointLimitFormatter::CodePointLimitFormatter(int maxCodePoints, QObject* parent)
    : QValidator(parent), m_maxCodePoints(maxCodePoints)
{
}

QString CodePointLimitFormatter::format(const QString& text) const
{
    if (core::codePointCount(text) <= m_maxCodePoints) {
        return text;
    }
    return core::leftCodePoints(text, m_maxCodePoints);
}

QValidator::State CodePointLimitFormatter::validate(QString& input, int& pos) const
{
    const QString formatted = format(input);
    if (formatted.size() != input.size()) {
        input = formatted;
        pos = static_cast<int>(input.size());
    }
    // Input is never refused, only shortened, so a long paste keeps its beginning.
    return Acceptable;
}

void CodePointLimitFormatter::attach(QPlainTextEdit* edit)
{
    const QPointer<QPlainTextEdit> target(edit);
    connect(edit, &QPlainTextEdit::textChanged, this, [this, target] {
        if (!target) {
            return;
        }
        const QString text = target->toPlainText();
        const QString formatted = format(text);
        // Removing text below emits textChanged again; that nested call finds equal lengths and
        // stops here.
        if (formatted.size() == text.size()) {
            return;
        }
        // Cut from the end of the kept text, so the undo history stays one step per edit.
        QTextCursor cursor(target->document());
        // Cursor positions count UTF-16 units: with a limit of 3, two letters and a surrogate pair
        // end at position 4.
        cursor.setPosition(static_cast<int>(formatted.size()));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        QTextCursor caret = target->textCursor();
        caret.movePosition(QTextCursor::End);
        target->setTextCursor(caret);
    });
}

} // namespace norvale::shell

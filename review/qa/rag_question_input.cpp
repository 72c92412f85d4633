/*
 * Makes a plain-text editor that grows with its text and turns Enter into a submit request.
 * Changes of the document's size and of the widget's size both lead to fitHeight, which counts the
 * laid-out lines, clamps the count into m_visibleLines and fixes the height to match.
 * keyPressEvent consults the composition state that inputMethodEvent records, so an Enter pressed
 * during a composition stays with the editor.
 */
#include "review/qa/rag_question_input.h"

#include "kit/app_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace norvale::review {

RagQuestionInput::RagQuestionInput(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    kit::applySlimScrollBar(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

bool RagQuestionInput::isComposing() const
{
    // Either source is enough: the flag from the latest input-method event, or preedit text in the
    // layout of the cursor's block.
    if (m_preedit) {
        return true;
    }
    const QTextLayout* layout = textCursor().block().layout();
    return layout != nullptr && !layout->preeditAreaText().isEmpty();
}

void RagQuestionInput::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || event->isAutoRepeat() || isComposing()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->modifiers() & Qt::ShiftModifier) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    // The text is still in the field when this signal goes out.
    Q_EMIT submitRequested();
}

void RagQuestionInput::inputMethodEvent(QInputMethodEvent* event)
{
    // Set before the base class runs, so code reacting to the text change it makes sees the new
    // state.
    m_preedit = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void RagQuestionInput::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width can rewrap the text and so change the line count.
    fitHeight();
}

int RagQuestionInput::heightFor(int lines) const
{
    const qreal margin = document()->documentMargin();
    const QMargins frame = contentsMargins();
    // With a line spacing of 20 and a margin of 2, three lines give 60 + 4 = 64, plus the frame
    // margins and 2.
    return static_cast<int>(std::ceil(lines * fontMetrics().lineSpacing() + 2 * margin)) + frame.top() +
           frame.bottom() + 2;
}

void RagQuestionInput::fitHeight()
{
    // The plain-text layout measures its document in lines.
    const int lines = static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
    // Seven laid-out lines give 4 here, and a count of 0 would still give 1.
    m_visibleLines = std::clamp(lines, kMinVisibleLines, kMaxVisibleLines);
    // Up to four lines everything is in view; beyond that the field scrolls.
    setVerticalScrollBarPolicy(lines > kMaxVisibleLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int height = heightFor(m_visibleLines);
    // The resize that setFixedHeight causes comes back here, finds the height already right and
    // ends.
    if (minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
    }
}

QSize RagQuestionInput::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightFor(m_visibleLines)};
}

QSize RagQuestionInput::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightFor(kMinVisibleLines)};
}

} // namespace norvale::review

#pragma once

// An answer rendered as Markdown while it streams in and after it is finished.
//
// A streaming answer only grows, so the view does not render the whole text again for every frame
// that arrives: the blocks that can no longer change (those before a blank line that is followed by
// an unindented line outside a code fence, as soon as that line's first character is there) are
// rendered once each into a view of their own, and only the unfinished last block is rendered again,
// with the typing cursor "▍" at its end. The cost of a frame therefore depends on the length of the
// block being written, not on the whole answer. Once the answer is finished it is rendered whole,
// once, into one view.

#include "kit/widgets/markdown_view.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace norvale::review {

class RagAnswerView : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kTypingCursor = u'▍';

    explicit RagAnswerView(QWidget* parent = nullptr);

    void setAnswer(const QString& text, bool streaming);

    // The Markdown of every view in order, the typing cursor included while streaming.
    QString renderedMarkdown() const;
    // The views the text is rendered in: the settled blocks, then the last one.
    QList<shell::MarkdownView*> views() const;
    bool isStreaming() const { return m_streaming; }

private:
    void restart();
    // Settles the blocks completed by the whole lines from m_scanned on.
    void settleCompleteBlocks(const QString& text);
    // Renders the text from m_blockStart up to `position` into a view of its own.
    void settleBefore(const QString& text, qsizetype position);
    shell::MarkdownView* newView(const QString& markdown);

    QVBoxLayout* m_layout;
    QList<shell::MarkdownView*> m_settled;
    shell::MarkdownView* m_last;
    QString m_text;
    bool m_streaming = false;
    bool m_shown = false;

    // Where the unsettled text begins, and how far whole lines have been looked at.
    qsizetype m_blockStart = 0;
    qsizetype m_scanned = 0;
    bool m_afterBlankLine = false;
    // The open code fence: its character and length, or none.
    QChar m_fenceChar;
    qsizetype m_fenceLength = 0;
};

} // namespace norvale::review

#pragma once

// An answer rendered as Markdown while it streams in and after it is finished.
//
// A streaming answer only grows, so the view does not render the whole text again for every frame
// that arrives: the blocks that can no longer change (those before a blank line that is followed by
// an unindented line outside a code fence, as soon as that line's first character is there) are
// rendered once each into a view of their own, and only the unfinished last block is rendered again,
// with the typing cursor "▍" at its end; plain words added to the last line of that block are put
// into its document rather than rendering it again (MarkdownView::setGrowingData). The cost of a
// render therefore depends on the block being written, not on the whole answer. A long paragraph is
// taken apart the same way: once its last view holds many lines of plain text, all but its last few
// lines move into a view of their own, cut where a line of the laid-out text begins, so the lines
// look as they did and what is laid out again each frame stays a few lines (a change of width
// renders the answer again, so no cut shows). Frames that arrive
// faster than the screen shows them are taken together: while streaming the view renders at most
// once a display frame (and, when a render took longer than that, waits as long again), each time
// with all the text that arrived since. The first text and the finished answer are rendered at once:
// a finished answer keeps the views it streamed into and renders only its last block again, without
// the cursor (unless it defines link references, which any block may use: it is then rendered
// whole, once, into one view, as is an answer that was not streamed).

#include "kit/widgets/markdown_view.h"
#include "platform/async/clock.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace norvale::review {

class RagAnswerView : public QWidget {
    Q_OBJECT
public:
    static constexpr auto kTypingCursor = u'▍';
    // The shortest time between two renders of a streaming answer: one display frame.
    static constexpr qint64 kFrameMs = 16;

    explicit RagAnswerView(QWidget* parent = nullptr);

    void setAnswer(const QString& text, bool streaming);

    // Lays out now the widgets whose layout a change of height asked for. Left to the event loop,
    // each level up to the list would be laid out in a turn of its own (a request posted while the
    // loop handles others waits for the next turn), and the paint already due would draw the window
    // between two of them, several times for one frame of text. The answer does it after a render
    // that changed its height; its bubble after it added or removed what goes under the answer.
    static void layOutNow();

    // The Markdown of every view in order, the typing cursor included while streaming. While a
    // render is due it is that of an earlier text.
    QString renderedMarkdown() const;
    bool renderDue() const { return m_renderTimer->isActive(); }
    // The views the text is rendered in: the settled blocks, then the last one.
    QList<kit::MarkdownView*> views() const;
    bool isStreaming() const { return m_streaming; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderNow();
    // Moves the first lines of a long plain paragraph in the last view into a view of their own.
    void splitLongParagraph(const QString& text);
    void restart();
    // Settles the blocks completed by the whole lines from m_scanned on.
    void settleCompleteBlocks(const QString& text);
    // Renders the text from m_blockStart up to `position` into a view of its own.
    void settleBefore(const QString& text, qsizetype position);
    kit::MarkdownView* newView(const QString& markdown);

    QVBoxLayout* m_layout;
    QList<kit::MarkdownView*> m_settled;
    kit::MarkdownView* m_last;
    // What is rendered, and what was given last.
    QString m_text;
    bool m_streaming = false;
    bool m_shown = false;
    QString m_pendingText;
    bool m_pendingStreaming = false;
    platform::AppTimer* m_renderTimer;
    qint64 m_nextRenderAtMs = 0;

    // Where the unsettled text begins, and how far whole lines have been looked at.
    qsizetype m_blockStart = 0;
    qsizetype m_scanned = 0;
    bool m_afterBlankLine = false;
    // Whether a paragraph was cut into views at lines laid out for this width.
    bool m_splitParagraph = false;
    int m_splitWidth = -1;
    // The open code fence: its character and length, or none.
    QChar m_fenceChar;
    qsizetype m_fenceLength = 0;
};

} // namespace norvale::review

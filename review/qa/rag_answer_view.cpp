#include "review/qa/rag_answer_view.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::review {

namespace {

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (c != u' ' && c != u'\t') {
            return false;
        }
    }
    return true;
}

// The fence a line opens or closes: up to three spaces, then at least three backticks or tildes.
// Gives the fence character and length, or length 0 when the line is no fence.
std::pair<QChar, qsizetype> fenceOf(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line.at(i) == u' ') {
        ++i;
    }
    if (i >= line.size() || (line.at(i) != u'`' && line.at(i) != u'~')) {
        return {QChar(), 0};
    }
    const QChar fence = line.at(i);
    qsizetype length = 0;
    while (i < line.size() && line.at(i) == fence) {
        ++i;
        ++length;
    }
    if (length < 3) {
        return {QChar(), 0};
    }
    // The info string of a backtick fence holds no backtick.
    if (fence == u'`' && line.mid(i).contains(u'`')) {
        return {QChar(), 0};
    }
    return {fence, length};
}

// A paragraph in the last view is cut when it has this many lines, into a view of as many lines,
// leaving at least the last few where it goes on growing.
constexpr int kParagraphChunkLines = 32;
constexpr int kLinesKeptGrowing = 4;

// Whether a line of the text defines a link reference, which a link in any block may use.
bool definesLinkReferences(const QString& text)
{
    static const QRegularExpression definition(QStringLiteral("(^|\\n) {0,3}\\[[^\\]\\n]+\\]:"));
    return text.contains(definition);
}

// How far the start of a one-line paragraph is text that renders as it is written and that nothing
// after it can pair with: no emphasis, code, escapes, entities, markup, images or autolinks; brackets
// only as citation numbers ("[1]") that no address follows.
qsizetype plainParagraphPrefix(QStringView paragraph)
{
    for (qsizetype i = 0; i < paragraph.size(); ++i) {
        const QChar c = paragraph.at(i);
        if (c.unicode() >= 0x80) {
            continue;
        }
        if (QStringView(u"*_~`<>&\\!|]@").contains(c) || c.unicode() < 0x20) {
            return i;
        }
        if (c == u'[') {
            qsizetype close = i + 1;
            while (close < paragraph.size() && close - i <= 4 && paragraph.at(close).isDigit()) {
                ++close;
            }
            if (close == i + 1 || close >= paragraph.size() || paragraph.at(close) != u']' ||
                (close + 1 < paragraph.size() && QStringView(u"([:").contains(paragraph.at(close + 1)))) {
                return i;
            }
            i = close;
            continue;
        }
        if (c.toLower() == u'w' && paragraph.mid(i).startsWith(u"www.", Qt::CaseInsensitive)) {
            return i;
        }
        if (c == u':' && paragraph.mid(i).startsWith(u"://")) {
            return i;
        }
    }
    return paragraph.size();
}

// Whether a paragraph may go on in a view of its own at `cut`: what follows starts as a paragraph
// of its own would (no block marker, no autolink its start could begin or end).
bool isParagraphCut(QStringView paragraph, qsizetype cut)
{
    if (cut <= 0 || cut >= paragraph.size()) {
        return false;
    }
    const QChar before = paragraph.at(cut - 1);
    const QChar next = paragraph.at(cut);
    if (next.isSpace() || (next.unicode() < 0x80 && !next.isLetter())) {
        return false;
    }
    return next.unicode() >= 0x80 || before.isSpace();
}

// How many widgets a change of the answer's height passes through on its way up to the list that
// scrolls: the views, the answer, its bubble, the list's content and the list, with room to spare.
constexpr int kLayoutLevels = 8;

} // namespace

RagAnswerView::RagAnswerView(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_renderTimer(new platform::AppTimer(this))
{
    connect(m_renderTimer, &platform::AppTimer::timeout, this, &RagAnswerView::renderNow);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_last = newView(QString());
    m_layout->addWidget(m_last);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RagAnswerView::layOutNow()
{
    for (int level = 0; level < kLayoutLevels; ++level) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

kit::MarkdownView* RagAnswerView::newView(const QString& markdown)
{
    auto* view = new kit::MarkdownView(markdown, std::nullopt, std::nullopt, this);
    // Shown at once, not in a later turn of the event loop as a widget added to a shown one is, so
    // that a block settled while streaming is laid out and painted in the frame that settled it.
    view->show();
    return view;
}

void RagAnswerView::restart()
{
    for (kit::MarkdownView* view : m_settled) {
        delete view;
    }
    m_settled.clear();
    m_blockStart = 0;
    m_scanned = 0;
    m_afterBlankLine = false;
    m_fenceChar = QChar();
    m_fenceLength = 0;
    m_splitParagraph = false;
}

void RagAnswerView::setAnswer(const QString& text, bool streaming)
{
    m_pendingText = text;
    m_pendingStreaming = streaming;
    if (!m_shown || !streaming) {
        renderNow();
        return;
    }
    if (m_renderTimer->isActive()) {
        return; // the render that is due takes this text too
    }
    const qint64 wait = m_nextRenderAtMs - platform::appClock().nowMs();
    if (wait > 0) {
        m_renderTimer->start(wait);
    } else {
        renderNow();
    }
}

void RagAnswerView::renderNow()
{
    m_renderTimer->stop();
    const QString text = m_pendingText;
    const bool streaming = m_pendingStreaming;
    if (m_shown && streaming == m_streaming && text == m_text) {
        return;
    }
    const qint64 started = platform::appClock().nowMs();
    const qsizetype viewsBefore = m_settled.size();
    const int heightBefore = m_last->browser()->maximumHeight();
    const bool grew = m_shown && m_streaming && text.size() >= m_text.size() &&
                      QStringView(text).first(m_text.size()) == QStringView(m_text);
    if (!streaming) {
        if (grew && !definesLinkReferences(text)) {
            // The streamed views stay; the last block loses its cursor.
            settleCompleteBlocks(text);
            m_last->setData(text.mid(m_blockStart));
        } else {
            restart();
            m_last->setData(text);
        }
    } else {
        if (!grew) {
            restart();
        }
        const qsizetype blockStart = m_blockStart;
        settleCompleteBlocks(text);
        const QString unfinished = text.mid(m_blockStart) + QChar(kTypingCursor);
        if (grew && blockStart == m_blockStart) {
            m_last->setGrowingData(unfinished);
        } else {
            m_last->setData(unfinished);
        }
        splitLongParagraph(text);
    }
    m_text = text;
    m_streaming = streaming;
    m_shown = true;
    if (m_settled.size() != viewsBefore || m_last->browser()->maximumHeight() != heightBefore) {
        layOutNow();
    }
    const qint64 finished = platform::appClock().nowMs();
    m_nextRenderAtMs = finished + std::max(kFrameMs, finished - started);
}

void RagAnswerView::settleCompleteBlocks(const QString& text)
{
    const QStringView all(text);
    while (true) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), m_scanned);
        if (end < 0) {
            // The first character of an unfinished line can already end the block before it.
            if (m_afterBlankLine && m_fenceLength == 0 && m_scanned < text.size() &&
                !text.at(m_scanned).isSpace()) {
                settleBefore(text, m_scanned);
            }
            return;
        }
        const qsizetype start = m_scanned;
        m_scanned = end + 1;
        QStringView line = all.mid(start, end - start);
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (m_fenceLength > 0) {
            const auto [fence, length] = fenceOf(line);
            if (fence == m_fenceChar && length >= m_fenceLength &&
                isBlank(line.mid(line.indexOf(fence) + length))) {
                m_fenceLength = 0;
            }
            m_afterBlankLine = false;
            continue;
        }
        if (isBlank(line)) {
            m_afterBlankLine = true;
            continue;
        }
        if (m_afterBlankLine && !line.front().isSpace()) {
            settleBefore(text, start);
        }
        m_afterBlankLine = false;
        const auto [fence, length] = fenceOf(line);
        if (length > 0) {
            m_fenceChar = fence;
            m_fenceLength = length;
        }
    }
}

void RagAnswerView::settleBefore(const QString& text, qsizetype position)
{
    // Nothing after a blank line and an unindented line changes how the text before it renders.
    if (position <= m_blockStart) {
        return;
    }
    auto* settled = newView(text.mid(m_blockStart, position - m_blockStart));
    m_layout->insertWidget(m_layout->indexOf(m_last), settled);
    m_settled.append(settled);
    m_blockStart = position;
}

void RagAnswerView::splitLongParagraph(const QString& text)
{
    if (m_fenceLength > 0) {
        return;
    }
    const QStringView paragraph = QStringView(text).mid(m_blockStart);
    const QTextDocument* document = m_last->document();
    if (paragraph.size() < kParagraphChunkLines || document->blockCount() != 1) {
        return;
    }
    const QTextBlock block = document->firstBlock();
    const QTextLayout* layout = block.layout();
    if (layout == nullptr || layout->lineCount() < kParagraphChunkLines + kLinesKeptGrowing ||
        paragraph.contains(u'\n')) {
        return;
    }
    // Only text that is shown as it is written, the cursor after it.
    const QString shown = block.text();
    if (shown.size() != paragraph.size() + 1 || QStringView(shown).chopped(1) != paragraph) {
        return;
    }
    const qsizetype plain = plainParagraphPrefix(paragraph);
    // Cut at the start of laid-out lines, every chunk of lines, as far as the text is plain.
    QList<qsizetype> cuts;
    int chunkStart = 0;
    for (int line = kParagraphChunkLines; line + kLinesKeptGrowing <= layout->lineCount(); ++line) {
        if (line - chunkStart < kParagraphChunkLines) {
            continue;
        }
        const qsizetype cut = layout->lineAt(line).textStart();
        if (cut > plain) {
            break;
        }
        if (isParagraphCut(paragraph, cut)) {
            cuts.append(cut);
            chunkStart = line;
        }
    }
    if (cuts.isEmpty()) {
        return;
    }
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        auto* piece = newView(paragraph.mid(from, cut - from).toString());
        // The paragraph goes on in the next view, without the space after a paragraph.
        QTextCursor edit(piece->browser()->document());
        edit.movePosition(QTextCursor::End);
        QTextBlockFormat format = edit.blockFormat();
        format.setBottomMargin(0);
        edit.setBlockFormat(format);
        m_layout->insertWidget(m_layout->indexOf(m_last), piece);
        m_settled.append(piece);
        from = cut;
    }
    m_blockStart += from;
    m_scanned = std::max(m_scanned, m_blockStart);
    m_splitParagraph = true;
    m_splitWidth = m_last->width();
    m_last->setData(text.mid(m_blockStart) + QChar(kTypingCursor));
}

void RagAnswerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_splitParagraph || event->size().width() == event->oldSize().width() ||
        m_last->width() == m_splitWidth) {
        return;
    }
    // The lines of a cut paragraph fall elsewhere at another width: render the text again.
    const QString text = m_text;
    const bool streaming = m_streaming;
    restart();
    if (streaming) {
        m_shown = false;
        m_pendingText = text;
        m_pendingStreaming = true;
        renderNow();
    } else {
        m_last->setData(text);
    }
}

QString RagAnswerView::renderedMarkdown() const
{
    QString all;
    for (const kit::MarkdownView* view : m_settled) {
        all += view->data();
    }
    return all + m_last->data();
}

QList<kit::MarkdownView*> RagAnswerView::views() const
{
    QList<kit::MarkdownView*> all = m_settled;
    all.append(m_last);
    return all;
}

} // namespace norvale::review

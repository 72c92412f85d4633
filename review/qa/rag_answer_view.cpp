#include "review/qa/rag_answer_view.h"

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

kit::MarkdownView* RagAnswerView::newView(const QString& markdown)
{
    auto* view = new kit::MarkdownView(markdown, std::nullopt, std::nullopt, this);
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
    if (!streaming) {
        restart();
        m_last->setData(text);
    } else {
        const bool grew = m_shown && m_streaming && text.size() >= m_text.size() &&
                          QStringView(text).first(m_text.size()) == QStringView(m_text);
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
    }
    m_text = text;
    m_streaming = streaming;
    m_shown = true;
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

/*
 * Shows one chat message as a bubble holding a question, an answer, a thinking indicator or an
 * error with a retry button. Each update is first classified; a change of kind or role rebuilds
 * the body from the stored message, while a change within the same kind goes to the existing
 * widgets, so a streaming answer keeps its rendered view. The stored message has to be replaced
 * before anything is built, because the builders, the size hint, the painting and the copy button
 * read it. The footer and citation chips exist only under an answer that is no longer streaming.
 */
#include "review/qa/rag_message_bubble.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/ai_generated_badge.h"
#include "kit/widgets/flow_layout.h"
#include "review/qa/rag_answer_view.h"
#include "review/qa/rag_citation_chip.h"
#include "review/qa/rag_thinking_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::review {

namespace {

constexpr qreal kRoundRadius = 14;
constexpr qreal kSquareRadius = 4;
constexpr int kTextPixelSize = 15;

// The prefix is read as Latin-1; keyed("rag-msg-", 3) gives "rag-msg-3".
QString keyed(const char* prefix, int index)
{
    return QString::fromLatin1(prefix) + QString::number(index);
}

// A rounded rectangle whose corners have their own radii.
QPainterPath bubblePath(const QRectF& r, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft)
{
    // Runs clockwise from the end of the top left corner. Qt counts arc angles counter-clockwise
    // from three o'clock, so each corner sweeps -90 degrees, inside a square twice its radius
    // wide: radius 14 needs a 28 pixel square at the corner.
    QPainterPath path;
    path.moveTo(r.left() + topLeft, r.top());
    path.lineTo(r.right() - topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * topRight, r.top(), 2 * topRight, 2 * topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottomRight);
    path.arcTo(
        QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight),
        0, -90);
    path.lineTo(r.left() + bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

// An error wins over everything, even over text that has already arrived. The indicator needs all
// four conditions: not a user message, still streaming, no text yet, and a stage other than none.
// The first piece of text therefore turns the bubble from thinking to content, which makes
// showMessage() rebuild it.
RagBubbleContent ragBubbleContentFor(const RagQaMessage& message, RagThinkingStage stage)
{
    if (message.error) {
        return RagBubbleContent::error;
    }
    if (message.isUser() || !message.streaming || !message.content.isEmpty() ||
        stage == RagThinkingStage::none) {
        return RagBubbleContent::content;
    }
    return RagBubbleContent::thinking;
}

// The body stays empty until the first showMessage(). The index is fixed here: it names the
// widgets and is what the retry action receives. Any of the actions may be empty, as each is
// tested when its button is clicked.
RagMessageBubble::RagMessageBubble(int index, RagBubbleActions actions, QWidget* parent)
    : QFrame(parent), m_index(index), m_actions(std::move(actions)), m_body(new QVBoxLayout(this))
{
    setObjectName(keyed("rag-msg-", index));
    m_body->setContentsMargins(14, 10, 14, 10);
    m_body->setSpacing(8);
}

void RagMessageBubble::showMessage(const RagQaMessage& message, RagThinkingStage stage)
{
    const RagBubbleContent content = ragBubbleContentFor(message, stage);
    // A new stage counts as a change only while the indicator is shown; under content or an error
    // it alters nothing visible.
    if (m_built && content == m_content && message == m_message &&
        (content != RagBubbleContent::thinking || stage == m_stage)) {
        return;
    }
    // The old message is kept for the comparisons below, while the new one has to be in place
    // before rebuild(), whose builders read m_message.
    const RagQaMessage previous = std::exchange(m_message, message);
    m_stage = stage;
    // Past this point the widgets of the current kind and role exist and can be updated in place.
    // An error that changed is built anew each time, since its code decides whether the proxy
    // button is there.
    if (!m_built || content != m_content || previous.role != message.role ||
        content == RagBubbleContent::error) {
        m_content = content;
        rebuild();
        return;
    }
    switch (content) {
    case RagBubbleContent::thinking:
        m_indicator->setStage(stage);
        break;
    case RagBubbleContent::content:
        if (message.isUser()) {
            m_question->setText(message.content);
            // sizeHint() measures the question's text, so the parent layout has to ask for it
            // again.
            updateGeometry();
        } else {
            m_answer->setAnswer(message.content, message.streaming);
            // Text arriving during streaming leaves the extras alone. They are redone when
            // streaming starts or ends, when the citations change, or when a finished answer's
            // text changes, since its "[n]" markers select the chips.
            if (previous.streaming != message.streaming || previous.citations != message.citations ||
                (!message.streaming && previous.content != message.content)) {
                showAnswerExtras();
                // Shown now rather than in a later turn of the event loop (as a widget added to a
                // shown one is), so that they are laid out with the answer at once.
                for (QWidget* extra : {m_footer.data(), m_chips.data()}) {
                    if (extra != nullptr) {
                        extra->show();
                    }
                }
                RagAnswerView::layOutNow();
            }
        }
        break;
    case RagBubbleContent::error:
        break;
    }
}

void RagMessageBubble::clearBody()
{
    // takeAt() hands over the layout item only; the widget remains a child of the bubble and would
    // stay visible, so both are deleted. The widget is read from the item before the item goes.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            delete widget;
        }
        delete item;
    }
}

void RagMessageBubble::rebuild()
{
    clearBody();
    m_built = true;
    switch (m_content) {
    case RagBubbleContent::error:
        buildError();
        break;
    case RagBubbleContent::thinking:
        m_indicator = new RagThinkingIndicator(m_stage, this);
        m_body->addWidget(m_indicator);
        break;
    case RagBubbleContent::content:
        if (m_message.isUser()) {
            buildQuestion();
        } else {
            buildAnswer();
        }
        break;
    }
    // A question takes no more width than its sizeHint(), while anything else expands to the width
    // on offer. The role also picks the background, hence the repaint.
    setSizePolicy(m_message.isUser() ? QSizePolicy::Maximum : QSizePolicy::Expanding, QSizePolicy::Preferred);
    update();
}

void RagMessageBubble::buildQuestion()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    m_question =
        kit::createPlainLabel(m_message.content, theme.font(kTextPixelSize), theme.scheme.onPrimary, this);
    m_question->setWordWrap(true);
    m_question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_body->addWidget(m_question);
}

void RagMessageBubble::buildAnswer()
{
    m_answer = new RagAnswerView(this);
    m_answer->setAnswer(m_message.content, m_message.streaming);
    m_body->addWidget(m_answer);
    // Has to follow the adding of the answer, because the footer and chips are appended to the end
    // of the body.
    showAnswerExtras();
}

void RagMessageBubble::showAnswerExtras()
{
    // Runs again on a body that still has its old extras, and also after clearBody() has deleted
    // them, so it relies on both pointers reading null once their widget is gone. When streaming
    // starts again, the old extras are removed and none replace them.
    delete m_footer;
    delete m_chips;
    if (m_message.streaming) {
        return;
    }
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const QColor secondary = kit::appColorsOf(this).secondaryText;

    m_footer = new QWidget(this);
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(6);
    footer->addStretch(1);
    footer->addWidget(new kit::AiGeneratedBadge(keyed("rag-ai-badge-", m_index), m_footer), 0,
                      Qt::AlignVCenter);
    auto* copy = new QPushButton(m_footer);
    copy->setObjectName(keyed("rag-copy-", m_index));
    copy->setToolTip(QStringLiteral("复制回答"));
    copy->setAccessibleName(QStringLiteral("复制回答"));
    copy->setIcon(kit::appIcon(kit::AppIcon::copy, secondary, 16));
    copy->setIconSize(QSize(16, 16));
    copy->setFlat(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setFixedSize(28, 28);
    copy->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 6px; background: transparent; }"
                       "QPushButton:hover { background: %1; }")
            .arg(kit::cssColor(kit::appColorsOf(this).pressedOverlay)));
    // The text is read at the click, not captured, so the copy is the message's current Markdown
    // source, without the typing cursor that the answer view adds.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (m_actions.copy) {
            m_actions.copy(m_message.content);
        }
    });
    footer->addWidget(copy, 0, Qt::AlignVCenter);
    m_body->addWidget(m_footer);

    if (!m_message.citations || m_message.citations->isEmpty()) {
        return;
    }
    // Only citations the text mentions get a chip, in order of first mention. If it mentions none,
    // m_chips stays null and the footer is the last row.
    const QList<int> numbers = citedNumbers(m_message.content, m_message.citations->size());
    if (numbers.isEmpty()) {
        return;
    }
    m_chips = new QWidget(this);
    m_chips->setObjectName(keyed("rag-cites-", m_index));
    auto* flow = new kit::FlowLayout(m_chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const int number : numbers) {
        // citedNumbers() keeps numbers from 1 to the size of this list, so number - 1 is a valid
        // index: "[3]" takes the element at 2.
        const RagCitation citation = m_message.citations->at(number - 1);
        auto* chip = new RagCitationChip(
            number, citation,
            [this, meetingId = citation.meetingId] {
                if (m_actions.openMeeting) {
                    m_actions.openMeeting(meetingId);
                }
            },
            m_chips);
        flow->addWidget(chip);
    }
    Q_UNUSED(theme);
    m_body->addWidget(m_chips);
}

void RagMessageBubble::buildError()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new kit::AppIconView(kit::AppIcon::errorOutline, 18, theme.scheme.error, row), 0,
                      Qt::AlignTop);
    // Takes all the spare width in the row, which pushes the buttons to the right edge; the icon
    // is aligned to the top so that it stays beside the first line when the message wraps.
    QLabel* text = kit::createPlainLabel(m_message.error.value_or(QString()), theme.font(14),
                                         theme.scheme.onSurface, row);
    text->setObjectName(keyed("rag-error-", m_index));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    kit::AppButtonLook compact;
    compact.minHeight = 28;
    compact.horizontalPadding = 8;
    // The proxy button is offered for network errors only; retry is there for every error.
    if (m_message.errorCode == core::QsErrorCode::networkError) {
        QPushButton* proxy =
            kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("代理设置"), row, compact);
        proxy->setObjectName(keyed("rag-proxy-hint-", m_index));
        connect(proxy, &QPushButton::clicked, this, [this] {
            if (m_actions.openProxySettings) {
                m_actions.openProxySettings();
            }
        });
        layout->addWidget(proxy, 0, Qt::AlignVCenter);
    }
    QPushButton* retry =
        kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("重试"), row, compact);
    retry->setObjectName(keyed("rag-retry-", m_index));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_actions.retry) {
            m_actions.retry(m_index);
        }
    });
    layout->addWidget(retry, 0, Qt::AlignVCenter);
    m_body->addWidget(row);
}

QSize RagMessageBubble::sizeHint() const
{
    // The layout's own hint serves for everything but a question. The null check covers a user
    // message shown as an error, which has no question label.
    QSize hint = QFrame::sizeHint();
    if (!m_message.isUser() || m_question.isNull()) {
        return hint;
    }
    const QFontMetrics metrics(m_question->font());
    int widest = 0;
    // Measured line by line, because horizontalAdvance() takes a string as one line and would add
    // up the widths of all of them.
    for (const QString& line : m_message.content.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const QMargins margins = m_body->contentsMargins();
    // A longest line of 200 pixels gives 200 + 14 + 14 + 2 = 230. With a maximum width of 180 the
    // hint is 180 instead, and the height is then worked out for the text wrapped at that width.
    const int natural = widest + margins.left() + margins.right() + 2;
    hint.setWidth(std::min(natural, maximumWidth()));
    hint.setHeight(heightForWidth(hint.width()));
    return hint;
}

void RagMessageBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    // The 1 pixel outline is centred on the path, so without the half pixel inset its outer half
    // would fall outside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_message.isUser()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.scheme.primary);
        // The corner with the small radius tells the sides apart: bottom right for the user,
        // bottom left for the rest. The role alone decides this, so an error bubble is drawn like
        // an answer unless its message is the user's.
        painter.drawPath(bubblePath(box, kRoundRadius, kRoundRadius, kSquareRadius, kRoundRadius));
        return;
    }
    painter.setPen(QPen(kit::appColorsOf(this).subtleDivider, 1));
    painter.setBrush(theme.scheme.surface);
    painter.drawPath(bubblePath(box, kRoundRadius, kRoundRadius, kRoundRadius, kSquareRadius));
}

} // namespace norvale::review

/*
 * Shows a waiting line: an icon, the label of the current stage and three dots whose brightness
 * runs in a wave. An endless animation feeds m_wave from show to hide, and a short one takes
 * m_fade from 0 to 1 when setStage brings a different label. paintEvent combines both values,
 * drawing the old label at 1 - m_fade and the new one over it at m_fade.
 */
#include "review/qa/rag_thinking_indicator.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace norvale::review {

namespace {

// sizeHint and paintEvent share these measures and must stay in step, or the dots would fall
// outside the hinted width.
constexpr int kIconSize = 16;
constexpr int kGap = 8;
constexpr int kDotSize = 5;
constexpr int kDotGap = 4;
constexpr int kLabelPixelSize = 14;

} // namespace

QString ragThinkingStageLabel(RagThinkingStage stage)
{
    switch (stage) {
    case RagThinkingStage::reviewing:
        return QStringLiteral("正在回顾会议内容");
    case RagThinkingStage::searching:
        return QStringLiteral("正在检索相关片段");
    case RagThinkingStage::composing:
        return QStringLiteral("正在组织回答");
    case RagThinkingStage::none:
        break;
    }
    return QString();
}

qreal ragThinkingDotOpacity(qreal t, int index)
{
    // A dot peaks at 1.0 when 3t equals its index and rests at 0.3 from a distance of 1 on. At t =
    // 0.5, 3t is 1.5, so dots 1 and 2 both get 0.3 + 0.7 * 0.5 = 0.65 while dot 0 stays at 0.3.
    return 0.3 + 0.7 * (1.0 - std::min(1.0, std::abs(3.0 * t - index)));
}

RagThinkingIndicator::RagThinkingIndicator(RagThinkingStage stage, QWidget* parent)
    : QWidget(parent), m_stage(stage), m_waveAnimation(new QVariantAnimation(this)),
      m_fadeAnimation(new QVariantAnimation(this))
{
    setFont(kit::appThemeOf(parent).font(kLabelPixelSize));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_waveAnimation->setStartValue(0.0);
    m_waveAnimation->setEndValue(1.0);
    m_waveAnimation->setDuration(kWaveMs);
    m_waveAnimation->setLoopCount(-1);
    connect(m_waveAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_wave = value.toReal();
        update();
    });

    // m_fade begins at 1, so the first label stands at full opacity without this animation having
    // run.
    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    m_fadeAnimation->setDuration(kCrossFadeMs);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fade = value.toReal();
        update();
    });
}

bool RagThinkingIndicator::isPulsing() const
{
    return m_waveAnimation->state() == QAbstractAnimation::Running;
}

void RagThinkingIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!isPulsing()) {
        m_waveAnimation->start();
    }
}

void RagThinkingIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A cross-fade under way is left alone, since it ends by itself, unlike the wave.
    m_waveAnimation->stop();
}

void RagThinkingIndicator::setStage(RagThinkingStage stage)
{
    if (stage == m_stage) {
        return;
    }
    // label() is derived from m_stage, so the old text must be read before the stage changes.
    const QString previous = label();
    m_stage = stage;
    if (previous == label()) {
        return;
    }
    m_previousLabel = previous;
    // A change in the middle of a fade starts over from the label that was fading in, and the one
    // before it disappears at once.
    m_fade = 0;
    m_fadeAnimation->stop();
    m_fadeAnimation->start();
    // The size hint depends on both labels, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize RagThinkingIndicator::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // m_previousLabel stays set after the fade, so the width does not shrink and the dots do not
    // jump when the fade ends.
    const int labelWidth =
        std::max(metrics.horizontalAdvance(label()), metrics.horizontalAdvance(m_previousLabel));
    // Labels 100 and 80 wide give 16 + 8 + 100 + 8 + 15 + 8 = 155.
    return {kIconSize + kGap + labelWidth + kGap + 3 * kDotSize + 2 * kDotGap,
            std::max(kIconSize, metrics.height()) + 4};
}

void RagThinkingIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const QColor accent = theme.scheme.primary;
    const QColor text = kit::appColorsOf(this).secondaryText;
    const qreal middle = height() / 2.0;

    kit::paintAppIcon(painter, QRectF(0, middle - kIconSize / 2.0, kIconSize, kIconSize),
                      kit::AppIcon::sparkle, accent);

    const QFontMetrics metrics = fontMetrics();
    const int labelLeft = kIconSize + kGap;
    const int labelWidth =
        std::max(metrics.horizontalAdvance(label()), metrics.horizontalAdvance(m_previousLabel));
    const QRect labelBox(labelLeft, 0, labelWidth, height());
    painter.setFont(font());
    if (m_fade < 1.0 && !m_previousLabel.isEmpty()) {
        painter.setOpacity(1.0 - m_fade);
        painter.setPen(text);
        painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, m_previousLabel);
    }
    painter.setOpacity(m_fade);
    painter.setPen(text);
    painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, label());

    // With both labels empty the second gap drops out, and the dots start at 24 instead of 32.
    qreal x = labelLeft + labelWidth + (labelWidth > 0 ? kGap : 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    for (int i = 0; i < 3; ++i) {
        painter.setOpacity(ragThinkingDotOpacity(m_wave, i));
        painter.drawEllipse(QRectF(x, middle - kDotSize / 2.0, kDotSize, kDotSize));
        x += kDotSize + kDotGap;
    }
}

} // namespace norvale::review

/*
 * Draws a round send button that swaps its plane icon for a turning arc while busy. setBusy and
 * the show and hide events lead to updateTurning, which lets the endless animation run while the
 * button is both busy and visible. Each tick stores an angle in m_angle and asks for a repaint,
 * and paintEvent reads that angle together with m_busy to choose what to draw.
 */
#include "review/qa/rag_qa_widgets.h"

#include "kit/app_icons.h"
#include "kit/app_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace norvale::review {

namespace {

// `owner` is both the animation's parent and the connection's context, so neither outlives it. The
// animation comes back stopped.
QVariantAnimation* turning(QObject* owner, std::function<void(qreal)> onAngle)
{
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(1000);
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, owner,
                     [onAngle = std::move(onAngle)](const QVariant& value) { onAngle(value.toReal()); });
    return turn;
}

void paintArc(QPainter& painter, const QRectF& box, qreal angle, const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so the
    // minus sign makes a growing angle turn clockwise. At 90 the arc starts at -1440, which is six
    // o'clock.
    painter.drawArc(box, int(-angle * 16), 270 * 16);
}

} // namespace

RagSendButton::RagSendButton(QWidget* parent)
    : QAbstractButton(parent), m_turn(turning(this, [this](qreal angle) {
          m_angle = angle;
          update();
      }))
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void RagSendButton::setBusy(bool busy)
{
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    updateTurning();
    update();
}

bool RagSendButton::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void RagSendButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // A button that became busy while hidden starts turning here.
    updateTurning();
}

void RagSendButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    updateTurning();
}

void RagSendButton::updateTurning()
{
    const bool turn = m_busy && isVisible();
    if (turn && !isTurning()) {
        m_turn->start();
    } else if (!turn) {
        m_turn->stop();
    }
}

void RagSendButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const kit::AppTheme& theme = kit::appThemeOf(this);
    // Busy is tested before enabled, so a disabled busy button still shows the arc.
    if (m_busy) {
        paintArc(painter, QRectF(rect()).adjusted(10, 10, -10, -10), m_angle, theme.scheme.primary, 2);
        return;
    }
    const bool enabled = isEnabled();
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? theme.scheme.primary : theme.scheme.surfaceContainerHighest);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    const QColor plane = enabled ? theme.scheme.onPrimary : theme.scheme.outline;
    kit::paintAppIcon(painter, QRectF(rect()).adjusted(9, 9, -9, -9), kit::AppIcon::send, plane);
}

} // namespace norvale::review

/*
 * Draws a spinning arc and builds the padded view that centres it. An endless animation writes the
 * angle and asks for a repaint, and the paint handler passes that angle to the shared arc routine.
 * Showing and hiding the ring start and stop the animation.
 */
#include "kit/widgets/loading_view.h"

#include "kit/app_theme.h"
#include "platform/desktop/motion_preference.h"

#include <QGridLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace norvale::kit {

LoadingRing::LoadingRing(QWidget* parent, int size, qreal stroke, qreal inset)
    : QWidget(parent), m_turn(new QVariantAnimation(this)), m_stroke(stroke), m_inset(inset)
{
    setFixedSize(size, size);
    m_turn->setStartValue(0.0);
    // 360 degrees is the same position as 0, so the loop restarts without a visible jump.
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

bool LoadingRing::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void LoadingRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The motion setting is read when the ring is shown, not while it turns.
    if (!isTurning() && !platform::reduceMotionEnabled()) {
        m_turn->start();
    }
}

void LoadingRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

void paintRingArc(QPainter& painter, const QRectF& box, const QColor& color, qreal stroke, qreal inset,
                  qreal angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, counter-clockwise, so the minus turns the ring
    // clockwise: an angle of 90 starts at -1440, and the span is 4320.
    painter.drawArc(box.adjusted(inset, inset, -inset, -inset), int(-angle * 16), 270 * 16);
    painter.restore();
}

void LoadingRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRingArc(painter, QRectF(rect()), appThemeOf(this).scheme.primary, m_stroke, m_inset, m_angle);
}

QWidget* buildLoadingView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("app-loading-view"));
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(0, 32, 0, 32);
    grid->addWidget(new LoadingRing(view), 0, 0, Qt::AlignCenter);
    return view;
}

} // namespace norvale::kit

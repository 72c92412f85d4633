/*
 * Draws a checkable button as a track with a sliding thumb. When Qt calls checkStateSet(),
 * animateTo() starts a slide or, for a hidden switch, jumps to the end. Each animation step stores
 * m_position and asks for a repaint; paintEvent() takes the thumb's place and the track's colour
 * from m_position, not from isChecked().
 */
#include "kit/widgets/app_switch.h"

#include "kit/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace norvale::kit {

namespace {

struct Track {
    int width;
    int height;
    // Between the track's edge and the thumb.
    int thumbInset;
    // Around the track, for the focus ring.
    int margin;
};

Track trackOf(AppSwitch::Size size)
{
    return size == AppSwitch::Size::compact ? Track{32, 18, 2, 1} : Track{44, 24, 3, 2};
}

} // namespace

AppSwitch::AppSwitch(QWidget* parent) : AppSwitch(Size::regular, parent) {}

AppSwitch::AppSwitch(Size size, QWidget* parent)
    : QAbstractButton(parent), m_size(size), m_slide(new QVariantAnimation(this))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(120);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toReal();
        update();
    });
}

QSize AppSwitch::sizeHint() const
{
    // The margin counts on both sides: regular gives 44 + 2 * 2 = 48 by 24 + 2 * 2 = 28, compact
    // 34 by 20.
    const Track track = trackOf(m_size);
    return {track.width + 2 * track.margin, track.height + 2 * track.margin};
}

void AppSwitch::checkStateSet()
{
    animateTo(isChecked());
}

void AppSwitch::animateTo(bool on)
{
    const qreal target = on ? 1.0 : 0.0;
    const bool sliding = m_slide->state() == QAbstractAnimation::Running;
    // During a slide m_position is somewhere in between, so the slide's end value is compared
    // instead.
    if (sliding ? m_slide->endValue().toReal() == target : m_position == target) {
        // Already there or on its way: setChecked with the same value slides nothing.
        return;
    }
    // Stopped before m_position is set directly below, or a running slide would overwrite it at
    // its next step.
    m_slide->stop();
    if (!isVisible()) {
        m_position = target;
        update();
        return;
    }
    // Starts from where the thumb is now, so a reversal does not jump: turned off at 0.3 on the
    // way to 1, it goes from 0.3 back to 0.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(target);
    m_slide->start();
}

bool AppSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void AppSwitch::keyPressEvent(QKeyEvent* event)
{
    // Space is the button's own key; Enter and Return toggle too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        if (isEnabled()) {
            click();
        }
        // Accepted, so the key does not go on to a parent such as a dialog, which would press its
        // default button.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void AppSwitch::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    const Track shape = trackOf(m_size);
    const QRectF track((width() - shape.width) / 2.0, (height() - shape.height) / 2.0, shape.width,
                       shape.height);
    const QColor off = theme.scheme.outlineVariant;
    const QColor on = theme.scheme.primary;
    // Mixes each channel in step with the thumb: the off colour at 0, the on colour at 1.
    const QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * m_position,
                                         off.greenF() + (on.greenF() - off.greenF()) * m_position,
                                         off.blueF() + (on.blueF() - off.blueF()) * m_position);
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(theme.scheme.primary, 0.35), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), shape.height / 2.0 + 1.5,
                                shape.height / 2.0 + 1.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, shape.height / 2.0, shape.height / 2.0);
    const qreal diameter = shape.height - 2 * shape.thumbInset;
    // Regular: the diameter is 24 - 6 = 18 and the travel 44 - 6 - 18 = 20, so the thumb's left
    // edge goes from 3 to 23 and its right edge ends at 41, 3 short of the track's end.
    const qreal travel = shape.width - 2 * shape.thumbInset - diameter;
    const QRectF thumb(track.left() + shape.thumbInset + travel * m_position, track.top() + shape.thumbInset,
                       diameter, diameter);
    painter.setBrush(theme.scheme.surface);
    painter.drawEllipse(thumb);
}

} // namespace norvale::kit

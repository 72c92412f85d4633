#include "kit/widgets/app_switch.h"

#include "kit/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace norvale::kit {

namespace {

constexpr int kTrackWidth = 44;
constexpr int kTrackHeight = 24;
constexpr int kThumbInset = 3;

} // namespace

AppSwitch::AppSwitch(QWidget* parent) : QAbstractButton(parent), m_slide(new QVariantAnimation(this))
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
    return {kTrackWidth + 4, kTrackHeight + 4};
}

void AppSwitch::checkStateSet()
{
    animateTo(isChecked());
}

void AppSwitch::animateTo(bool on)
{
    const qreal target = on ? 1.0 : 0.0;
    m_slide->stop();
    if (!isVisible()) {
        m_position = target;
        update();
        return;
    }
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
    const QRectF track((width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0, kTrackWidth,
                       kTrackHeight);
    const QColor off = theme.scheme.outlineVariant;
    const QColor on = theme.scheme.primary;
    const QColor fill = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * m_position,
                                         off.greenF() + (on.greenF() - off.greenF()) * m_position,
                                         off.blueF() + (on.blueF() - off.blueF()) * m_position);
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(theme.scheme.primary, 0.35), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kTrackHeight / 2.0 + 1.5,
                                kTrackHeight / 2.0 + 1.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    const qreal diameter = kTrackHeight - 2 * kThumbInset;
    const qreal travel = kTrackWidth - 2 * kThumbInset - diameter;
    const QRectF thumb(track.left() + kThumbInset + travel * m_position, track.top() + kThumbInset, diameter,
                       diameter);
    painter.setBrush(theme.scheme.surface);
    painter.drawEllipse(thumb);
}

} // namespace norvale::kit

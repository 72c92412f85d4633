/*
 * Swaps a button's label or icon for a progress ring and back again. Neither function stores state
 * of its own: the ring or animation is a direct child of the button, found by a name built from
 * the button's object name. That name must therefore stay the same from the busy call to the call
 * that ends it.
 */
#include "kit/widgets/busy_indicator.h"

#include "kit/app_theme.h"
#include "platform/desktop/motion_preference.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVariantAnimation>

namespace norvale::kit {

BusyIndicator::BusyIndicator(int size, QWidget* parent) : LoadingRing(parent, size, 2, 2)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void showButtonBusy(QPushButton* button, bool busy, const QString& label)
{
    const QString key = button->objectName() + QStringLiteral("-busy");
    auto* indicator = button->findChild<BusyIndicator*>(key, Qt::FindDirectChildrenOnly);
    // Deleting null does nothing, so ending a busy state that never began just sets the label.
    if (!busy) {
        delete indicator;
        button->setText(label);
        return;
    }
    button->setText(QString());
    if (indicator == nullptr) {
        indicator = new BusyIndicator(16, button);
        indicator->setObjectName(key);
    }
    // Repeated busy calls reuse the indicator and centre it again for the button's current size: a
    // 16 by 16 indicator in a 100 by 32 button lands at (42, 8).
    indicator->move((button->width() - indicator->width()) / 2, (button->height() - indicator->height()) / 2);
    indicator->show();
}

namespace {

QIcon ringIcon(QAbstractButton* button, qreal angle)
{
    const QSize size = button->iconSize();
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // The pixmap has `ratio` times the pixels, but its device pixel ratio lets both passes
        // draw in the same logical coordinates: a 16 by 16 icon gets pixmaps of 16 and 32 pixels a
        // side.
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintRingArc(painter, QRectF(QPointF(0, 0), QSizeF(size)), appThemeOf(button).scheme.primary, 2, 2,
                     angle);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

void showButtonIconBusy(QAbstractButton* button, bool busy, const QIcon& icon)
{
    const QString key = button->objectName() + QStringLiteral("-busy");
    auto* turn = button->findChild<QVariantAnimation*>(key, Qt::FindDirectChildrenOnly);
    if (!busy) {
        delete turn;
        button->setIcon(icon);
        return;
    }
    // A repeated busy call leaves the animation alone, so the turn does not jump back to 0.
    if (turn != nullptr) {
        return;
    }
    turn = new QVariantAnimation(button);
    turn->setObjectName(key);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(1000);
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, button,
                     [button](const QVariant& angle) { button->setIcon(ringIcon(button, angle.toReal())); });
    // Drawn here because an animation that is never started delivers no frames; with reduced
    // motion it still exists, marking the button as busy.
    button->setIcon(ringIcon(button, 0));
    if (!platform::reduceMotionEnabled()) {
        turn->start();
    }
}

} // namespace norvale::kit

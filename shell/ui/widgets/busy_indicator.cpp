/*
 * Shows a turning arc, and swaps it for a button's label while work runs. An endless animation
 * owned by the widget stores a new angle and requests a repaint, making one turn a second.
 */
#include "shell/ui/widgets/busy_indicator.h"

#include "shell/ui/app_theme.h"

#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

namespace norvale::shell {

BusyIndicator::BusyIndicator(int size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(size, size);
    // Clicks go through to the button underneath, so the indicator does not block them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* turn = new QVariantAnimation(this);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(1000);
    turn->setLoopCount(-1);
    connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
    turn->start();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(appThemeOf(this).scheme.primary, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Angles are in sixteenths of a degree and grow counter-clockwise, so the minus sign turns the
    // arc clockwise. The inset keeps the pen inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), int(-m_angle * 16), 270 * 16);
}

void showButtonBusy(QPushButton* button, bool busy, const QString& label)
{
    // The name finds the indicator of an earlier call, so repeated busy calls reuse it instead of
    // stacking another.
    const QString key = button->objectName() + QStringLiteral("-busy");
    auto* indicator = button->findChild<BusyIndicator*>(key, Qt::FindDirectChildrenOnly);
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
    indicator->move((button->width() - indicator->width()) / 2, (button->height() - indicator->height()) / 2);
    indicator->show();
}

} // namespace norvale::shell

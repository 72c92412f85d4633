#include "kit/widgets/busy_indicator.h"

#include <QPushButton>

namespace norvale::shell {

BusyIndicator::BusyIndicator(int size, QWidget* parent) : LoadingRing(parent, size, 2, 2)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void showButtonBusy(QPushButton* button, bool busy, const QString& label)
{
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

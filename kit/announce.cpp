#include "kit/announce.h"

#include <QAccessible>
#include <QWidget>

namespace norvale::kit {

void announceAlert(QWidget* line)
{
    if (line == nullptr) {
        return;
    }
    QAccessibleEvent event(line, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace norvale::kit

#include "kit/tab_turn.h"

#include <QList>
#include <QSet>
#include <QWidget>

namespace norvale::kit {

void takeTurnWhereHeld(QWidget* holder)
{
    QWidget* window = holder->window();
    // The holder if it takes the focus, else the last control before it in the chain: Qt orders
    // only widgets that take the focus.
    QWidget* above = holder;
    while (above != window && (above->focusPolicy() == Qt::NoFocus || holder->isAncestorOf(above))) {
        above = above->previousInFocusChain();
    }
    if (above == window) {
        return; // nothing before it: the chain starts with it already
    }
    QList<QWidget*> inside;
    for (QWidget* w = holder->nextInFocusChain(); w != holder; w = w->nextInFocusChain()) {
        if (holder->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus) {
            inside << w;
        }
    }
    // Qt moves a widget with the children that follow it in the chain: those are in place with it.
    QSet<const QWidget*> placed;
    for (QWidget* w : inside) {
        if (placed.contains(w)) {
            continue;
        }
        QWidget::setTabOrder(above, w);
        above = w;
        for (QWidget* next = w->nextInFocusChain(); w->isAncestorOf(next); next = next->nextInFocusChain()) {
            placed << next;
        }
    }
}

int rowInPlaceOf(int removed, int count)
{
    const int row = removed < count ? removed : removed - 1;
    return row >= 0 && row < count ? row : -1;
}

} // namespace norvale::kit

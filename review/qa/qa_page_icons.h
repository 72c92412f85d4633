#pragma once

#include <QColor>
#include <QIcon>

class QPainter;

namespace norvale::review {

// The icons of the Q&A page, drawn in code on a 24-unit grid.
enum class QaPageIcon {
    edit,         // a pencil
    trash,        // a bin with a lid
    search,       // a magnifier
    more,         // three dots in a row
    collapseLeft, // two angles pointing left
    expandRight,  // two angles pointing right
};

void paintQaPageIcon(QPainter& painter, const QRectF& rect, QaPageIcon icon, const QColor& color);
QIcon qaPageIcon(QaPageIcon icon, const QColor& color, int size);

} // namespace norvale::review

/*
 * Arranges layout items in wrapping rows and works out the height they need. One routine, arrange,
 * does both jobs: heightForWidth runs it without moving anything, and setGeometry runs it again to
 * place the items, so the height reported and the rows shown come from the same arithmetic. The
 * size hints are worked out apart from it, straight from the items. The layout owns the items in
 * its list.
 */
#include "kit/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace norvale::kit {

FlowLayout::FlowLayout(QWidget* parent, int spacing, bool centred)
    : QLayout(parent), m_gap(spacing), m_centred(centred)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Whoever takes an item owns
    // it, hence the delete.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row holding everything; the height follows heightForWidth once the width is known.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_gap : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // An item wider than the whole row gets the row's width (never less than its minimum), so it
    // shortens its own text instead of running past the edge.
    const auto fitted = [&area](QLayoutItem* item) {
        QSize hint = item->sizeHint();
        if (hint.width() > area.width()) {
            hint.setWidth(std::max(area.width(), item->minimumSize().width()));
        }
        return hint;
    };
    int y = area.y();
    QList<QLayoutItem*> row;
    int rowWidth = 0;
    int rowHeight = 0;

    const auto placeRow = [&] {
        if (apply) {
            // An item held at its minimum width can exceed the area; the zero keeps such a row
            // from starting left of it.
            int x = area.x() + (m_centred ? std::max(0, (area.width() - rowWidth) / 2) : 0);
            for (QLayoutItem* item : row) {
                const QSize hint = fitted(item);
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - hint.height()) / 2), hint));
                x += hint.width() + m_gap;
            }
        }
        y += rowHeight;
    };

    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = fitted(item);
        const int widthWith = rowWidth + (row.isEmpty() ? 0 : m_gap) + hint.width();
        // With a width of 100 and a gap of 6, items 40 and 50 wide share a row (96); one 30 wide
        // would make it 132, so it starts the next. An empty row takes any item, otherwise one too
        // wide would first place a blank row.
        if (!row.isEmpty() && widthWith > area.width()) {
            placeRow();
            y += m_gap;
            row.clear();
            rowWidth = 0;
            rowHeight = 0;
        }
        rowWidth += (row.isEmpty() ? 0 : m_gap) + hint.width();
        rowHeight = std::max(rowHeight, hint.height());
        row.append(item);
    }
    if (!row.isEmpty()) {
        placeRow();
    }
    const QMargins margins = contentsMargins();
    // y started below the top margin, so the difference already includes it and only the bottom
    // margin is missing.
    return y - rect.y() + margins.bottom();
}

} // namespace norvale::kit

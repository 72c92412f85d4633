#pragma once

// Rows of a model/view list found by key, as widgets are found by their objectName: each row
// carries its key in the kit's row-key role (kit/row_key_role.h).

#include <QModelIndex>
#include <QRect>
#include <QString>

class QAbstractItemView;

namespace norvale::test {

// The index of the row (column 0, under the view's root) whose key is `key`; invalid when no row has it.
QModelIndex rowByKey(const QAbstractItemView* view, const QString& key);

// Where that row is drawn, in the coordinates of the view's viewport; empty when no row has the key
// or the row is not laid out (hidden, or the view not shown).
QRect rowRectByKey(const QAbstractItemView* view, const QString& key);

// Scrolls the row into view and clicks its centre on the viewport, as a user would. False, with
// nothing clicked, when no row has the key or it cannot be shown.
bool clickRowByKey(QAbstractItemView* view, const QString& key);

} // namespace norvale::test

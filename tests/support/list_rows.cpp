/*
 * Finds list rows through the view's model and turns the index into a viewport rectangle or a
 * click. The lookup comes first in both other functions, so a null view, a missing model or an
 * unknown key ends there as an invalid index.
 */
#include "support/list_rows.h"

#include "kit/row_key_role.h"
#include "support/widget_input.h"

#include <QAbstractItemView>

namespace norvale::test {

QModelIndex rowByKey(const QAbstractItemView* view, const QString& key)
{
    const QAbstractItemModel* model = view != nullptr ? view->model() : nullptr;
    if (model == nullptr) {
        return {};
    }
    const QModelIndexList found =
        model->match(model->index(0, 0, view->rootIndex()), kit::kRowKeyRole, key, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.front();
}

QRect rowRectByKey(const QAbstractItemView* view, const QString& key)
{
    const QModelIndex row = rowByKey(view, key);
    return row.isValid() ? view->visualRect(row) : QRect();
}

bool clickRowByKey(QAbstractItemView* view, const QString& key)
{
    const QModelIndex row = rowByKey(view, key);
    if (!row.isValid()) {
        return false;
    }
    // Scrolling must precede visualRect(), whose result is in viewport coordinates and moves with
    // the scroll position.
    view->scrollTo(row);
    const QRect rect = view->visualRect(row);
    if (rect.isEmpty() || !view->viewport()->rect().contains(rect.center())) {
        return false;
    }
    click(view->viewport(), rect.center());
    return true;
}

} // namespace norvale::test

#pragma once

// pull-to-refresh: the one place the action items list gets its refresh-by-pulling container.
// Until the application's shared pull-to-refresh area is joined here, this is a plain scroll area
// that holds the list and remembers what a pull runs (TodosRefreshArea::pull runs it, as a pull
// at the list's top will).

#include <QScrollArea>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::review {

class TodosRefreshArea final : public QScrollArea {
    Q_OBJECT
public:
    TodosRefreshArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent = nullptr);

    // What pulling the list down at its top does.
    QCoro::Task<void> pull();

private:
    std::function<QCoro::Task<void>()> m_onRefresh;
};

} // namespace norvale::review

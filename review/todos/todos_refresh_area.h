#pragma once

// The action items list's refresh-by-pulling container: the application's pull-to-refresh area.
// The list scrolls itself, so this area never scrolls: a wheel turned up at the list's top reaches
// it and pulls. `pull` runs the refresh directly and completes with it.

#include "kit/widgets/pull_to_refresh_area.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::review {

class TodosRefreshArea final : public kit::PullToRefreshArea {
    Q_OBJECT
public:
    TodosRefreshArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent = nullptr);

    // What pulling the list down at its top does.
    QCoro::Task<void> pull();

private:
    std::function<QCoro::Task<void>()> m_onRefresh;
};

} // namespace norvale::review

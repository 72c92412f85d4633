/*
 * Sets up the pull area without a frame or scroll bars of its own, and lets pull await the refresh
 * callback, or finish at once when there is none.
 */
#include "review/todos/todos_refresh_area.h"

namespace norvale::review {

// The base is initialised before the member, so onRefresh is still whole when passed to it.
TodosRefreshArea::TodosRefreshArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent)
    : kit::PullToRefreshArea(onRefresh, parent), m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("todos-refresh-area"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QCoro::Task<void> TodosRefreshArea::pull()
{
    if (m_onRefresh) {
        auto refresh = m_onRefresh();
        co_await std::move(refresh);
    }
}

} // namespace norvale::review

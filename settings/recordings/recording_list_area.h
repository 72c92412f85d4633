#pragma once

#include <QScrollArea>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::settings {

// The scrolling list of the recordings page; `onRefresh` is what a pull runs.
// pull-to-refresh: this is a plain scroll area until the kit's PullToRefreshArea lands; then this
// one function returns `new kit::PullToRefreshArea(std::move(onRefresh), parent)`.
QScrollArea* createRecordingListArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent);

} // namespace norvale::settings

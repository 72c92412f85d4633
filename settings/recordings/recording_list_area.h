#pragma once

#include <QScrollArea>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::settings {

// The scrolling list of the recordings page: pulled down at its top, it runs `onRefresh`.
QScrollArea* createRecordingListArea(std::function<QCoro::Task<void>()> onRefresh, QWidget* parent);

} // namespace norvale::settings

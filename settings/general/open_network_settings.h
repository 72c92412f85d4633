#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace norvale::settings {

// Pushes the network proxy page and, once it has closed and `context` is still shown, has the
// stored proxy configuration read again: proxyConfigProvider is invalidated and the settings
// controller takes proxyConfigGet's answer (a failure is logged and the summary keeps its text).
QCoro::Task<void> openNetworkSettings(QPointer<QWidget> context);

} // namespace norvale::settings

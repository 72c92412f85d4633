/*
 * Keeps one process-wide guarded pointer to the registered host, which reads null once that widget
 * is destroyed.
 */
#include "kit/app_host.h"

namespace norvale::kit {

namespace {

QPointer<QWidget>& hostSlot()
{
    static QPointer<QWidget> host;
    return host;
}

} // namespace

void registerAppHost(QWidget* host)
{
    hostSlot() = host;
}

QPointer<QWidget> appHost()
{
    return hostSlot();
}

} // namespace norvale::kit

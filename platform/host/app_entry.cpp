/*
 * Puts an empty shell widget into the host's window and shows it.
 */
#include "platform/host/app_entry.h"

#include <QMainWindow>
#include <QWidget>

extern "C" Q_DECL_EXPORT int norvale_app_start(const NorvaleHostContext* context)
{
    // The size is tested first because a shorter struct may not hold window.
    if (context == nullptr || context->structSize < static_cast<int>(sizeof(NorvaleHostContext)) ||
        context->window == nullptr) {
        return 2;
    }
    QMainWindow* window = context->window;
    auto* shell = new QWidget(window);
    shell->setObjectName(QStringLiteral("app-shell"));
    window->setCentralWidget(shell);
    window->show();
    return 0;
}

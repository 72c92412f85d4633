#pragma once

// The about page's "导出诊断包": asks, lets the user choose where, saves the package there and shows
// where it went.
//
//     detach(QStringLiteral("diagnostics"), exportDiagnostics(QPointer<QWidget>(page)));

#include "platform/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale::settings {

// From a suggested file name to the chosen path, or none when the user cancels.
using PickSavePathFunction = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;

// The save step of the export: the platform's save dialog titled "导出诊断包" for zip files.
inline const platform::StateProvider<std::shared_ptr<const PickSavePathFunction>>
    pickDiagnosticsSavePathProvider = platform::stateProvider<std::shared_ptr<const PickSavePathFunction>>(
        QStringLiteral("pickDiagnosticsSavePathProvider"), nullptr);

// The function in use: the provider's, or the save dialog when it holds none.
PickSavePathFunction diagnosticsSavePathPicker();

QCoro::Task<void> exportDiagnostics(QPointer<QWidget> context);

// The text of the export's confirmation.
QString diagnosticsExportConfirmText();

} // namespace norvale::settings

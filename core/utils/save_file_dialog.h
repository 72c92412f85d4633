#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::core {

// The platform's save dialog with `title`, `suggestedName` and a filter of the allowed extensions
// (given without the dot, e.g. "wav"), without an owner window. Opens without a nested event
// loop; completes with the chosen path, or nothing when the user cancels.
QCoro::Task<std::optional<QString>> saveFileDialog(QStringList extensions, QString title,
                                                   QString suggestedName);

} // namespace norvale::core

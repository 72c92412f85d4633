#pragma once

#include "platform/state/provider_container.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale::core {

// The platform's save dialog with `title`, `suggestedName` and a filter of the allowed extensions
// (given without the dot, e.g. "wav"), owned by the application's active window (the one the user
// asked from; none when no window of the program is active), in the folder last chosen for files of
// these extensions, or the user's Documents (newFileDialog). Opens without a nested event loop;
// completes with the chosen path, or nothing when the user cancels.
QCoro::Task<std::optional<QString>> saveFileDialog(QStringList extensions, QString title,
                                                   QString suggestedName);

// The save-file step of the features that write a file the user names (allowed extensions, title,
// suggested name), replaceable in tests.
using SaveFileFunction = std::function<QCoro::Task<std::optional<QString>>(
    QStringList extensions, QString title, QString suggestedName)>;

// The save-file function features use; saveFileDialog unless replaced. Set to nullptr, its users fall
// back to saveFileDialog.
inline const platform::StateProvider<std::shared_ptr<const SaveFileFunction>> saveFileDialogProvider =
    platform::stateProvider<std::shared_ptr<const SaveFileFunction>>(
        QStringLiteral("saveFileDialogProvider"), std::make_shared<const SaveFileFunction>(&saveFileDialog));

} // namespace norvale::core

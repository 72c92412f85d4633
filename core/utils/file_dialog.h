#pragma once

// A file dialog awaited without a nested event loop: the caller builds and configures it (title,
// mode, filters, parent), this opens it and answers with what was chosen.
//
//     auto* dialog = new QFileDialog(page->window(), QStringLiteral("选择材料"));
//     dialog->setFileMode(QFileDialog::ExistingFiles);
//     const QStringList paths = co_await chosenFiles(dialog);

#include <QStringList>
#include <qcoro/qcorotask.h>

class QFileDialog;

namespace norvale::core {

// Opens `dialog` and completes with its selected files once accepted; empty when it is cancelled
// or destroyed unanswered (its window went, the application quits). The dialog deletes itself
// after it answered.
QCoro::Task<QStringList> chosenFiles(QFileDialog* dialog);

} // namespace norvale::core

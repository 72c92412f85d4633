#pragma once

// A file dialog awaited without a nested event loop: the caller makes it for a kind of file, sets
// it up (mode, filters, suggested name), and this opens it and answers with what was chosen.
//
//     auto* dialog = newFileDialog(page->window(), QStringLiteral("选择材料"), QStringLiteral("materials"));
//     dialog->setFileMode(QFileDialog::ExistingFiles);
//     const QStringList paths = co_await chosenFiles(dialog);

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QFileDialog;
class QWidget;

namespace norvale::core {

// A file dialog on `parent` titled `title` for files of `kind` (a name of its own for each kind:
// its extensions, say). It opens in the folder last chosen in a dialog of that kind during this
// run while that folder is still there, else in the user's Documents (their home when there is no
// such folder), never in the program's working folder; a choice made in it becomes its kind's
// folder. A suggested name is given after this, so that it lands in that folder.
QFileDialog* newFileDialog(QWidget* parent, const QString& title, const QString& kind);

// The folder a dialog of `kind` opens in now (see newFileDialog).
QString fileDialogFolder(const QString& kind);

// The kind of the dialogs of these extensions: a save and an open of the same files share it.
QString fileKindOf(const QStringList& extensions);

// Opens `dialog` and completes with its selected files once accepted; empty when it is cancelled
// or destroyed unanswered (its window went, the application quits). The dialog deletes itself
// after it answered.
QCoro::Task<QStringList> chosenFiles(QFileDialog* dialog);

} // namespace norvale::core

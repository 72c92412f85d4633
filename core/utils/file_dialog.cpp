/*
 * Remembers, for each kind of file, the folder of the last accepted choice and opens later dialogs
 * of that kind there. The map is filled by the dialog's own selection signal and read when the
 * next dialog is built. Waiting for the answer is a separate step, resumed by the signals that end
 * the dialog.
 */
#include "core/utils/file_dialog.h"

#include "platform/async/completer.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace norvale::core {

namespace {

QHash<QString, QString>& chosenFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

QString fileDialogFolder(const QString& kind)
{
    // A kind without a choice yet gives an empty text, and a remembered folder may have been
    // removed since; both fall back to documentsFolder.
    const QString chosen = chosenFolders().value(kind);
    return !chosen.isEmpty() && QFileInfo(chosen).isDir() ? chosen : documentsFolder();
}

QString fileKindOf(const QStringList& extensions)
{
    QStringList kinds;
    for (const QString& extension : extensions) {
        kinds << extension.toLower();
    }
    // Sorted so that the order given does not matter: {"TXT", "md"} and {"md", "txt"} both become
    // "md txt".
    kinds.sort();
    return kinds.join(QLatin1Char(' '));
}

QFileDialog* newFileDialog(QWidget* parent, const QString& title, const QString& kind)
{
    // With no folder of its own, Qt's dialog opens in the working folder: the program's own one
    // when started from a shortcut, where a user keeps nothing.
    auto* dialog = new QFileDialog(parent, title, fileDialogFolder(kind));
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [kind](const QStringList& files) {
        if (!files.isEmpty() && !files.first().isEmpty()) {
            chosenFolders().insert(kind, QFileInfo(files.first()).absolutePath());
        }
    });
    return dialog;
}

QCoro::Task<QStringList> chosenFiles(QFileDialog* dialog)
{
    platform::Completer<QStringList> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) mutable {
        const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        // Deleted through the event loop, since the dialog is still emitting this signal.
        dialog->deleteLater();
        answer.complete(chosen);
    });
    // Destroyed without an answer: nothing was chosen.
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.complete(QStringList{}); });
    // Returns at once, so both signals are connected before it.
    dialog->open();
    QStringList paths = co_await answer.wait();
    co_return paths;
}

} // namespace norvale::core

#include "core/utils/file_dialog.h"

#include "platform/async/completer.h"

#include <QDialog>
#include <QFileDialog>

namespace norvale::core {

QCoro::Task<QStringList> chosenFiles(QFileDialog* dialog)
{
    platform::Completer<QStringList> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) mutable {
        const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        dialog->deleteLater();
        answer.complete(chosen);
    });
    // Destroyed without an answer: nothing was chosen.
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.complete(QStringList{}); });
    dialog->open();
    QStringList paths = co_await answer.wait();
    co_return paths;
}

} // namespace norvale::core

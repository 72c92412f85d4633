#include "core/utils/save_file_dialog.h"

#include "platform/async/completer.h"

#include <QDialog>
#include <QFileDialog>

namespace norvale::core {

namespace {

QStringList cleanExtensions(const QStringList& extensions)
{
    QStringList cleaned;
    for (QString extension : extensions) {
        while (extension.startsWith(QLatin1Char('.'))) {
            extension.remove(0, 1);
        }
        if (!extension.isEmpty()) {
            cleaned << extension;
        }
    }
    return cleaned;
}

// "WAV (*.wav)", or "QSB/ZIP (*.qsb *.zip)" for several extensions.
QString nameFilterFor(const QStringList& extensions)
{
    QStringList labels;
    QStringList patterns;
    for (const QString& extension : extensions) {
        labels << extension.toUpper();
        patterns << QStringLiteral("*.") + extension;
    }
    return labels.join(QLatin1Char('/')) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

} // namespace

QCoro::Task<std::optional<QString>> saveFileDialog(QStringList extensions, QString title,
                                                   QString suggestedName)
{
    auto* dialog = new QFileDialog(nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QStringList allowed = cleanExtensions(extensions);
    if (!allowed.isEmpty()) {
        dialog->setNameFilter(nameFilterFor(allowed));
        dialog->setDefaultSuffix(allowed.first());
    }
    dialog->selectFile(suggestedName);

    platform::Completer<std::optional<QString>> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) mutable {
        const QStringList chosen = dialog->selectedFiles();
        dialog->deleteLater();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty()) {
            answer.complete(chosen.first());
        } else {
            answer.complete(std::nullopt);
        }
    });
    // Destroyed without an answer (the application quits): nothing was chosen.
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.complete(std::nullopt); });
    dialog->open();
    std::optional<QString> path = co_await answer.wait();
    co_return path;
}

} // namespace norvale::core

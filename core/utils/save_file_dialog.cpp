/*
 * Asks the user where to save a file, as a coroutine around the dialog that newFileDialog makes.
 * The extensions are cleaned first, and that one list then picks the file kind, the name filter
 * and the default suffix, so the three agree. An empty answer from chosenFiles becomes nullopt.
 */
#include "core/utils/save_file_dialog.h"

#include "core/utils/file_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>

namespace norvale::core {

namespace {

QStringList cleanExtensions(const QStringList& extensions)
{
    QStringList cleaned;
    for (QString extension : extensions) {
        // "..wav" becomes "wav"; "." becomes empty and is dropped below, so the filter never gets
        // a bare "*." pattern.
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
    // On the window the user asked from, so it is modal to it and centred on it.
    const QStringList allowed = cleanExtensions(extensions);
    auto* dialog = newFileDialog(QApplication::activeWindow(), title, fileKindOf(allowed));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Without a usable extension the dialog gets no filter and no suffix; first() needs a list
    // that is not empty.
    if (!allowed.isEmpty()) {
        dialog->setNameFilter(nameFilterFor(allowed));
        dialog->setDefaultSuffix(allowed.first());
    }
    dialog->selectFile(suggestedName);

    const QStringList chosen = co_await chosenFiles(dialog);
    if (chosen.isEmpty() || chosen.first().isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

} // namespace norvale::core

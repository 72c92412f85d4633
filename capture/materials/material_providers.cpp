/*
 * Supplies the clipboard reader, the file picker and the temporary directory for materials, each
 * of which can be replaced. An install function stores an override in a function-local static and
 * returns the one before it, so the caller can put it back. The matching create function gives the
 * override if one is set and the system version otherwise, so installing an empty function or
 * nullopt brings the default back.
 */
#include "capture/materials/material_providers.h"

#include "platform/async/completer.h"
#include "platform/desktop/clipboard_image_reader.h"

#include <QDir>
#include <QFileDialog>

namespace norvale::capture {

namespace {

// Built on first use, so an install call made during the setup of other statics still finds a
// valid object.
ClipboardImageReader& installedReader()
{
    static ClipboardImageReader reader;
    return reader;
}

MaterialFilePicker& installedPicker()
{
    static MaterialFilePicker picker;
    return picker;
}

std::optional<QString>& installedTempDir()
{
    static std::optional<QString> path;
    return path;
}

} // namespace

ClipboardImageReader installClipboardImageReader(ClipboardImageReader reader)
{
    return std::exchange(installedReader(), std::move(reader));
}

MaterialFilePicker installMaterialFilePicker(MaterialFilePicker picker)
{
    return std::exchange(installedPicker(), std::move(picker));
}

std::optional<QString> installTempDirPath(std::optional<QString> path)
{
    return std::exchange(installedTempDir(), std::move(path));
}

ClipboardImageReader createClipboardImageReader(platform::Ref)
{
    return installedReader() ? installedReader() : ClipboardImageReader(&readSystemClipboardImage);
}

MaterialFilePicker createMaterialFilePicker(platform::Ref)
{
    return installedPicker() ? installedPicker() : MaterialFilePicker(&pickMaterialFiles);
}

QString createTempDirPath(platform::Ref)
{
    return installedTempDir().value_or(QDir::tempPath());
}

QCoro::Task<std::optional<QByteArray>> readSystemClipboardImage()
{
    co_return platform::readClipboardImage();
}

// Suspends until a dialog handler completes the answer, without a nested event loop; a cancelled
// dialog gives an empty list.
QCoro::Task<QStringList> pickMaterialFiles()
{
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("选择材料"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    platform::Completer<QStringList> answer;
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) mutable {
        QStringList chosen;
        if (result == QDialog::Accepted) {
            for (const QString& path : dialog->selectedFiles()) {
                if (!path.isEmpty()) {
                    chosen << path;
                }
            }
        }
        // Deletion waits for the event loop, so the dialog outlives this handler. The destroyed
        // handler below then runs too, after the answer given here.
        dialog->deleteLater();
        answer.complete(chosen);
    });
    // Destroyed without an answer (the application quits): nothing was chosen.
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.complete(QStringList{}); });
    dialog->open();
    QStringList paths = co_await answer.wait();
    co_return paths;
}

} // namespace norvale::capture

/*
 * Keeps one process-wide override slot each for the clipboard reader, the file picker and the
 * temporary folder, and lets the provider factories choose between the override and the real
 * system source. The install functions swap a slot and hand back what it held, so a caller can put
 * the earlier value back. A factory looks at its slot only when it runs, so an install has to come
 * before the provider is created.
 */
#include "shared/materials/material_providers.h"

#include "core/utils/file_dialog.h"
#include "kit/app_host.h"
#include "platform/desktop/clipboard_image_reader.h"

#include <QDir>
#include <QFileDialog>

namespace norvale::shared {

namespace {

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
    // An empty std::function tests false, which is how installing an empty value brings the
    // default back. The result is a copy, so a later install does not change a reader already
    // handed out.
    return installedReader() ? installedReader() : ClipboardImageReader(&readSystemClipboardImage);
}

MaterialFilePicker createMaterialFilePicker(platform::Ref)
{
    return installedPicker() ? installedPicker() : MaterialFilePicker(&pickMaterialFiles);
}

QString createTempDirPath(platform::Ref)
{
    // Only nullopt falls back to the system's folder.
    return installedTempDir().value_or(QDir::tempPath());
}

QCoro::Task<std::optional<QByteArray>> readSystemClipboardImage()
{
    // Nothing is awaited: this is a coroutine only to fit the ClipboardImageReader signature.
    co_return platform::readClipboardImage();
}

QCoro::Task<QStringList> pickMaterialFiles()
{
    // On the application's window: modal to it and centred on it.
    auto* dialog =
        core::newFileDialog(kit::appHost(), QStringLiteral("选择材料"), QStringLiteral("materials"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    const QStringList selected = co_await core::chosenFiles(dialog);
    QStringList paths;
    for (const QString& path : selected) {
        if (!path.isEmpty()) {
            paths << path;
        }
    }
    co_return paths;
}

} // namespace norvale::shared

#pragma once

// What the material features read instead of the clipboard, the temporary folder and the file dialog
// themselves; tests override them.

#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace norvale::shared {

// The clipboard's image bytes, or none.
using ClipboardImageReader = std::function<QCoro::Task<std::optional<QByteArray>>()>;
// The chosen files' paths; empty when cancelled.
using MaterialFilePicker = std::function<QCoro::Task<QStringList>()>;

QCoro::Task<std::optional<QByteArray>> readSystemClipboardImage();
// The open dialog for any file, several at once, on the application's window (appHost()), opened
// without a nested event loop.
QCoro::Task<QStringList> pickMaterialFiles();

// What the providers below give instead of their defaults when created while one is installed (a
// test's stand-ins); each returns the previous one, an empty value restores the default.
ClipboardImageReader installClipboardImageReader(ClipboardImageReader reader);
MaterialFilePicker installMaterialFilePicker(MaterialFilePicker picker);
std::optional<QString> installTempDirPath(std::optional<QString> path);

ClipboardImageReader createClipboardImageReader(platform::Ref ref);
MaterialFilePicker createMaterialFilePicker(platform::Ref ref);
QString createTempDirPath(platform::Ref ref);

inline const platform::Provider<ClipboardImageReader> clipboardImageReaderProvider{
    QStringLiteral("clipboardImageReaderProvider"), &createClipboardImageReader};

inline const platform::Provider<QString> tempDirPathProvider{QStringLiteral("tempDirPathProvider"),
                                                             &createTempDirPath};

inline const platform::Provider<MaterialFilePicker> materialFilePickerProvider{
    QStringLiteral("materialFilePickerProvider"), &createMaterialFilePicker};

} // namespace norvale::shared

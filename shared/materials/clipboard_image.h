#pragma once

// Clipboard screenshots as files: which image format the bytes are, writing them under a fresh
// temporary name, and deleting such a file afterwards.
//
//     const SavedPaste saved = saveClipboardImage(bytes, tempDir); // throws ClipboardImageException
//     ...                                                         // convert saved.path
//     deleteTempFileQuietly(saved.path);

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace norvale::shared {

// A written screenshot: the file and the name shown for it.
struct SavedPaste {
    QString path;
    QString displayName;
    bool operator==(const SavedPaste&) const = default;
};

// "png", "jpg", "bmp" or "webp" by the leading bytes; anything unrecognised is "png" (with a debug
// line naming the first bytes).
QString sniffImageFormat(const QByteArray& bytes);
// The format sniffImageFormat recognises in the leading bytes, or nothing for bytes of no image.
std::optional<QString> recognisedImageFormat(const QByteArray& bytes);
// How many leading bytes the sniffing reads.
inline constexpr qsizetype kImageSniffBytes = 12;

// Writes `bytes` into `tempDir` as "quastel_paste_<ms>.<ext>" (a BMP re-encoded as PNG when it
// decodes), created new with mode 0600 and flushed to disk; a name already taken moves on to the next
// millisecond, so two pastes never share a file, and a planted link is never followed. The display
// name is "截图-<hhmmss>.<ext>" in local time. Throws core::ClipboardImageException("截图保存失败，请重试")
// when the file cannot be written.
SavedPaste saveClipboardImage(const QByteArray& bytes, const QString& tempDir);

// The clock saveClipboardImage reads; tests pin it. Returns the previous one.
using PasteClock = std::function<QDateTime()>;
PasteClock setPasteClock(PasteClock clock);

// Deletes the file; a failure is only a debug line.
void deleteTempFileQuietly(const QString& path);

// The shown name of a picked or dropped path: what follows the last slash or backslash.
QString pickedFileName(const QString& path);

} // namespace norvale::shared

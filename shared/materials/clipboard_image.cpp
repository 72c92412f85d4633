/*
 * Turns clipboard image bytes into a temporary file that the material conversion can read by path.
 * The leading bytes decide the extension, a BMP is re-encoded as PNG where possible, and the
 * result is written under a name taken from the clock. The caller owns the file afterwards and
 * removes it with the quiet delete. The clock sits behind a replaceable function, so the generated
 * names can be made predictable.
 */
#include "shared/materials/clipboard_image.h"

#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "core/utils/native_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstring>

namespace norvale::shared {

namespace {

const QString kTag = QStringLiteral("clipboard_image");
const QString kSaveFailed = QStringLiteral("截图保存失败，请重试");

// Tries this many following milliseconds when a name is taken.
constexpr int kNameAttempts = 1000;

// Returned by reference so that setPasteClock can replace it; the local static is built on first
// use, whatever the order in which other globals are initialised.
PasteClock& pasteClock()
{
    static PasteClock clock = [] { return QDateTime::currentDateTime(); };
    return clock;
}

bool startsWith(const QByteArray& bytes, qsizetype offset, const char* magic)
{
    const qsizetype length = static_cast<qsizetype>(std::strlen(magic));
    // The length check comes first, so empty or truncated input is simply no match. The magic is
    // measured with strlen and therefore cannot contain a zero byte.
    return bytes.size() >= offset + length && bytes.mid(offset, length) == QByteArray(magic, length);
}

} // namespace

std::optional<QString> recognisedImageFormat(const QByteArray& bytes)
{
    // Four bytes are compared, but input shorter than the full eight-byte PNG signature is
    // refused.
    if (bytes.size() >= 8 && startsWith(bytes, 0, "\x89PNG")) {
        return QStringLiteral("png");
    }
    if (startsWith(bytes, 0, "\xFF\xD8\xFF")) {
        return QStringLiteral("jpg");
    }
    if (startsWith(bytes, 0, "BM")) {
        return QStringLiteral("bmp");
    }
    // Bytes 4 to 7 of a RIFF file hold its size, so they are skipped between the two marks.
    if (bytes.size() >= 12 && startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) {
        return QStringLiteral("webp");
    }
    return std::nullopt;
}

QString sniffImageFormat(const QByteArray& bytes)
{
    if (std::optional<QString> known = recognisedImageFormat(bytes)) {
        return *known;
    }
    QStringList head;
    for (qsizetype i = 0; i < std::min<qsizetype>(4, bytes.size()); ++i) {
        // Without the cast a byte such as 0xFF could be a negative char and print as a long
        // sign-extended number instead of "ff".
        head << QStringLiteral("%1").arg(static_cast<quint8>(bytes.at(i)), 2, 16, QLatin1Char('0'));
    }
    core::logDebug(kTag,
                   QStringLiteral("剪贴板图片魔数未知（前4字节 %1），兜底按 png 落盘").arg(head.join(u' ')));
    return QStringLiteral("png");
}

PasteClock setPasteClock(PasteClock clock)
{
    PasteClock previous = std::move(pasteClock());
    // An empty function puts the system clock back, so saveClipboardImage always has something to
    // call.
    pasteClock() = clock ? std::move(clock) : PasteClock([] { return QDateTime::currentDateTime(); });
    return previous;
}

SavedPaste saveClipboardImage(const QByteArray& bytes, const QString& tempDir)
{
    QString ext = sniffImageFormat(bytes);
    QByteArray data = bytes;
    if (ext == QStringLiteral("bmp")) {
        try {
            const QImage image = QImage::fromData(bytes, "BMP");
            if (image.isNull()) {
                core::logWarn(kTag, QStringLiteral("BMP 解码返回 null（内容损坏），降级原样落 .bmp"));
            } else {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (!image.save(&buffer, "PNG")) {
                    // Lands in the handler below. `data` and `ext` change together after a
                    // successful encode, so a failure leaves the original bytes with the "bmp"
                    // extension.
                    throw std::runtime_error("PNG encoder failed");
                }
                data = png;
                ext = QStringLiteral("png");
            }
        } catch (const std::exception& error) {
            core::logWarn(kTag, QStringLiteral("BMP→PNG 重编码失败，降级原样落 .bmp: ") +
                                    QString::fromUtf8(error.what()));
        }
    }

    // Read once, so both names come from the same moment: at 14:05:09 the shown name ends in
    // "140509.png" for a PNG.
    const QDateTime now = pasteClock()();
    const QString displayName = QStringLiteral("截图-") + now.toString(QStringLiteral("HHmmss")) + u'.' + ext;
    const qint64 ms = now.toMSecsSinceEpoch();
    const QDir dir(tempDir);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString path = dir.filePath(QStringLiteral("quastel_paste_%1.%2").arg(ms + attempt).arg(ext));
        const core::ExclusiveWrite written = core::writeExclusiveFile(path, data);
        if (written.outcome == core::ExclusiveWrite::Outcome::nameTaken) {
            continue; // taken (or a planted link): the next millisecond
        }
        // Just a taken name is worth another attempt; other failures end the loop at once and
        // carry the path and the reason.
        if (written.outcome != core::ExclusiveWrite::Outcome::written) {
            throw core::ClipboardImageException(kSaveFailed, path + QStringLiteral(": ") + written.error);
        }
        return {path, displayName};
    }
    throw core::ClipboardImageException(kSaveFailed, tempDir + QStringLiteral(": no free name"));
}

void deleteTempFileQuietly(const QString& path)
{
    QFile file(path);
    if (!file.remove()) {
        core::logDebug(kTag, QStringLiteral("临时文件清理失败（TEMP 自净兜底）: ") + file.errorString());
    }
}

QString pickedFileName(const QString& path)
{
    QString normalised = path;
    normalised.replace(u'\\', u'/');
    const qsizetype slash = normalised.lastIndexOf(u'/');
    // "C:\docs\a.pdf" gives "a.pdf", a name without separators comes back unchanged, and a path
    // ending in a separator gives an empty name.
    return slash < 0 ? path : normalised.mid(slash + 1);
}

} // namespace norvale::shared

// Clipboard screenshots as files: the format sniffed from the leading bytes, the file written under
// a fresh private name (BMP re-encoded as PNG when it decodes), an unwritable folder, a planted link,
// two saves in one millisecond, and the shown name of a picked path.
#include "core/errors/qs_exception.h"
#include "shared/materials/clipboard_image.h"
#include "support/file_modes.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shared;

namespace {

// A one-colour picture encoded in memory. The default 4 by 3 size is what the tests look for after
// a round trip, so changing it means changing their expected sizes.
QByteArray encoded(const char* format, int width = 4, int height = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x80, 0xF0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Takes ints because byte values above 0x7F would be narrowing errors in a list of char where char
// is signed. Appending one by one also keeps zero bytes, which a C string would end at.
QByteArray raw(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

// Replaces the paste clock with a fixed time for its lifetime. The previous clock is restored in
// the destructor, so a failed ASSERT that leaves the test early still puts it back.
class PinnedClock {
public:
    explicit PinnedClock(QDateTime at) : m_previous(setPasteClock([at] { return at; })) {}
    ~PinnedClock() { setPasteClock(m_previous); }

private:
    PasteClock m_previous;
};

// Debug lines reach the console while alive.
class DebugLevel {
public:
    // The old value is read in the initialiser, before the body overwrites the variable, so the
    // destructor has the right one to put back.
    DebugLevel() : m_previous(qgetenv("QS_LOG_LEVEL")) { qputenv("QS_LOG_LEVEL", "debug"); }
    ~DebugLevel() { qputenv("QS_LOG_LEVEL", m_previous); }

private:
    QByteArray m_previous;
};

// Both names come from this one time: the millisecond count goes into the file name, and 9:30:05
// gives "093005" in the shown name.
const QDateTime kAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30, 5, 123));

} // namespace

TEST(SniffImageFormat, LeadingBytesDecideAndAnythingElseIsPngWithADebugLine)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString format;
        bool logged;
    };
    // The full signature is eight bytes. Cut to seven it still yields "png", but through the
    // fallback, so only the debug line tells the two results apart.
    const QByteArray png8 = raw({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
    // Four bytes of "RIFF", four of size and four of "WEBP" make twelve. The size bytes are
    // arbitrary, since they do not take part in the match, and a cut to eleven breaks the last
    // word.
    const QByteArray webp = QByteArray("RIFF") + raw({1, 2, 3, 4}) + QByteArray("WEBP");
    const std::vector<Case> cases{
        {"png signature", png8, "png", false},
        {"png signature cut to 7 bytes", png8.left(7), "png", true},
        {"jpeg", raw({0xFF, 0xD8, 0xFF, 0xE0}), "jpg", false},
        {"two bytes BM", QByteArray("BM"), "bmp", false},
        {"webp", webp, "webp", false},
        {"webp cut to 11 bytes", webp.left(11), "png", true},
        {"unknown", raw({0x01, 0xAB, 0x00, 0x7F, 0x55}), "png", true},
        {"empty", QByteArray(), "png", true},
    };
    const DebugLevel level;
    for (const Case& c : cases) {
        // A new capture for each case keeps its count free of lines logged by the cases before it.
        test::LogCapture debug;
        EXPECT_EQ(sniffImageFormat(c.bytes), c.format) << c.name;
        EXPECT_EQ(debug.lines({.level = core::QsLogLevel::debug}).size(), c.logged ? 1 : 0) << c.name;
    }
    test::LogCapture debug;
    // Three bytes are fewer than the four the message speaks of. The line then lists just those
    // three, in two-digit hex.
    sniffImageFormat(raw({0x01, 0xAB, 0x00}));
    EXPECT_EQ(debug.lines({.level = core::QsLogLevel::debug}),
              QStringList({"clipboard_image: 剪贴板图片魔数未知（前4字节 01 ab 00），兜底按 png 落盘"}));
}

TEST(SaveClipboardImage, WritesAPrivateFileUnderTheTimeName)
{
    QTemporaryDir dir;
    PinnedClock clock(kAt);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString ext;
        bool reencoded;
    };
    // The leading "BM" is enough for it to be taken as a BMP, but the rest is no usable header, so
    // decoding fails. This separates the sniffed format from what can really be re-encoded.
    const QByteArray corruptBmp = QByteArray("BM") + QByteArray(40, '\x01');
    const std::vector<Case> cases{
        {"png kept", encoded("PNG"), "png", false},
        {"bmp re-encoded", encoded("BMP"), "png", true},
        {"corrupt bmp kept as bmp", corruptBmp, "bmp", false},
    };
    for (const Case& c : cases) {
        test::LogCapture warnings;
        const SavedPaste saved = saveClipboardImage(c.bytes, dir.path());
        const QString expected =
            QDir(dir.path())
                .filePath(QStringLiteral("quastel_paste_%1.%2").arg(kAt.toMSecsSinceEpoch()).arg(c.ext));
        EXPECT_EQ(saved.path, expected) << c.name;
        EXPECT_EQ(saved.displayName, QStringLiteral("截图-093005.") + c.ext) << c.name;
        // 0600 lets only the owner read and write the file.
        EXPECT_EQ(test::fileMode(saved.path), 0600) << c.name;
        QFile file(saved.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray written = file.readAll();
        // A re-encoded file cannot be compared byte for byte, so its signature and picture size
        // are checked. A file kept as it came must equal its input exactly.
        if (c.reencoded) {
            EXPECT_TRUE(written.startsWith("\x89PNG")) << c.name;
            EXPECT_EQ(QImage::fromData(written).size(), QSize(4, 3)) << c.name;
        } else {
            EXPECT_EQ(written, c.bytes) << c.name;
        }
        if (c.ext == QStringLiteral("bmp")) {
            EXPECT_EQ(warnings.lines({.level = core::QsLogLevel::warn}),
                      QStringList({"clipboard_image: BMP 解码返回 null（内容损坏），降级原样落 .bmp"}));
        }
        // With the clock pinned, the PNG case and the re-encoded BMP case want the same file name.
        // Without this removal the second would find it taken and fail the path check.
        file.remove();
    }
}

TEST(SaveClipboardImage, TwoSavesInOneMillisecondGiveTwoFiles)
{
    QTemporaryDir dir;
    // The pinned clock gives both saves the same millisecond and therefore the same first choice
    // of name.
    PinnedClock clock(kAt);
    const SavedPaste first = saveClipboardImage(encoded("PNG"), dir.path());
    const SavedPaste second = saveClipboardImage(encoded("PNG", 8, 8), dir.path());
    EXPECT_NE(first.path, second.path);
    // The two pictures differ in size, so reading both back shows that the second save neither
    // replaced the first file nor wrote into it.
    EXPECT_EQ(QImage(first.path).size(), QSize(4, 3));
    EXPECT_EQ(QImage(second.path).size(), QSize(8, 8));
}

TEST(SaveClipboardImage, APlantedLinkIsNeverFollowed)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    PinnedClock clock(kAt);
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // This is exactly the name that a save at the pinned time picks first, so the save is bound to
    // run into the link.
    const QString planted =
        QDir(dir.path()).filePath(QStringLiteral("quastel_paste_%1.png").arg(kAt.toMSecsSinceEpoch()));
    ASSERT_TRUE(QFile::link(victim, planted));

    const SavedPaste saved = saveClipboardImage(encoded("PNG"), dir.path());
    // The save still succeeds, under another name. The content check after it shows that nothing
    // was written through the link to its target.
    EXPECT_NE(saved.path, planted);
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

TEST(SaveClipboardImage, AnUnwritableFolderThrowsTheUserMessage)
{
    QTemporaryDir dir;
    // Neither "gone" nor "deeper" exists, so creating the file fails whatever rights the user
    // running the test has.
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("gone/deeper"));
    // A try block is used instead of EXPECT_THROW because two parts of the exception are checked:
    // the message meant for the user, and the cause, which names the path for the log.
    try {
        saveClipboardImage(encoded("PNG"), missing);
        FAIL() << "no exception";
    } catch (const core::ClipboardImageException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("截图保存失败，请重试"));
        EXPECT_TRUE(error.cause().contains(missing)) << error.cause().toStdString();
    }
}

TEST(DeleteTempFileQuietly, RemovesTheFileAndAMissingOneIsOnlyADebugLine)
{
    QTemporaryDir dir;
    const SavedPaste saved = saveClipboardImage(encoded("PNG"), dir.path());
    const DebugLevel level;
    deleteTempFileQuietly(saved.path);
    EXPECT_FALSE(QFile::exists(saved.path));
    // The capture starts after the first, successful deletion, so the single line it holds belongs
    // to the second call, where the file is already missing. That call returns normally instead of
    // throwing.
    test::LogCapture debug;
    deleteTempFileQuietly(saved.path);
    ASSERT_EQ(debug.lines({.level = core::QsLogLevel::debug}).size(), 1);
    EXPECT_TRUE(debug.lines({.level = core::QsLogLevel::debug})
                    .first()
                    .startsWith("clipboard_image: 临时文件清理失败（TEMP 自净兜底）: "));
}

TEST(PickedFileName, TheLastComponentOfEitherSeparator)
{
    // Backslashes count as separators on every platform, so a Windows path is cut the same way on
    // Linux. A name without a separator comes back whole.
    const std::vector<std::pair<QString, QString>> cases{
        {"/home/a/议程.docx", "议程.docx"},
        {"C:\\Users\\a\\报价.xlsx", "报价.xlsx"},
        {"plain.txt", "plain.txt"},
        {"C:/mixed\\dir/x.pdf", "x.pdf"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(pickedFileName(path), name) << path.toStdString();
    }
}

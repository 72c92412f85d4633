// The materials card on the pre-meeting page: a batch of drops with one failure, drops while a
// batch converts, a pasted screenshot whose temporary file goes also when its conversion throws,
// the empty-clipboard hint only from the button, and Ctrl+V in a text field pasting text only.
#include "capture/pre_meeting_test_support.h"
#include "kit/widgets/elided_label.h"
#include "shared/materials/material_providers.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;

namespace {

// Finishes with nullopt, which is how a reader reports a clipboard that holds no image.
QCoro::Task<std::optional<QByteArray>> noImage()
{
    co_return std::nullopt;
}

// Encodes a real 6 by 4 PNG in memory, so paste tests depend neither on the system clipboard nor
// on an image file. QBuffer writes straight into `bytes`, which is why the array is complete once
// save returns.
QCoro::Task<std::optional<QByteArray>> pngImage()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return bytes;
}

class MaterialCardTest : public PreMeetingTest {
protected:
    // `tempDir` is a member, so it exists before this body runs. Pointing the app at it lets
    // tempFiles() see what a paste leaves behind.
    MaterialCardTest() { shared::installTempDirPath(tempDir.path()); }
    // Both installs live outside the fixture and would otherwise carry over into the next test.
    // This body runs before `tempDir` is destroyed, so the installed path is withdrawn while its
    // folder still exists.
    ~MaterialCardTest() override
    {
        shared::installTempDirPath(std::nullopt);
        shared::installClipboardImageReader({});
    }
    shared::MaterialCard* card() { return page->materialCard(); }
    QStringList tempFiles() { return QDir(tempDir.path()).entryList(QDir::Files); }

    QTemporaryDir tempDir;
};

// Builds the key and text from the path, so different paths give different materials: "/d/a.txt"
// gives "key:/d/a.txt" and "text of /d/a.txt". The type is txt whatever the extension, even for
// c.pdf.
core::MaterialInfo infoFor(const QString& path)
{
    return {QStringLiteral("key:") + path, QStringLiteral("text of ") + path, core::FileType::txt};
}

TEST_F(MaterialCardTest, FourDropsWithTwoFailingAddTwoAndTheSummaryNamesTheFailedOnes)
{
    auto& info = fake->on(&ApiPort::materialInfo);
    // The handler decides by path and not by call order, so the outcome of each file does not
    // depend on the order in which the conversions run.
    info.handle([](const QString& path) {
        if (path.endsWith(QStringLiteral(".bin"))) {
            throw core::ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("x"));
        }
        return infoFor(path);
    });
    open();
    // The backslash path checks that the file name is also cut out of a Windows path: "C:\d\c.pdf"
    // must give "c.pdf".
    card()->dropFiles({QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.bin"), QStringLiteral("C:\\d\\c.pdf"),
                       QStringLiteral("/d/d.bin")});
    // No events have been processed since the drop, so the flag must already be set when dropFiles
    // returns.
    EXPECT_TRUE(page->materialsConverting());
    // A drop while converting does nothing.
    card()->dropFiles({QStringLiteral("/d/late.txt")});
    EXPECT_FALSE(key<QPushButton>(QStringLiteral("pre-meeting-start-btn"))->isEnabled());
    EXPECT_FALSE(key<QPushButton>(QStringLiteral("pre-meeting-save-draft"))->isEnabled());
    saveScreen(window.get(), QStringLiteral("pre-meeting-converting"));

    ASSERT_TRUE(runUntil([&] { return !page->materialsConverting(); }));
    const QList<core::PreMeetingMaterialInput>& materials =
        providers->read(capture::preMeetingDraftProvider).materials;
    // Failed files leave no gap: the first and third drops become materials 0 and 1.
    ASSERT_EQ(materials.size(), 2);
    EXPECT_EQ(materials[0].fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(materials[1].fileName, QStringLiteral("c.pdf"));
    // One call for each file of the first batch; a fifth would mean that late.txt was taken.
    EXPECT_EQ(info.callCount(), 4u);
    // The summary replaces the last error at once, so it says which files failed.
    EXPECT_EQ(snackBars(), QStringList({"b.bin：请求参数有误", "d.bin：请求参数有误",
                                        "已添加 2 个材料（2 个失败：b.bin、d.bin）"}));
    EXPECT_NE(key(QStringLiteral("pre-meeting-material-1-remove")), nullptr);
    EXPECT_TRUE(key<QPushButton>(QStringLiteral("pre-meeting-start-btn"))->isEnabled());
    saveScreen(window.get(), QStringLiteral("pre-meeting-materials"));

    press(QStringLiteral("pre-meeting-material-0-remove"));
    ASSERT_EQ(providers->read(capture::preMeetingDraftProvider).materials.size(), 1);
}

// The text a name widget draws: an elided label's shown text, a plain label's text.
QString drawnText(const QWidget* widget)
{
    // An elided label is asked for what it shows after cutting, since its full text would hide
    // whether the name was shortened.
    if (const auto* elided = qobject_cast<const kit::ElidedLabel*>(widget)) {
        return elided->shownText();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    // A null widget also ends here, because qobject_cast passes null through.
    return {};
}

TEST_F(MaterialCardTest, AFileNameUsesTheRoomItsRowHasAndIsCutWithAnEllipsis)
{
    fake->on(&ApiPort::materialInfo).handle([](const QString& path) { return infoFor(path); });
    // 63 characters, 50 of them wide CJK ones, so the name must still be cut in the widest window
    // tried.
    const QString longName =
        QStringLiteral("季度经营分析会议材料") + QString(40, QChar(0x6750)) + QStringLiteral("_final_v3.pdf");
    open();
    card()->dropFiles({QStringLiteral("/d/short.txt"), QStringLiteral("/d/") + longName});
    ASSERT_TRUE(runUntil([&] { return !page->materialsConverting(); }));
    const QString ellipsis(QChar(0x2026));
    for (const int width : {1024, 1440, 1920}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        // The resize has to reach the layout and the label before the widths and the shown text
        // are read.
        drainEvents();
        QWidget* shortName = key(QStringLiteral("pre-meeting-material-0-name"));
        QWidget* name = key(QStringLiteral("pre-meeting-material-1-name"));
        ASSERT_NE(shortName, nullptr);
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(name->isVisible());
        EXPECT_EQ(drawnText(shortName), QStringLiteral("short.txt"));
        const QString drawn = drawnText(name);
        const QFontMetrics metrics = name->fontMetrics();
        // Must stop the test on failure: the prefix check below removes the last character on the
        // assumption that it is the ellipsis.
        ASSERT_TRUE(drawn.endsWith(ellipsis)) << drawn.toStdString();
        EXPECT_TRUE(longName.startsWith(drawn.chopped(1)));
        EXPECT_LE(metrics.horizontalAdvance(drawn), name->width()) << "never clipped";
        // Lower bound for the cut: at most about three CJK characters of room may stay unused.
        // With 14 px characters and a 400 px label, the drawn text must be wider than 358 px and
        // no wider than 400.
        EXPECT_GT(metrics.horizontalAdvance(drawn),
                  name->width() - 3 * metrics.horizontalAdvance(QChar(0x6750)))
            << "the room the row has is used, " << name->width() << " px";
        EXPECT_EQ(name->toolTip(), longName) << "the whole name on hover";
    }
}

TEST_F(MaterialCardTest, TheDropZoneEasesItsHighlightInAndOutWithoutBeingRebuilt)
{
    open();
    QWidget* zone = key(QStringLiteral("pre-meeting-material-dropzone"));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->property("highlightLevel").toDouble(), 0.0);
    // The drag event keeps only a pointer to this data, so it has to outlive the event.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/d/a.txt"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card(), &enter);
    ASSERT_TRUE(card()->isDragging());
    // The same pointer as before the drag shows that the zone was kept; a rebuilt one would start
    // its highlight afresh.
    EXPECT_EQ(key(QStringLiteral("pre-meeting-material-dropzone")), zone);
    EXPECT_LT(zone->property("highlightLevel").toDouble(), 1.0); // on its way, not there at once
    ASSERT_TRUE(runUntil([&] { return zone->property("highlightLevel").toDouble() == 1.0; }, 2000));

    QDragLeaveEvent leave;
    QApplication::sendEvent(card(), &leave);
    EXPECT_FALSE(card()->isDragging());
    ASSERT_TRUE(runUntil([&] { return zone->property("highlightLevel").toDouble() == 0.0; }, 2000));
    EXPECT_EQ(key(QStringLiteral("pre-meeting-material-dropzone")), zone);
}

TEST_F(MaterialCardTest, APastedScreenshotIsConvertedAndItsFileDeletedEvenWhenConversionThrows)
{
    shared::installClipboardImageReader(&pngImage);
    auto& info = fake->on(&ApiPort::materialInfo);
    // The queued answers are used in order: the first paste converts, the second throws.
    info.replyOnce(infoFor(QStringLiteral("shot")));
    info.failOnce(std::make_exception_ptr(std::runtime_error("converter crashed")));
    open();

    card()->pasteScreenshot(false);
    ASSERT_TRUE(runUntil([&] { return !page->materialsConverting(); }));
    ASSERT_EQ(providers->read(capture::preMeetingDraftProvider).materials.size(), 1);
    EXPECT_TRUE(providers->read(capture::preMeetingDraftProvider).materials[0].fileName.startsWith("截图-"));
    const QString firstPath = std::get<0>(info.lastCall());
    // Shows that a file path in the test folder was handed to the converter, so the empty folder
    // below means deletion and not a file written elsewhere.
    EXPECT_TRUE(firstPath.startsWith(tempDir.path())) << firstPath.toStdString();
    EXPECT_TRUE(tempFiles().isEmpty());
    // Discards the messages of the first paste, so that the list read after the second holds only
    // its failure.
    snackBars();

    card()->pasteScreenshot(false);
    // Waiting for the second call as well proves that the conversion was reached, so the empty
    // folder is not just a paste that did nothing.
    ASSERT_TRUE(runUntil([&] { return info.callCount() == 2 && !page->materialsConverting(); }));
    EXPECT_TRUE(tempFiles().isEmpty());
    const QStringList shown = snackBars();
    ASSERT_EQ(shown.size(), 1);
    // The exception is no ApiError, so the user sees a general failure text and not "converter
    // crashed".
    EXPECT_TRUE(shown[0].endsWith(": 材料转换失败")) << shown[0].toStdString();
}

TEST_F(MaterialCardTest, TheEmptyClipboardHintComesOnlyFromTheButton)
{
    shared::installClipboardImageReader(&noImage);
    open();
    // `false` marks a paste that did not come from the button, so finding no image must stay
    // silent.
    card()->pasteScreenshot(false);
    drainEvents();
    EXPECT_TRUE(snackBars().isEmpty());
    press(QStringLiteral("pre-meeting-material-paste"));
    drainEvents();
    EXPECT_EQ(snackBars(), QStringList({"剪贴板中没有图片"}));
}

TEST_F(MaterialCardTest, CtrlVInTheTitlePastesTextAndElsewhereAScreenshot)
{
    int reads = 0;
    // A plain lambda that counts when the reader is called and then hands on noImage()'s task. It
    // holds `reads` by reference, so it is valid only while this test body runs.
    shared::installClipboardImageReader([&reads] {
        ++reads;
        return noImage();
    });
    open();
    QApplication::clipboard()->setText(QStringLiteral("粘贴的标题"));
    title()->setFocus();
    drainEvents();
    // This local hides the fixture's press() helper for the rest of the test.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(title(), &press);
    drainEvents();
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(title()->text(), QStringLiteral("粘贴的标题"));

    auto* start = key<QPushButton>(QStringLiteral("pre-meeting-start-btn"));
    // A button takes no pasted text, so the same keys must now reach the card and ask the reader
    // exactly once.
    start->setFocus();
    QKeyEvent again(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(start, &again);
    drainEvents();
    EXPECT_EQ(reads, 1);
}

} // namespace

// The live page's materials column: the split's clamps, the panel's states by key (drop zone,
// converting, failed and ready rows, the load-failed tile) with a picture of each, and the paste
// flow's texts.
#include "capture/materials/meeting_materials_controller.h"
#include "capture/materials/meeting_materials_panel.h"
#include "core/bridge/core_errors.h"
#include "kit/app_snack_bar.h"
#include "kit/widgets/loading_view.h"
#include "platform/async/detach.h"
#include "platform/desktop/motion_preference.h"
#include "shared/materials/material_providers.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::capture;
using namespace norvale::test;
using namespace norvale::shared;
using core::ApiPort;

namespace {

TEST(MeetingSideSplit, TheShareAndTheHeightStayInTheirBounds)
{
    const int h = 200;
    // Dragging down shrinks the share by dy / h: 20 / 200 is 0.1, so 0.4 becomes 0.3, and -20
    // gives 0.5. The two drags of 1000 run into the bounds 0.2 and 0.7.
    const std::vector<std::tuple<double, double, double>> drags{
        {0.4, 1000, 0.2}, {0.4, -1000, 0.7}, {0.4, 20, 0.3}, {0.4, -20, 0.5}};
    for (const auto& [split, dy, expected] : drags) {
        EXPECT_NEAR(draggedSplit(split, dy, h), expected, 1e-9) << dy;
    }
    // The share alone would give 0.2 × 200 = 40, which the floor lifts to 140.
    EXPECT_EQ(materialsHeightFor(0.2, h), 140);
    EXPECT_EQ(materialsHeightFor(0.7, h), 140); // H - 120 = 80 is below the floor
    EXPECT_EQ(materialsHeightFor(0.4, 1000), 400);
    // 0.7 × 400 is 280, exactly the cap of 400 - 120, so the cap takes nothing away. At 300 the
    // share asks for 210 and the cap cuts it to 180.
    EXPECT_EQ(materialsHeightFor(0.7, 400), 280);
    EXPECT_EQ(materialsHeightFor(0.7, 300), 180); // capped at H - 120
}

TEST(MeetingMaterialRows, EachFileTypeShowsItsOwnIcon)
{
    using kit::AppIcon;
    // Old and new office formats share an icon, and a material without a known type gets the plain
    // file icon.
    const std::vector<std::pair<std::optional<core::FileType>, AppIcon>> types{
        {core::FileType::image, AppIcon::image},
        {core::FileType::pdf, AppIcon::pdf},
        {core::FileType::docx, AppIcon::document},
        {core::FileType::doc, AppIcon::document},
        {core::FileType::xlsx, AppIcon::grid},
        {core::FileType::xls, AppIcon::grid},
        {core::FileType::pptx, AppIcon::slideshow},
        {core::FileType::ppt, AppIcon::slideshow},
        {core::FileType::md, AppIcon::textSnippet},
        {core::FileType::txt, AppIcon::textSnippet},
        {std::nullopt, AppIcon::file},
    };
    for (const auto& [type, icon] : types) {
        EXPECT_EQ(materialTypeIcon(type), icon) << kit::appIconName(icon).toStdString();
    }
}

// An empty optional is how a clipboard reader says that there is no image.
QCoro::Task<std::optional<QByteArray>> emptyClipboard()
{
    co_return std::nullopt;
}

// Encodes a tiny image as PNG in memory, so the paste flow receives real image bytes. The buffer
// writes straight into bytes and must be open before the image is saved to it.
QCoro::Task<std::optional<QByteArray>> screenshotOnClipboard()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return bytes;
}

class MeetingMaterialsPanelTest : public ::testing::Test {
protected:
    // Every test starts with an empty clipboard of its own, so results don't depend on what the
    // machine's clipboard holds.
    MeetingMaterialsPanelTest() { installClipboardImageReader(&emptyClipboard); }
    ~MeetingMaterialsPanelTest() override
    {
        // The panel is a child of window, which is declared first and therefore destroyed last.
        // Left to the window, the panel would outlive the providers and the fake port it works
        // with. Deleting it here also takes it off its parent, so it isn't deleted twice, and a
        // test that never called open deletes a null pointer, which does nothing.
        delete side;
        installClipboardImageReader({});
    }

    // Building the panel is what binds m-1 and asks for its materials, so the fake's answers must
    // be set before this call. The margins are zero so that the panel fills the window in the
    // pictures.
    void open()
    {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* speakers = new QWidget;
        side = new MeetingSidePanel(QStringLiteral("m-1"), speakers, {}, window.get());
        layout->addWidget(side);
        drainEvents();
    }
    QWidget* key(const QString& name) { return findByKey(window.get(), name); }
    MeetingMaterialsController& controller() { return providers->notifier(meetingMaterialsProvider); }

    std::unique_ptr<QWidget> window = themedWindow(360, 720);
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
    MeetingSidePanel* side = nullptr;
};

TEST_F(MeetingMaterialsPanelTest, EmptyConvertingFailedAndReadyRows)
{
    fake->on(&ApiPort::materialInfo).hold();
    core::MaterialRecord stored;
    stored.id = QStringLiteral("mat-1");
    stored.fileName = QStringLiteral("议程.docx");
    fake->on(&ApiPort::listMaterials).reply({stored});
    // The single reply is used up first, although it is set after the standing one. The first list
    // is therefore empty and shows the drop zone, and the reload after a stored job returns mat-1.
    fake->on(&ApiPort::listMaterials).replyOnce({});
    open();
    ASSERT_TRUE(runUntil([&] { return controller().meetingId() == QStringLiteral("m-1"); }));
    drainEvents();
    EXPECT_NE(key(QStringLiteral("meeting-material-dropzone")), nullptr);
    // The handle exists from the start but stays hidden while there are no materials; with the
    // first rows it must appear.
    EXPECT_EQ(key(QStringLiteral("meeting-side-split-handle"))->isVisible(), false);
    saveScreen(window.get(), QStringLiteral("meeting-materials-empty"));

    controller().enqueueFiles(QStringLiteral("m-1"), {"/d/报价.xlsx", "/d/b.pdf"});
    drainEvents();
    EXPECT_NE(key(QStringLiteral("meeting-material-row-job-1")), nullptr);
    auto* ring = findByKey<kit::LoadingRing>(window.get(), QStringLiteral("meeting-material-converting"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isTurning());
    EXPECT_TRUE(key(QStringLiteral("meeting-side-split-handle"))->isVisible());
    saveScreen(window.get(), QStringLiteral("meeting-materials-converting"));

    auto& info = fake->on(&ApiPort::materialInfo);
    // The jobs run one after the other, so index 0 is the first file here. Its refusal has to let
    // the second one start, which shows as a new held call, again at index 0.
    info.releaseError(
        0, std::make_exception_ptr(core::ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("x"))));
    ASSERT_TRUE(runUntil([&] { return info.heldCount() == 1; }));
    info.release(0, core::MaterialInfo{QStringLiteral("k"), QStringLiteral("t"), core::FileType::pdf});
    ASSERT_TRUE(runUntil([&] { return !controller().state().busy; }));
    drainEvents();
    // The failed job keeps its row with retry and dismiss, while the second job's row has given
    // way to the stored record, which offers remove.
    EXPECT_NE(key(QStringLiteral("meeting-material-row-job-1-retry")), nullptr);
    EXPECT_NE(key(QStringLiteral("meeting-material-row-job-1-dismiss")), nullptr);
    EXPECT_NE(key(QStringLiteral("meeting-material-row-mat-1-remove")), nullptr);
    // The count is a small capsule beside the title, wider than high, on the title's middle line.
    QWidget* count = key(QStringLiteral("meeting-material-count"));
    ASSERT_NE(count, nullptr);
    EXPECT_LE(count->height(), 22);
    EXPECT_GE(count->width(), count->height());
    auto* title = findByKey<QLabel>(window.get(), QStringLiteral("meeting-material-title"));
    ASSERT_NE(title, nullptr);
    // Both centres are mapped to the window, since positions inside different parents can't be
    // compared directly. Two pixels are allowed for rounding and font metrics.
    EXPECT_NEAR(count->mapTo(window.get(), count->rect().center()).y(),
                title->mapTo(window.get(), title->rect().center()).y(), 2);
    saveScreen(window.get(), QStringLiteral("meeting-materials-failed-and-ready"));
}

TEST_F(MeetingMaterialsPanelTest, ConvertingRingsStandStillWithReduceMotion)
{
    // Set before the panel is built, so the rings already find the preference when they are
    // created. It lasts until the end of the test.
    const platform::ScopedReduceMotion still(true);
    fake->on(&ApiPort::materialInfo).hold();
    fake->on(&ApiPort::listMaterials).reply({});
    open();
    ASSERT_TRUE(runUntil([&] { return controller().meetingId() == QStringLiteral("m-1"); }));
    controller().enqueueFiles(QStringLiteral("m-1"), {"/d/b.pdf"});
    drainEvents();
    // A converting job shows two rings under different keys, and both must be there and stand
    // still.
    for (const QString& name : {QStringLiteral("meeting-material-converting"),
                                QStringLiteral("meeting-material-status-converting")}) {
        auto* ring = findByKey<kit::LoadingRing>(window.get(), name);
        ASSERT_NE(ring, nullptr) << name.toStdString();
        EXPECT_FALSE(ring->isTurning()) << name.toStdString();
    }
    auto& info = fake->on(&ApiPort::materialInfo);
    // Lets the held job finish, so no conversion is still open when the fixture is taken down.
    info.release(0, core::MaterialInfo{QStringLiteral("k"), QStringLiteral("t"), core::FileType::pdf});
    ASSERT_TRUE(runUntil([&] { return !controller().state().busy; }));
}

TEST_F(MeetingMaterialsPanelTest, AFailedFirstListShowsTheRetryTile)
{
    // Only the first list fails; the retry gets the fake's ordinary answer.
    fake->on(&ApiPort::listMaterials).failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    open();
    ASSERT_TRUE(runUntil([&] { return controller().state().loadFailed; }));
    drainEvents();
    QWidget* tile = key(QStringLiteral("meeting-material-loadfailed-retry"));
    ASSERT_NE(tile, nullptr);
    saveScreen(window.get(), QStringLiteral("meeting-materials-load-failed"));
    click(tile);
    ASSERT_TRUE(runUntil([&] { return !controller().state().loadFailed; }));
    // The state changes before the panel has redrawn itself, so events have to run before the tile
    // can be expected gone.
    drainEvents();
    EXPECT_EQ(key(QStringLiteral("meeting-material-loadfailed-retry")), nullptr);
}

TEST_F(MeetingMaterialsPanelTest, PastingAnEmptyClipboardHintsOnlyWhenAsked)
{
    open();
    auto* messenger = kit::SnackBarMessenger::of(window.get());
    // With false the paste ends silently when there is no image, and with true it says so. The
    // quiet one goes first, so that a message found later can only come from the second. The panel
    // is passed as a QPointer, which turns null if the widget is deleted while the task waits.
    QCoro::Task<void> quiet =
        pasteScreenshotIntoMeeting(QPointer<QWidget>(side), QStringLiteral("m-1"), false);
    platform::detach(QStringLiteral("test"), std::move(quiet));
    drainEvents();
    EXPECT_EQ(messenger->current(), nullptr);
    QCoro::Task<void> hinted =
        pasteScreenshotIntoMeeting(QPointer<QWidget>(side), QStringLiteral("m-1"), true);
    platform::detach(QStringLiteral("test"), std::move(hinted));
    ASSERT_TRUE(runUntil([&] { return messenger->current() != nullptr; }));
    EXPECT_EQ(messenger->current()->message(), QStringLiteral("剪贴板中没有图片"));
}

TEST_F(MeetingMaterialsPanelTest, APastedScreenshotSaysWhetherItWasAddedOrAlreadyThere)
{
    // Replaces the empty reader of the fixture for this test; the destructor clears whichever one
    // is installed.
    installClipboardImageReader(&screenshotOnClipboard);
    fake->on(&ApiPort::listMaterials).reply(QList<core::MaterialRecord>{});
    fake->on(&ApiPort::materialInfo)
        .reply(core::MaterialInfo{QStringLiteral("shot-key"), QStringLiteral(""), core::FileType::image});
    open();
    auto* messenger = kit::SnackBarMessenger::of(window.get());
    struct Case {
        quint32 skipped;
        const char* said;
    };
    // Only the skipped count differs between the rounds, so it alone picks the text: 0 says the
    // screenshot was added, 1 that it was already there. The first number of the result is 0 both
    // times and must not matter.
    for (const Case c : {Case{0, "截图已添加到材料"}, Case{1, "该截图已在材料中，未重复添加"}}) {
        fake->on(&ApiPort::insertPreMeetingMaterials).reply(core::MaterialInsertResult{0, c.skipped, 0});
        // Takes down the message of the round before. If it stayed, the wait below would be met at
        // once and the check would read the old text.
        if (messenger->current()) {
            messenger->hideCurrent();
        }
        drainEvents();
        QCoro::Task<void> paste =
            pasteScreenshotIntoMeeting(QPointer<QWidget>(side), QStringLiteral("m-1"), false);
        platform::detach(QStringLiteral("test"), std::move(paste));
        ASSERT_TRUE(runUntil([&] { return messenger->current() != nullptr; }));
        EXPECT_EQ(messenger->current()->message(), QString::fromUtf8(c.said));
    }
}

} // namespace

// The import page's views by their keys: the texts derived from the state, the three steps of the
// progress view, the failure views, the start button following both material conversions, the form's
// length limits, Ctrl+V, drags over the page, and a dropped file with a material imported through the
// real stand-in library. Each look is saved as a screen.
#include "core/api/api_providers.h"
#include "import_test_support.h"
#include "kit/app_snack_bar.h"
#include "kit/widgets/elided_label.h"
#include "library/import/import_page.h"
#include "library/import/media_files.h"
#include "platform/async/detach.h"
#include "shared/materials/material_card.h"
#include "shared/materials/material_providers.h"
#include "shared/meeting_form/participants_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::library;
using core::ApiPort;
using core::ImportProgress;

namespace import_views_test {

class ImportViewsTest : public ::testing::Test {
protected:
    ImportViewsTest() { rig.fake->on(&ApiPort::generateMeetingId).reply(QStringLiteral("m-view")); }
    // The clipboard reader is installed outside the fixture and may capture a local of the test
    // body. Clearing it here keeps that reference from being used by a later test.
    ~ImportViewsTest() override { shared::installClipboardImageReader({}); }

    // The page in `window` (the rig's by default), as the router would show it.
    ImportPage* open(QWidget* window = nullptr, std::optional<QString> resume = std::nullopt)
    {
        host = window ? window : rig.window.get();
        page = new ImportPage(std::move(resume), host);
        // Reuses a layout the window already has, so opening twice in one window does not try to
        // install a second one.
        auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        test::drainEvents();
        return page;
    }
    template <typename T = QWidget> T* key(const char* name)
    {
        return test::findByKey<T>(host, QString::fromLatin1(name));
    }
    bool shown(const char* name)
    {
        QWidget* widget = key(name);
        return widget != nullptr && widget->isVisibleTo(host);
    }
    // What the label shows; a label that cuts its text shows its start and an ellipsis.
    QString text(const char* name)
    {
        if (auto* elided = key<kit::ElidedLabel>(name)) {
            return elided->shownText();
        }
        auto* label = key<QLabel>(name);
        // The marker names the missing key, so the failed comparison tells which label was not
        // found.
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    void save(const char* name)
    {
        // Lets pending events run first, so the picture shows the state the test has just set.
        test::drainEvents();
        test::saveScreen(host, QString::fromLatin1(name));
    }
    // The content is only filler 'x' bytes. The file is closed when the function returns and lives
    // until `dir` is destroyed with the fixture.
    QString writeFile(const QString& name, int bytes = 16)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        return path;
    }
    void choose(const QString& name = QStringLiteral("周会录音.m4a"), qint64 size = 5 * 1048576)
    {
        // The size told to the page is independent of the file on disk: by default it hears 5 MB
        // while the file has 16 bytes.
        page->state().selectFile(name, writeFile(name), size);
        test::drainEvents();
    }
    auto& upload() { return rig.fake->on(&ApiPort::importAudioUpload); }
    // Starts the import of the chosen file with the terms step held at its first call.
    void start()
    {
        rig.fake->on(&ApiPort::historyHotwords).hold();
        // The fake's count runs on across imports within one test, so the wait is for one more
        // call than before, not for a fixed number.
        const std::size_t before = upload().callCount();
        test::click(key("import-start-upload"));
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(test::runUntil([&] { return upload().callCount() > before; }));
    }
    void endTermsStep()
    {
        auto& history = rig.fake->on(&ApiPort::historyHotwords);
        // Index 0 is released until nothing is held, so several waiting calls are all answered,
        // each with an empty history.
        while (history.heldCount() > 0) {
            history.release(0, {});
        }
        // Later calls get an empty answer at once, until `start` sets the hold again.
        history.reply({});
    }
    // Sends a drag of `urls` over `target` and, when `drop`, drops it there.
    static void dragOver(QWidget* target, const QList<QUrl>& urls, bool drop, bool leave = false)
    {
        // The events only point to `data`. `sendEvent` delivers before it returns, so a local is
        // enough, but a receiver that works on later must have taken what it needs.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The enter event always goes first, as in a real drag, whether a drop, a leave or nothing
        // follows.
        QApplication::sendEvent(target, &enter);
        if (drop) {
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
        }
        if (leave) {
            QDragLeaveEvent left;
            QApplication::sendEvent(target, &left);
        }
        test::drainEvents();
    }

    test::ImportRig rig;
    QTemporaryDir dir;
    // Neither pointer owns anything: the page is a child of its window. After a test deletes the
    // page or its window ends, `open` must run again before the helpers are used.
    QWidget* host = nullptr;
    ImportPage* page = nullptr;
};

// Counts the read and answers with no image, so a test can tell that Ctrl+V reached the reader.
// The counter must outlive the task.
QCoro::Task<std::optional<QByteArray>> countedNoImage(int* reads)
{
    ++*reads;
    co_return std::nullopt;
}

} // namespace import_views_test

using import_views_test::ImportViewsTest;

TEST(ImportViewTexts, ExtensionSizeAndPercent)
{
    // Only what follows the last dot counts, in upper case. No dot, nothing after it, or no name
    // at all gives no label rather than an empty one.
    const std::pair<std::optional<QString>, std::optional<QString>> labels[] = {
        {QStringLiteral("季度复盘.final.mp4"), QStringLiteral("MP4")},
        {QStringLiteral("a.Mp3"), QStringLiteral("MP3")},
        {QStringLiteral("访谈"), std::nullopt},
        {QStringLiteral("ends."), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [name, label] : labels) {
        EXPECT_EQ(fileExtensionLabel(name), label) << name.value_or(QStringLiteral("<none>")).toStdString();
    }
    // Each edge is tested from both sides: 1023 stays in bytes and 1024 becomes KB. MB is the
    // largest unit, so 3 GB reads as 3072.0 MB.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},
        {1024, "1.0 KB"},    {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {3LL * 1024 * 1024 * 1024, "3072.0 MB"},
    };
    for (const auto& [size, text] : sizes) {
        EXPECT_EQ(importFileSizeText(size), QString::fromLatin1(text)) << size;
    }
    // The four combinations of known and unknown parts: the separator stands only between two
    // parts, and with neither the text is empty.
    EXPECT_EQ(fileMetaText(QStringLiteral("a.wav"), 1024), QStringLiteral("WAV · 1.0 KB"));
    EXPECT_EQ(fileMetaText(QStringLiteral("访谈"), 1023), QStringLiteral("1023 B"));
    EXPECT_EQ(fileMetaText(QStringLiteral("访谈.m4a"), std::nullopt), QStringLiteral("M4A"));
    EXPECT_EQ(fileMetaText(QStringLiteral("访谈"), std::nullopt), QString());
    // Halves round up: 0.125 is 12.5 percent and gives 13%, where rounding to even would give 12%.
    const std::pair<double, const char*> shares[] = {
        {1.0 / 3, "33%"}, {2.0 / 3, "67%"}, {0.0, "0%"}, {0.125, "13%"}, {0.005, "1%"}, {1.0, "100%"},
    };
    for (const auto& [share, text] : shares) {
        EXPECT_EQ(uploadPercentText(share), QString::fromLatin1(text)) << share;
    }
}

TEST_F(ImportViewsTest, TheThreeStepsFollowTheImport)
{
    using S = StageState;
    // What one step should look like; `bar` says whether it has a progress value and so a visible
    // bar.
    struct Row {
        S state;
        const char* status;
        bool emphasised;
        bool bar;
    };
    // Compares the stages derived from the state first and then the widgets with them, so a wrong
    // derivation and a view that was not refreshed fail on different lines.
    const auto check = [&](const char* what, const Row(&rows)[3]) {
        SCOPED_TRACE(what);
        const std::array<ImportStage, 3> stages = importStages(page->state());
        const char* keys[] = {"import-stage-upload", "import-stage-terms", "import-stage-transcribe"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(stages[i].state, rows[i].state) << i;
            EXPECT_EQ(stages[i].status, QString::fromUtf8(rows[i].status)) << i;
            EXPECT_EQ(stages[i].emphasised, rows[i].emphasised) << i;
            EXPECT_EQ(stages[i].progress.has_value(), rows[i].bar) << i;
            // A step's parts share its key and differ by suffix: "-status", "-icon" and "-bar".
            const QString row = QString::fromLatin1(keys[i]);
            // The temporary byte array lives until the end of the full expression, so the pointer
            // stays valid throughout the call.
            EXPECT_EQ(text((row + QStringLiteral("-status")).toLatin1().constData()), stages[i].status);
            QWidget* icon = test::findByKey(host, row + QStringLiteral("-icon"));
            ASSERT_NE(icon, nullptr);
            // The icon carries its state as an integer property, which lets the test check it
            // without comparing pixels.
            EXPECT_EQ(icon->property("stageState").toInt(), static_cast<int>(rows[i].state));
            EXPECT_EQ(shown((row + QStringLiteral("-bar")).toLatin1().constData()), rows[i].bar);
        }
    };
    open();
    choose();
    start();
    EXPECT_EQ(importStages(page->state())[1].line, QStringLiteral("参考过往会议的常用词，人名和术语识别更准"))
        << "a title too short to extract from";
    upload().add(ImportProgress{ImportProgress::Uploading{1, 3}});
    check("a third uploaded", {{S::inProgress, "33%", true, true},
                               {S::inProgress, "构建中", true, false},
                               {S::pending, "等待中", false, false}});
    EXPECT_TRUE(shown("import-processing-badge"));
    EXPECT_TRUE(shown("import-background-hint"));
    EXPECT_FALSE(shown("import-start-bar"));
    save("import-uploading-33");
    upload().add(ImportProgress{ImportProgress::Uploading{2, 3}});
    check("two thirds", {{S::inProgress, "67%", true, true},
                         {S::inProgress, "构建中", true, false},
                         {S::pending, "等待中", false, false}});
    // With a total of 0 there is no share to compute. The step must stay in progress at 0% rather
    // than divide by zero or jump to 100%.
    upload().add(ImportProgress{ImportProgress::Uploading{5, 0}});
    check("a total of 0", {{S::inProgress, "0%", true, true},
                           {S::inProgress, "构建中", true, false},
                           {S::pending, "等待中", false, false}});

    // Marked as skipped while the step's call is still held. The call then ends normally with an
    // empty history, and the step must still read as skipped.
    page->state().markTermsSkipped();
    endTermsStep();
    ASSERT_TRUE(test::runUntil([&] { return !page->state().termsBuilding(); }));
    upload().add(ImportProgress{ImportProgress::UploadCompleted{QStringLiteral("k")}});
    ASSERT_EQ(page->state().phase(), ImportPhase::transcribing);
    // A skipped step is not `done`: it has the `pending` look with its own status text, and
    // neither emphasis nor a bar.
    check("transcribing after a skipped terms step", {{S::done, "已完成", false, false},
                                                      {S::pending, "已跳过", false, false},
                                                      {S::inProgress, "转写中", true, false}});
    EXPECT_EQ(text("import-stage-terms-line"),
              QStringLiteral("本场未能智能提取专属词，已填写的参会人与术语仍会辅助识别"));
    save("import-transcribing-skipped-terms");
}

TEST_F(ImportViewsTest, TheTermsLineNamesWhatTheTermsComeFrom)
{
    open();
    choose();
    // With this longer title the line names the meeting title as a source; an import without a
    // title entered gets the line about past meetings instead.
    key<QLineEdit>("import-title-field")
        ->setText(QStringLiteral("第三季度产品路线图评审与资源规划跨部门会议"));
    start();
    EXPECT_EQ(text("import-stage-terms-line"), QStringLiteral("已结合会议标题，本场人名和术语会识别得更准"));
    endTermsStep();
    ASSERT_TRUE(test::runUntil([&] { return !page->state().termsBuilding(); }));
    // The history came back empty, yet the step counts as completed, not as skipped.
    EXPECT_EQ(text("import-stage-terms-status"), QStringLiteral("已完成"));
}

TEST_F(ImportViewsTest, TheThreeFailureViews)
{
    struct Case {
        const char* what;
        const char* screen;
        const char* title;
        const char* button;
        const char* message;
    };
    // The first message is passed in by the test and must come back unchanged, tags included. The
    // other two are the page's own texts, and only the timeout changes the button.
    const Case cases[] = {
        {"before the upload completed", "import-failed-import", "导入失败", "重试", "<b>上传中断</b>"},
        {"after the upload completed", "import-failed-transcribe", "转写失败", "重试", "转写失败，请重试"},
        {"a timeout", "import-failed-timeout", "转写超时", "重新导入",
         "转写已超过 3 小时未完成，可能是网络中断或服务异常，可重新导入该文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> window = test::themedWindow(900, 640);
        const std::string which = c.what;
        if (which == "a timeout") {
            core::MeetingSummary meeting;
            meeting.id = QStringLiteral("m-old");
            meeting.title = QStringLiteral("访谈.m4a");
            meeting.status = core::MeetingStatus::importing;
            // Three hours are 3 × 3600 × 1000 = 10,800,000 ms, so this start lies one millisecond
            // past the limit. It is taken from the app clock, which the rig replaces with a fake
            // one.
            meeting.startedAt = platform::appClock().now().toMSecsSinceEpoch() - 10'800'001;
            // Set before `open`, because a resumed page looks up its meeting in this list.
            rig.fake->on(&ApiPort::listMeetings).reply({meeting});
            open(window.get(), QStringLiteral("m-old"));
            ASSERT_TRUE(test::runUntil([&] { return page->state().phase() == ImportPhase::failed; }));
            EXPECT_EQ(text("import-progress-file-meta"), QStringLiteral("M4A"))
                << "a resumed import has no size";
        } else {
            open(window.get());
            choose();
            start();
            if (which == "before the upload completed") {
                upload().add(ImportProgress{
                    ImportProgress::Failed{QStringLiteral("m-view"), QString::fromUtf8(c.message)}});
            } else {
                upload().add(ImportProgress{ImportProgress::UploadCompleted{QStringLiteral("k")}});
                // After the upload, the failure arrives as an aborted state on the meeting stream.
                // Its id must be the one the fixture's `generateMeetingId` gives, "m-view".
                rig.fake->on(&ApiPort::meetingStateStream)
                    .add(core::MeetingStateEvent{QStringLiteral("m-view"), core::MeetingStateStatus::aborted,
                                                 false, std::nullopt, false});
            }
            // Both failures arrive while the terms step is still held; freeing it only now shows
            // that the failure view does not wait for it or get replaced when it ends.
            endTermsStep();
        }
        ASSERT_TRUE(test::runUntil([&] { return shown("import-retry"); }));
        EXPECT_EQ(text("import-failure-title"), QString::fromUtf8(c.title));
        EXPECT_EQ(key<QPushButton>("import-retry")->text(), QString::fromUtf8(c.button));
        EXPECT_EQ(text("import-failure-message"), QString::fromUtf8(c.message));
        EXPECT_EQ(key<QLabel>("import-failure-message")->textFormat(), Qt::PlainText);
        EXPECT_FALSE(shown("run-in-background"));
        EXPECT_FALSE(shown("import-processing-badge"));
        save(c.screen);
        test::click(key("import-retry"));
        EXPECT_TRUE(shown("import-pick-button"));
        // Deleting the child removes it from its window, so the window, which ends with this pass
        // of the loop, does not delete it again.
        delete page;
    }
}

TEST_F(ImportViewsTest, AResumedImportWithoutSizeShowsOnlyItsExtension)
{
    for (const auto& [title, meta] : {std::pair{"访谈.m4a", "M4A"}, std::pair{"周会", ""}}) {
        std::unique_ptr<QWidget> window = test::themedWindow(900, 640);
        core::MeetingSummary meeting;
        meeting.id = QStringLiteral("m-resumed");
        meeting.title = QString::fromUtf8(title);
        meeting.status = core::MeetingStatus::importing;
        // Started just now, so the import is within the three-hour limit and resumes as
        // transcribing instead of timing out.
        meeting.startedAt = platform::appClock().now().toMSecsSinceEpoch();
        rig.fake->on(&ApiPort::listMeetings).reply({meeting});
        open(window.get(), QStringLiteral("m-resumed"));
        ASSERT_TRUE(test::runUntil([&] { return page->state().phase() == ImportPhase::transcribing; }));
        EXPECT_EQ(text("import-progress-file-name"), QString::fromUtf8(title));
        EXPECT_EQ(text("import-progress-file-meta"), QString::fromUtf8(meta));
        // With neither extension nor size the label is hidden, not left standing empty.
        EXPECT_EQ(shown("import-progress-file-meta"), *meta != '\0');
        delete page;
    }
}

TEST_F(ImportViewsTest, TheStartButtonWaitsForEitherConversion)
{
    open();
    choose();
    auto* startButton = key<QPushButton>("import-start-upload");
    EXPECT_TRUE(startButton->isEnabled());

    auto& info = rig.fake->on(&ApiPort::materialInfo);
    // Keeps the conversion open, so the disabled button can be checked before `release` ends it.
    info.hold();
    // Detached, because the task cannot finish until the held call is released below; waiting for
    // it here would never end.
    platform::detach(QStringLiteral("test"), page->state().onDrop({writeFile(QStringLiteral("议程.txt"))}));
    test::drainEvents();
    EXPECT_FALSE(startButton->isEnabled()) << "the page's own conversion";
    // Fails only if the card is enabled while the state reports no conversion; either sign of
    // being busy is enough.
    EXPECT_FALSE(page->materialCard()->isEnabled() && !page->state().materialsBusy());
    info.release(0, core::MaterialInfo{QStringLiteral("k"), QStringLiteral("议程"), core::FileType::txt});
    ASSERT_TRUE(test::runUntil([&] { return startButton->isEnabled(); }));

    // The card has its own converting flag apart from the state's, and the start button has to
    // follow both.
    page->materialCard()->setConverting(true);
    test::drainEvents();
    EXPECT_FALSE(startButton->isEnabled()) << "the card's conversion";
    // Keeps a snack bar still on screen out of the picture.
    kit::SnackBarMessenger::of(host)->hideCurrent();
    save("import-selected-converting");
    page->materialCard()->setConverting(false);
    test::drainEvents();
    EXPECT_TRUE(startButton->isEnabled());
}

TEST_F(ImportViewsTest, TheFormsLimitsCutAtCodePoints)
{
    open();
    choose();
    auto* title = key<QLineEdit>("import-title-field");
    auto* agenda = key<QPlainTextEdit>("import-agenda-field");
    const QString emoji = QStringLiteral("😀");
    title->setFocus();
    // 99 letters and 3 emoji are 102 code points. The limit of 100 leaves room for one emoji, and
    // the result has 101 UTF-16 units, so a cut by `QString::size()` would split the pair.
    QApplication::clipboard()->setText(QStringLiteral("a").repeated(99) + emoji.repeated(3));
    title->paste();
    test::drainEvents();
    EXPECT_EQ(title->text(), QStringLiteral("a").repeated(99) + emoji) << "one emoji is one code point";
    EXPECT_EQ(page->state().title().toStdU32String().size(), 100u);
    agenda->setFocus();
    // 501 emoji are 1002 UTF-16 units. Exactly one emoji is cut, which leaves 500 code points in
    // 1000 units.
    QApplication::clipboard()->setText(emoji.repeated(501));
    agenda->paste();
    test::drainEvents();
    EXPECT_EQ(agenda->toPlainText(), emoji.repeated(500));
    EXPECT_EQ(page->state().agenda(), emoji.repeated(500));
}

TEST_F(ImportViewsTest, CtrlVAddsAScreenshotOnlyWhileAFileIsChosen)
{
    int reads = 0;
    shared::installClipboardImageReader([&reads] { return import_views_test::countedNoImage(&reads); });
    open();
    // Sends the key to a widget of the view on screen, so each press goes through the page as it
    // is in that phase.
    const auto pressCtrlV = [&](QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(target, &press);
        test::drainEvents();
    };
    pressCtrlV(key("import-pick-button"));
    EXPECT_EQ(reads, 0) << "idle";
    choose();
    pressCtrlV(key("import-start-upload"));
    EXPECT_EQ(reads, 1) << "selected";
    start();
    pressCtrlV(key("run-in-background"));
    // The count stays at 1: once the upload runs, the shortcut must not read the clipboard at all.
    EXPECT_EQ(reads, 1) << "uploading";
    // Frees the call that `start` left held before the fixture is torn down.
    endTermsStep();
}

TEST_F(ImportViewsTest, DragsOverTheIdleAndTheSelectedView)
{
    open();
    const QString media = writeFile(QStringLiteral("录音.mp3"), 2048);
    const QString doc = writeFile(QStringLiteral("纪要模板.txt"));
    QWidget* zone = key("import-drop-zone");
    ASSERT_NE(zone, nullptr);

    // A web address is refused even though it ends in .mp3; only local files may light up the drop
    // zone.
    dragOver(zone, {QUrl(QStringLiteral("https://example.com/a.mp3"))}, false);
    EXPECT_FALSE(page->state().dragHovering()) << "no local file";
    dragOver(zone, {QUrl::fromLocalFile(media)}, false);
    EXPECT_TRUE(page->state().dragHovering());
    QElapsedTimer fading;
    fading.start();
    // Measured in real time, as the rig's app clock is a fake one that this wait does not move.
    test::runUntil([&] { return fading.elapsed() > 260; }); // the 200 ms change
    save("import-idle-dragging");
    dragOver(zone, {}, false, true);
    EXPECT_FALSE(page->state().dragHovering()) << "left again";

    dragOver(zone, {QUrl::fromLocalFile(media)}, true);
    ASSERT_TRUE(test::runUntil([&] { return page->state().phase() == ImportPhase::selected; }));
    EXPECT_FALSE(page->state().dragHovering());
    EXPECT_EQ(text("import-file-name"), QStringLiteral("录音.mp3"));
    // Nobody tells the page a size here: the 2048 bytes are those of the dropped file, and 2048 /
    // 1024 gives 2.0 KB.
    EXPECT_EQ(text("import-file-meta"), QStringLiteral("MP3 · 2.0 KB"));

    rig.fake->on(&ApiPort::materialInfo)
        .reply(core::MaterialInfo{QStringLiteral("k"), QStringLiteral("t"), core::FileType::txt});
    QWidget* selected = key("import-selected-view");
    // On the selected view a document joins the materials and leaves the chosen recording in
    // place.
    dragOver(selected, {QUrl::fromLocalFile(doc)}, true);
    ASSERT_TRUE(test::runUntil([&] { return page->state().materials().size() == 1; }));
    EXPECT_EQ(page->state().materials()[0].fileName, QStringLiteral("纪要模板.txt"));
    EXPECT_FALSE(key<shared::MaterialCard>("import-material-card")->acceptDrops())
        << "the view's drop target takes the drops";

    // A file dropped on a text field of the form goes to the view too, and leaves the text alone.
    auto* title = key<QLineEdit>("import-title-field");
    title->setText(QStringLiteral("周会"));
    // A media file dropped at this point replaces the chosen recording, while the title and the
    // one material stay.
    dragOver(title, {QUrl::fromLocalFile(writeFile(QStringLiteral("第二段.wav"), 4096))}, true);
    ASSERT_TRUE(test::runUntil([&] { return page->state().fileName() == QStringLiteral("第二段.wav"); }));
    EXPECT_EQ(title->text(), QStringLiteral("周会"));
    EXPECT_EQ(page->state().materials().size(), 1);
}

TEST_F(ImportViewsTest, TheSelectedFormWithMaterialsAndParticipants)
{
    // Much taller than the rig's 640, which gives the filled form more room in the saved screen.
    std::unique_ptr<QWidget> tall = test::themedWindow(1000, 1080);
    open(tall.get());
    choose();
    // Answers by path, so each of the two files gets its own info instead of one shared reply.
    rig.fake->on(&ApiPort::materialInfo).handle([](const QString& path) {
        return core::MaterialInfo{path, QStringLiteral("t"), core::FileType::txt};
    });
    test::awaitTask(page->state().addDroppedMaterials(
        {writeFile(QStringLiteral("议程.docx")), writeFile(QStringLiteral("报价单.pdf"))}));
    auto* editor = key<shared::ParticipantsEditor>("import-participants-card");
    ASSERT_NE(editor, nullptr);
    for (const char* name : {"王伟", "李娜"}) {
        // The row is added to the state, and the editor's new field is fetched only after the
        // events have run; the new row is the last one.
        page->state().addParticipant();
        test::drainEvents();
        editor->nameField(editor->rowCount() - 1)->setText(QString::fromUtf8(name));
    }
    EXPECT_EQ(editor->rowCount(), 2);
    // Typed into the editor's field and read from the state, so this checks the way back from the
    // form.
    EXPECT_EQ(page->state().participantRows()[1].name, QStringLiteral("李娜"));
    key<QLineEdit>("import-title-field")->setText(QStringLiteral("客户周会"));
    kit::SnackBarMessenger::of(host)->hideCurrent();
    save("import-selected-two-materials-two-participants");

    // Cancelling a filled form opens a confirmation first, and nothing is cleared until that is
    // accepted.
    test::click(key("import-cancel-selected"));
    ASSERT_NE(test::findByKey(host, QStringLiteral("import-cancel-confirm")), nullptr);
    save("import-abandon-dialog");
    test::click(key("import-cancel-confirm"));
    ASSERT_TRUE(test::runUntil([&] { return page->state().phase() == ImportPhase::idle; }));
    // Giving up clears the title and the participants, unlike a retry after a failure, which keeps
    // the form.
    EXPECT_EQ(key<QLineEdit>("import-title-field")->text(), QString());
    EXPECT_EQ(editor->rowCount(), 0);
    EXPECT_FALSE(shown("import-start-bar"));
}

TEST_F(ImportViewsTest, TheIdleViewAndThePrivacyLink)
{
    open();
    EXPECT_EQ(text("import-limits"), QStringLiteral("音频 ≤ 600 MB · 视频 ≤ 3 GB · 时长 ≤ 5 小时"));
    EXPECT_FALSE(shown("import-start-bar"));
    EXPECT_FALSE(shown("import-processing-badge"));
    save("import-idle-view");
    test::click(key("idle-privacy-policy-link"));
    EXPECT_TRUE(test::runUntil([&] { return rig.location() == QStringLiteral("/privacy"); }));
    // The import page stays underneath, so going back from the privacy page returns to it.
    EXPECT_EQ(rig.router->depth(), 2) << "pushed on top of the import page";
}

TEST_F(ImportViewsTest, ALongFileNameInANarrowWindow)
{
    std::unique_ptr<QWidget> window = test::themedWindow(1024, 640);
    open(window.get());
    const QString name = QStringLiteral("2026年第四季度全员大会暨年度总结表彰与来年规划战略研讨会议完整录音（"
                                        "含问答环节、分组讨论与各事业部负责人逐一汇报的全部内容）.mp3");
    choose(name, 123456789);
    // The label cuts the name, so the whole of it has to be reachable as the tooltip.
    EXPECT_EQ(key<kit::ElidedLabel>("import-file-name")->toolTip(), name);
    // `text` reads what is shown, so the ellipsis at its end proves that the name was really cut,
    // and at the end rather than in the middle.
    EXPECT_TRUE(text("import-file-name").endsWith(QStringLiteral("…")))
        << text("import-file-name").toStdString();
    save("import-selected-long-name");
    start();
    upload().add(ImportProgress{ImportProgress::Uploading{1, 3}});
    save("import-uploading-long-name");
    endTermsStep();
}

TEST(ImportViewsStandIn, ADroppedFileWithATextMaterialImportsToItsMinutes)
{
    // Declared before the window and so destroyed after it: the page is gone when the rig's
    // destructor waits for the core's remaining calls.
    test::ImportStandInRig rig;
    const std::shared_ptr<platform::Router>& router = rig.router;
    std::unique_ptr<QWidget> window = test::themedWindow(900, 640);
    auto* page = new ImportPage(std::nullopt, window.get());
    (new QVBoxLayout(window.get()))->addWidget(page);
    test::drainEvents();

    QTemporaryDir dir;
    const QString wav = test::writeSilentWav(dir.filePath(QStringLiteral("周会.wav")));
    const QString notes = dir.filePath(QStringLiteral("议程.txt"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("一、预算评审\n二、上线计划\n");
    }
    // Sends enter and drop without running the event loop afterwards, so each use is followed by a
    // wait for its result.
    const auto dropOn = [&](const char* target, const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QWidget* widget = test::findByKey(window.get(), QString::fromLatin1(target));
        ASSERT_NE(widget, nullptr) << target;
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &dropped);
    };
    dropOn("import-drop-zone", wav);
    // The selected view takes the next drop, so the recording must have been accepted before the
    // notes follow.
    ASSERT_TRUE(test::runUntil([&] { return page->state().phase() == ImportPhase::selected; }));
    dropOn("import-selected-view", notes);
    // Waits for the conversion as well as for the entry in the list, since the text checked next
    // comes out of that conversion.
    ASSERT_TRUE(test::runUntil(
        [&] { return page->state().materials().size() == 1 && !page->state().materialsBusy(); }, 10000));
    EXPECT_EQ(page->state().materials()[0].fileName, QStringLiteral("议程.txt"));
    EXPECT_TRUE(page->state().materials()[0].text.contains(QStringLiteral("预算评审")));

    // The phase is recorded at every change of the page's state, so a short one is never missed;
    // the terms step ends while the core's clock stands, before the upload can end.
    bool sawTranscribing = false;
    QObject::connect(&page->state(), &ImportPageState::changed, window.get(), [&] {
        sawTranscribing = sawTranscribing || page->state().phase() == ImportPhase::transcribing;
    });
    // Stopped before the click, so the upload cannot end before the terms step does.
    rig.stopTheClock();
    test::click(test::findByKey(window.get(), QStringLiteral("import-start-upload")));
    ASSERT_TRUE(test::runUntil(
        [&] { return page->state().phase() == ImportPhase::uploading && !page->state().termsBuilding(); },
        10000))
        << "phase " << int(page->state().phase());
    rig.runTheClock();
    // Covers the rest of the upload and the transcription on the sped-up clock. On a timeout the
    // phase and error text tell where the import stopped.
    ASSERT_TRUE(
        test::runUntil([&] { return router->location().startsWith(QStringLiteral("/postmeeting/")); }, 30000))
        << "phase " << int(page->state().phase()) << " "
        << page->state().errorText().value_or(QString()).toStdString();
    EXPECT_TRUE(sawTranscribing);
}

// The import page by its keys: each phase on screen over the fake port, and one import from the
// picked file to the minutes' location through the real stand-in library.
#include "core/api/api_providers.h"
#include "import_test_support.h"
#include "kit/widgets/elided_label.h"
#include "library/import/import_page.h"
#include "library/import/media_files.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::library;
using core::ApiPort;
using core::ImportProgress;

namespace {

QCoro::Task<std::optional<PickedMediaFile>> pickedFile(std::optional<PickedMediaFile> file)
{
    // `file` is a by-value parameter, so the coroutine frame holds its own copy and does not
    // depend on the caller's.
    co_return file;
}

void replacePicker(platform::ProviderContainer& container, std::optional<PickedMediaFile> file)
{
    // The lambda is no coroutine itself; it hands its capture to `pickedFile`. A coroutine lambda
    // would reach its captures through the lambda object, which may be gone when it resumes.
    container.notifier(mediaFilePickerProvider).set(std::make_shared<const MediaFilePicker>([file] {
        return pickedFile(file);
    }));
}

// The page in the rig's window, as the router would show it.
ImportPage* showPage(QWidget* window, std::optional<QString> resume = std::nullopt)
{
    auto* page = new ImportPage(std::move(resume), window);
    // Installs itself as the window's layout. A widget holds one layout, so this helper suits one
    // call per window; a further page has to join the existing layout.
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    test::drainEvents();
    return page;
}

// Gives null when nothing matches. `shown` and `text` check for that; the tests that dereference
// the result directly rely on the widget being there.
template <typename T = QWidget> T* key(QWidget* root, const char* name)
{
    return test::findByKey<T>(root, QString::fromLatin1(name));
}

bool shown(QWidget* root, const char* name)
{
    QWidget* widget = key(root, name);
    // `isVisibleTo` asks whether the widget would show if `root` did, so the answer does not need
    // the window itself to be on screen. A missing widget counts as not shown.
    return widget != nullptr && widget->isVisibleTo(root);
}

// What the label shows; a label that cuts its text shows its start and an ellipsis.
QString text(QWidget* root, const char* name)
{
    if (auto* elided = key<kit::ElidedLabel>(root, name)) {
        return elided->shownText();
    }
    auto* label = key<QLabel>(root, name);
    // A missing label yields a marker with its key, so a comparison fails with a readable message
    // instead of a null dereference.
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// The status texts of the three steps of the progress view.
QStringList stageStatuses(QWidget* root)
{
    QStringList statuses;
    for (const char* name :
         {"import-stage-upload-status", "import-stage-terms-status", "import-stage-transcribe-status"}) {
        statuses << text(root, name);
    }
    return statuses;
}

} // namespace

TEST(ImportPage, EachPhaseOnScreen)
{
    test::ImportRig rig;
    rig.fake->on(&ApiPort::generateMeetingId).reply(QStringLiteral("m-1"));
    // Holds the terms step open, so its status stays at "构建中" until the test ends the call with an
    // error.
    rig.fake->on(&ApiPort::hotwordExtract).hold();
    ImportPage* page = showPage(rig.window.get());
    QWidget* root = rig.window.get();
    EXPECT_TRUE(shown(root, "import-pick-button"));
    EXPECT_FALSE(shown(root, "import-background-hint"));
    test::saveScreen(root, QStringLiteral("import-idle"));

    // One byte over 3 MB still reads "3.0 MB" at one decimal, and of the two dots in the name the
    // last one decides the type, MP4.
    replacePicker(rig.providers.get(),
                  PickedMediaFile{QStringLiteral("/rec/季度复盘.final.mp4"),
                                  QStringLiteral("季度复盘.final.mp4"), 3 * 1048576 + 1});
    test::click(key(root, "import-pick-button"));
    ASSERT_TRUE(test::runUntil([&] { return shown(root, "import-start-upload"); }));
    EXPECT_EQ(text(root, "import-file-name"), QStringLiteral("季度复盘.final.mp4"));
    EXPECT_EQ(text(root, "import-file-meta"), QStringLiteral("MP4 · 3.0 MB"));
    // The spaces around the title matter twice: the upload call must get it trimmed, while the
    // field must still hold them after a retry.
    key<QLineEdit>(root, "import-title-field")->setText(QStringLiteral("  季度复盘  "));
    key<QPlainTextEdit>(root, "import-agenda-field")->setPlainText(QString(600, QLatin1Char('a')));
    EXPECT_EQ(page->state().agenda().size(), 500) << "the agenda is cut at 500";
    test::saveScreen(root, QStringLiteral("import-selected"));

    test::click(key(root, "import-start-upload"));
    // The upload call follows the click asynchronously; its arguments can be read only once the
    // fake has recorded it.
    ASSERT_TRUE(test::runUntil([&] { return rig.fake->on(&ApiPort::importAudioUpload).callCount() == 1; }));
    EXPECT_TRUE(shown(root, "import-stage-upload"));
    EXPECT_EQ(std::get<2>(rig.fake->on(&ApiPort::importAudioUpload).lastCall()), QStringLiteral("季度复盘"));
    auto& upload = rig.fake->on(&ApiPort::importAudioUpload);
    // 2 of 3 is 66.7 percent, shown as 67%. The terms step is still held, so the middle status
    // does not move.
    upload.add(ImportProgress{ImportProgress::Uploading{2, 3}});
    EXPECT_EQ(stageStatuses(root), QStringList({"67%", "构建中", "等待中"}));
    EXPECT_TRUE(shown(root, "import-background-hint"));
    EXPECT_TRUE(shown(root, "run-in-background"));
    test::saveScreen(root, QStringLiteral("import-uploading"));

    // The terms call fails before the upload completes. That must not fail the import: the step
    // reads "已跳过" and transcription still starts.
    rig.fake->on(&ApiPort::hotwordExtract)
        .releaseError(
            0, std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))));
    upload.add(ImportProgress{ImportProgress::UploadCompleted{QStringLiteral("k")}});
    ASSERT_TRUE(test::runUntil([&] { return page->state().phase() == ImportPhase::transcribing; }));
    EXPECT_EQ(stageStatuses(root), QStringList({"已完成", "已跳过", "转写中"}));
    test::saveScreen(root, QStringLiteral("import-transcribing"));

    // This failure comes after `UploadCompleted`, hence the transcription title "转写失败" rather than
    // "导入失败".
    upload.add(
        ImportProgress{ImportProgress::Failed{QStringLiteral("m-1"), QStringLiteral("<b>转码失败</b>")}});
    ASSERT_TRUE(shown(root, "import-retry"));
    EXPECT_EQ(text(root, "import-failure-title"), QStringLiteral("转写失败"));
    EXPECT_EQ(key<QLabel>(root, "import-failure-message")->textFormat(), Qt::PlainText)
        << "the core's text is shown as it is, never as markup";
    EXPECT_EQ(text(root, "import-failure-message"), QStringLiteral("<b>转码失败</b>"));
    test::saveScreen(root, QStringLiteral("import-failed"));

    test::click(key(root, "import-retry"));
    EXPECT_TRUE(shown(root, "import-pick-button"));
    EXPECT_EQ(key<QLineEdit>(root, "import-title-field")->text(), QStringLiteral("  季度复盘  "))
        << "form kept";

    page->state().onTermsStepEnded();
    // The replaced picker is still in place and gives the same file a second time.
    test::click(key(root, "import-pick-button"));
    ASSERT_TRUE(test::runUntil([&] { return shown(root, "import-start-upload"); }));
    test::click(key(root, "import-start-upload"));
    ASSERT_TRUE(test::runUntil([&] { return shown(root, "run-in-background"); }));
    test::click(key(root, "run-in-background"));
    EXPECT_TRUE(test::runUntil([&] { return rig.location() == QStringLiteral("/home"); }));
}

TEST(ImportPage, FileTextsAndTheMediaFilter)
{
    struct Case {
        std::optional<QString> name;
        std::optional<qint64> size;
        const char* meta;
    };
    // The unit is chosen from the bytes before rounding: 1048575 is below 1 MB, so it is divided
    // by 1024 to 1023.999 and reads "1024.0 KB". The separator appears only when both type and
    // size are known.
    const std::vector<Case> cases{
        {QStringLiteral("a.final.mp4"), 1023, "MP4 · 1023 B"},
        {QStringLiteral("b.WAV"), 1024, "WAV · 1.0 KB"},
        {QStringLiteral("c.m4a"), 1048575, "M4A · 1024.0 KB"},
        {QStringLiteral("访谈"), std::nullopt, ""},
        {QStringLiteral("ends."), 1048576, "1.0 MB"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileMetaText(c.name, c.size), QString::fromUtf8(c.meta));
    }
    EXPECT_EQ(uploadPercentText(1.0 / 3), QStringLiteral("33%"));
    // 0.005 is half a percent, and a half rounds up.
    EXPECT_EQ(uploadPercentText(0.005), QStringLiteral("1%"));

    // A change to the extension list has to be matched here.
    EXPECT_EQ(mediaFileExtensions().size(), 21);
    // The upper-case form must be accepted too, so the match ignores case.
    for (const QString& extension : mediaFileExtensions()) {
        EXPECT_TRUE(isMediaFileName(QStringLiteral("x.") + extension.toUpper())) << extension.toStdString();
    }
    // In turn: an unlisted type, no dot, nothing after the dot, a listed type that is not the last
    // one, and nothing before the dot.
    for (const char* name : {"notes.txt", "mp3", "song.", "archive.mp3.zip", ".opus"}) {
        EXPECT_FALSE(isMediaFileName(QString::fromLatin1(name))) << name;
    }
    EXPECT_TRUE(mediaFileDialogFilter().contains(QStringLiteral("*.aiff *.mp4")));
}

TEST(ImportPage, AFileImportedThroughTheStandInOpensItsMinutes)
{
    test::ImportStandInRig rig;
    // Declared after the rig, so the window and its page are destroyed before the rig's destructor
    // waits for the core's last calls.
    std::unique_ptr<QWidget> window = test::themedWindow(900, 640);
    QWidget* root = window.get();
    ImportPage* page = showPage(root);
    const std::shared_ptr<platform::Router>& router = rig.router;

    QTemporaryDir dir;
    const QString wav = test::writeSilentWav(dir.filePath(QStringLiteral("访谈.wav")));
    replacePicker(rig.providers.get(),
                  PickedMediaFile{wav, QStringLiteral("访谈.wav"), QFileInfo(wav).size()});
    test::click(key(root, "import-pick-button"));
    ASSERT_TRUE(test::runUntil([&] { return shown(root, "import-start-upload"); }));
    key<QLineEdit>(root, "import-title-field")->setText(QStringLiteral("客户访谈"));

    // Each state is recorded as the page shows it, at its change signal: an upload step lasts one
    // event, however fast or slow the stand-in and the machine run.
    QStringList lines;
    bool sawProgress = false;
    bool sawTranscribing = false;
    QObject::connect(&page->state(), &ImportPageState::changed, root, [&] {
        const QString line = stageStatuses(root).join(QStringLiteral(" · "));
        // Repeated states are dropped, which keeps the failure output to the distinct ones in
        // order of appearance.
        if (!lines.contains(line)) {
            lines << line;
        }
        sawProgress = sawProgress || (page->state().progress() > 0 && !page->state().uploadCompleted());
        sawTranscribing = sawTranscribing || page->state().phase() == ImportPhase::transcribing;
    });
    // The upload and the transcription wait for the core's clock, the terms step does not: it ends
    // while the upload stands at its start, so the upload's end opens the transcribing state.
    rig.stopTheClock();
    test::click(key(root, "import-start-upload"));
    // Both conditions are needed: the terms step has ended, yet the upload is still running on the
    // halted clock.
    ASSERT_TRUE(test::runUntil(
        [&] { return page->state().phase() == ImportPhase::uploading && !page->state().termsBuilding(); },
        10000))
        << lines.join('\n').toStdString();
    rig.runTheClock();
    ASSERT_TRUE(
        test::runUntil([&] { return router->location().startsWith(QStringLiteral("/postmeeting/")); }, 30000))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(sawProgress) << lines.join('\n').toStdString();
    EXPECT_TRUE(sawTranscribing);
    const QString id = page->state().meetingId().value_or(QString());
    ASSERT_FALSE(id.isEmpty());
    // The location must carry the id the page's own state holds, not just any meeting's.
    EXPECT_EQ(router->location(), QStringLiteral("/postmeeting/") + id);

    // A file the core refuses reaches the failure view.
    ImportPage* second = new ImportPage(std::nullopt, root);
    root->layout()->addWidget(second);
    // Keys are searched from `root`, so with both pages alive a lookup could find the first page's
    // widgets.
    delete page;
    QFile empty(dir.filePath(QStringLiteral("空.mp3")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Goes straight to the state, past the picker. The file exists but has no bytes, and the
    // core's refusal comes before any upload completes, hence the title "导入失败".
    second->state().selectFile(QStringLiteral("空.mp3"), empty.fileName(), 0);
    test::drainEvents();
    test::click(key(root, "import-start-upload"));
    ASSERT_TRUE(test::runUntil([&] { return shown(root, "import-retry"); }, 10000));
    EXPECT_EQ(text(root, "import-failure-title"), QStringLiteral("导入失败"));
    EXPECT_TRUE(text(root, "import-failure-message").contains(QStringLiteral("文件为空")))
        << text(root, "import-failure-message").toStdString();
}

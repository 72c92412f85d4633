// The feedback form over the fake port: the checks before sending, screenshot limits, the
// diagnostics package that never outlives the submission, and the upload dialog's outcomes.
#include "core/bridge/core_errors.h"
#include "core/bridge_test_support.h"
#include "kit/app_snack_bar.h"
#include "settings/feedback/feedback_page.h"
#include "settings/feedback/feedback_rules.h"
#include "settings/feedback/feedback_submit_view.h"
#include "shared/materials/material_providers.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::settings;
using namespace norvale::test;

namespace feedback_page_test {

// Works the feedback form through its widgets, with a fake port, a fake file picker and a fake
// clipboard in place of the outside world. A test sets `picked` or `clipboard`, clicks, and lets
// events run; the two answer coroutines hand those values to the page. A submission goes from the
// form checks to the optional diagnostics question, then to an upload stream that the test feeds
// frame by frame through the port. The fixture's temporary folders separate pasted files, packages
// and picked files, so a test can tell which of them the page removed.
QCoro::Task<std::optional<QString>> answerPath(std::optional<QString> path)
{
    co_return path;
}
QCoro::Task<std::optional<QByteArray>> answerImage(std::optional<QByteArray> bytes)
{
    co_return bytes;
}

class FeedbackForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This hook and the next are installed globally rather than through the providers, so
        // TearDown has to take them out again.
        shared::installTempDirPath(pasteDir.path());
        // `clipboard` is read at the time of the paste, so a test can change it between two
        // pastes.
        shared::installClipboardImageReader([this] { return answerImage(clipboard); });
        // Set before the page is built, so that a package is written to a folder the test can
        // list.
        providers.get().notifier(tempDirProvider).set(packageDir.path());
        providers.get()
            .notifier(screenshotPickerProvider)
            .set(std::make_shared<const ScreenshotPickFunction>([this] { return answerPath(picked); }));
        window = themedWindow(1000, 1000);
        auto* scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        // The error code and meeting id show up in the context line, are added to the submitted
        // text and shorten the description limit.
        page = new FeedbackPage(QStringLiteral("NETWORK_ERROR"), QStringLiteral("m-1"));
        // The scroll area takes ownership of the page; the fixture keeps a plain pointer to it.
        scroll->setWidget(page);
        scroll->resize(window->size());
        scroll->show();
    }
    void TearDown() override
    {
        // The clipboard hook captures `this`, so it must be gone before the fixture is destroyed.
        shared::installTempDirPath(std::nullopt);
        shared::installClipboardImageReader({});
    }

    QWidget* key(const QString& name) { return findByKey(window.get(), name); }
    QWidget* key(const char* name) { return key(QString::fromLatin1(name)); }
    QString snack()
    {
        auto* current = kit::SnackBarMessenger::of(window.get())->current();
        return current ? current->message() : QString();
    }
    void clearSnack() { kit::SnackBarMessenger::of(window.get())->hideCurrent(); }
    // A file of `size` bytes that starts as an image of its extension does.
    QString fileOf(const QString& name, qint64 size)
    {
        // Lowered so that a name such as exact.PNG still gets the PNG signature.
        const QString extension = QFileInfo(name).suffix().toLower();
        QByteArray bytes(static_cast<qsizetype>(size), 'p');
        // The WebP head needs its explicit length of 12, as a plain C string would stop at the
        // first zero byte. Other extensions, gif among them, get no head at all.
        const QByteArray head = extension == QStringLiteral("png") ? QByteArray("\x89PNG\r\n\x1a\n", 8)
                                : extension.startsWith(QStringLiteral("jp")) ? QByteArray("\xFF\xD8\xFF")
                                : extension == QStringLiteral("webp") ? QByteArray("RIFF\0\0\0\0WEBP", 12)
                                                                      : QByteArray();
        // Overwrites the start without changing the length: a 10-byte b.jpg becomes 3 signature
        // bytes and 7 filler bytes. For a size below the signature's, the head is cut to fit.
        bytes.replace(0, std::min(head.size(), bytes.size()), head.left(bytes.size()));
        return fileWith(name, bytes);
    }
    QString fileWith(const QString& name, const QByteArray& bytes)
    {
        const QString path = pickDir.path() + QLatin1Char('/') + name;
        QFile file(path);
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // QString does not allow.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    void pick(const QString& path)
    {
        // Must be set before the click, since the picker answers with whatever `picked` holds when
        // it is asked.
        picked = path;
        click(key("feedback-shot-pick"));
        // The picker answers through a coroutine, so events are run before the caller looks at the
        // outcome.
        drainEvents();
    }
    void fillForm()
    {
        click(key("feedback-category-bug"));
        // The spaces around the text are deliberate: the submitted content has them trimmed, while
        // a failed submission leaves them in the field.
        findByKey<QPlainTextEdit>(window.get(), QStringLiteral("feedback-description"))
            ->setPlainText(QStringLiteral(" 录音中断 "));
    }
    // QDir::System adds broken links and special files to the list, so those would count as
    // leftovers too.
    QStringList packagesLeft() const { return QDir(packageDir.path()).entryList(QDir::Files | QDir::System); }

    QTemporaryDir appData;
    ScopedEnv appDataEnv{"APPDATA", appData.path()};
    QTemporaryDir pasteDir;
    QTemporaryDir packageDir;
    QTemporaryDir pickDir;
    platform::ScopedProviders providers;
    // Needs the providers to exist already, so it is declared after them and destroyed before
    // them.
    ScopedFakePort fake{providers.get()};
    // Declared after the providers, so the widgets are destroyed while the providers are still
    // there.
    std::unique_ptr<QWidget> window;
    // Owned by the scroll area and not by the fixture; it dangles once the window or the page
    // itself is deleted.
    FeedbackPage* page = nullptr;
    std::optional<QString> picked;
    std::optional<QByteArray> clipboard;
};

TEST_F(FeedbackForm, TheCategoryIsCheckedFirstThenTheDescriptionThenTheContact)
{
    // Three spaces count as no description. Category and description are both missing now, yet the
    // category alone is reported.
    findByKey<QPlainTextEdit>(window.get(), QStringLiteral("feedback-description"))
        ->setPlainText(QStringLiteral("   "));
    click(key("feedback-submit"));
    drainEvents();
    EXPECT_EQ(snack(), QStringLiteral("请选择问题分类"));
    clearSnack();
    click(key("feedback-category-ux"));
    click(key("feedback-submit"));
    drainEvents();
    EXPECT_EQ(snack(), QStringLiteral("请填写问题描述"));
    clearSnack();
    findByKey<QPlainTextEdit>(window.get(), QStringLiteral("feedback-description"))
        ->setPlainText(QStringLiteral("x"));
    // Has an at sign but no dot after it, which the contact check refuses.
    findByKey<QLineEdit>(window.get(), QStringLiteral("feedback-contact"))->setText(QStringLiteral("a@b"));
    click(key("feedback-submit"));
    drainEvents();
    EXPECT_EQ(snack(), QStringLiteral("请填写正确的邮箱或手机号"));
    // Three submits were pressed and each was refused by the form, so the port saw no call.
    EXPECT_TRUE(fake->callNames().isEmpty());
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("feedback-context"))->text(),
              QStringLiteral("错误码 NETWORK_ERROR · 会议 m-1"));
    // The limit depends on the system's version text, so it is computed with the same rule instead
    // of being written as a number.
    EXPECT_EQ(page->descriptionLimit(),
              feedbackDescriptionLimit(QStringLiteral("NETWORK_ERROR"), QStringLiteral("m-1"),
                                       operatingSystemVersionText()));
    expectScreenSaved(window.get(), QStringLiteral("settings-feedback"));
}

TEST_F(FeedbackForm, ScreenshotLimitsAndAPickedFileIsNeverDeleted)
{
    // Exactly the maximum size is still accepted; one byte more, in the next pick, is not.
    pick(fileOf(QStringLiteral("exact.PNG"), kFeedbackScreenshotMaxBytes));
    ASSERT_EQ(page->screenshots().size(), 1);
    EXPECT_EQ(page->screenshots()[0].displayName, QStringLiteral("exact.PNG"));
    // Name and signature are those of a PNG, so size is the one reason left to refuse it.
    pick(fileOf(QStringLiteral("big.png"), kFeedbackScreenshotMaxBytes + 1));
    EXPECT_EQ(snack(), QStringLiteral("截图超过 5MB，无法添加"));
    clearSnack();
    pick(fileOf(QStringLiteral("a.gif"), 10));
    EXPECT_EQ(snack(), QStringLiteral("仅支持 png/jpg/jpeg/webp 格式"));
    clearSnack();
    // A name alone is not enough: the bytes must be those of an image of an allowed kind.
    const struct {
        // The names have allowed extensions while the bytes are plain text, nothing, or the start
        // of a BMP.
        const char* name;
        QByteArray bytes;
    } notImages[] = {
        {"notes.png", "only some text, no image"},
        {"empty.png", {}},
        {"bitmap.jpg", QByteArray("BM") + QByteArray(40, '\0')},
    };
    for (const auto& c : notImages) {
        SCOPED_TRACE(c.name);
        // fileWith stores the bytes as given; fileOf would have put a matching signature in front.
        pick(fileWith(QString::fromUtf8(c.name), c.bytes));
        EXPECT_EQ(snack(), QStringLiteral("仅支持 png/jpg/jpeg/webp 格式"));
        // Still just exact.PNG: a refused file must not take one of the four places.
        EXPECT_EQ(page->screenshots().size(), 1);
        clearSnack();
    }
    // This file and the next hold little more than a signature, so being accepted shows that the
    // picked bytes are not decoded in full. They bring the count to three.
    pick(fileOf(QStringLiteral("b.jpg"), 10));
    pick(fileOf(QStringLiteral("c.webp"), 12));

    // A pasted bitmap that cannot be re-encoded keeps .bmp and is refused, its file gone.
    clipboard = QByteArray("BM") + QByteArray(40, '\0');
    click(key("feedback-shot-paste"));
    drainEvents();
    EXPECT_EQ(snack(), QStringLiteral("该截图格式暂不支持，请换一张或用「选择文件」"));
    // The paste had to be put in a file before it was refused, and that file must not stay behind.
    EXPECT_TRUE(QDir(pasteDir.path()).entryList(QDir::Files).isEmpty());
    clearSnack();

    // A real image encoded in memory, because a paste is re-encoded, unlike the picked files made
    // of a signature and filler.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    clipboard = png;
    click(key("feedback-shot-paste"));
    drainEvents();
    // The four are exact.PNG, b.jpg, c.webp and the paste, which makes the paste index 3 below.
    ASSERT_EQ(page->screenshots().size(), 4);
    // Marks a file the page made itself, the kind it has to delete when it goes.
    EXPECT_TRUE(page->screenshots()[3].temporary);
    const QString pasted = page->screenshots()[3].path;
    EXPECT_TRUE(QFile::exists(pasted));
    expectScreenSaved(window.get(), QStringLiteral("settings-feedback-shots"));

    // A well-formed PNG by name and signature, so the count is what refuses it.
    pick(fileOf(QStringLiteral("fifth.png"), 10));
    EXPECT_EQ(snack(), QStringLiteral("最多添加 4 张截图"));
    EXPECT_EQ(page->screenshots().size(), 4);

    // Leaving the page deletes the pasted file, never a picked one.
    const QString pickedPath = page->screenshots()[0].path;
    // Deleting a child widget also removes it from its parent, so the window does not delete it
    // again later. The two paths are copies taken beforehand, because `page` must not be used
    // after this.
    delete page;
    EXPECT_FALSE(QFile::exists(pasted));
    EXPECT_TRUE(QFile::exists(pickedPath));
}

TEST_F(FeedbackForm, DecliningTheDiagnosticsSendsNothingAndLeavesNoPackage)
{
    fillForm();
    // Clicks near the left edge, where a check box has its indicator; the middle of a wide one can
    // lie outside the part that reacts.
    click(key("feedback-diagnostic"), QPoint(8, 8));
    click(key("feedback-submit"));
    ASSERT_TRUE(runUntil([&] { return key("feedback-diagnostic-cancel") != nullptr; }, 20000));
    // The submission already counts as running while the question is open, before anything is
    // sent.
    EXPECT_TRUE(page->isSubmitting());
    expectScreenSaved(window.get(), QStringLiteral("settings-feedback-diagnostics-confirm"));
    click(key("feedback-diagnostic-cancel"));
    ASSERT_TRUE(runUntil([&] { return !page->isSubmitting(); }));
    EXPECT_TRUE(fake->callNames().isEmpty());
    // Checked once the submission has ended, so a package written before the question would have
    // to be deleted by then.
    EXPECT_TRUE(packagesLeft().isEmpty());
    EXPECT_TRUE(key("feedback-submit")->isEnabled());
}

TEST_F(FeedbackForm, AReceiptClearsTheFormAndThePackageIsGoneAfterTheUpload)
{
    LogCapture log;
    fillForm();
    // The spaces should not reach the port: the call below must carry the bare address.
    findByKey<QLineEdit>(window.get(), QStringLiteral("feedback-contact"))
        ->setText(QStringLiteral(" a@b.cn "));
    click(key("feedback-diagnostic"), QPoint(8, 8));
    click(key("feedback-submit"));
    ASSERT_TRUE(runUntil([&] { return key("feedback-diagnostic-confirm") != nullptr; }, 20000));
    click(key("feedback-diagnostic-confirm"));
    // The click starts asynchronous work, so the upload stream has to be awaited before its
    // arguments are read.
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::uploadFeedback).openCount() == 1; }));
    // The recorded arguments go by position: category, content, contact, package path.
    const auto call = fake->on(&ApiPort::uploadFeedback).lastCall();
    EXPECT_EQ(std::get<0>(call), QStringLiteral("bug"));
    // Built from the trimmed description, so the comparison covers both the trimming and the added
    // context and version.
    EXPECT_EQ(std::get<1>(call), feedbackContent(QStringLiteral("录音中断"), QStringLiteral("NETWORK_ERROR"),
                                                 QStringLiteral("m-1"), operatingSystemVersionText()));
    EXPECT_EQ(std::get<2>(call), std::optional<QString>(QStringLiteral("a@b.cn")));
    // Kept as a copy, as the same path is looked at again after the submission has ended.
    const std::optional<QString> zip = std::get<3>(call);
    ASSERT_TRUE(zip.has_value());
    EXPECT_TRUE(QFileInfo(*zip).fileName().startsWith(QStringLiteral("quastel_feedback_")));
    // The package has to exist for as long as the upload is open; its removal is checked at the
    // end.
    EXPECT_TRUE(QFile::exists(*zip));
    EXPECT_FALSE(key("feedback-submit")->isEnabled());
    expectScreenSaved(window.get(), QStringLiteral("settings-feedback-uploading"));

    // A frame that is not the last changes the progress text and leaves the stream open.
    fake->on(&ApiPort::uploadFeedback).add(FeedbackProgress{.stage = QStringLiteral("submitting")});
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("feedback-progress-text"))->text(),
              QStringLiteral("正在提交…"));
    // The completed frame carries the id that the receipt shows, without the stream having to end
    // first.
    fake->on(&ApiPort::uploadFeedback)
        .add(FeedbackProgress{.stage = QStringLiteral("completed"),
                              .feedbackId = QStringLiteral("FB20260307ABC123")});
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("feedback-receipt-id"))->text(),
              QStringLiteral("FB20260307ABC123"));
    expectScreenSaved(window.get(), QStringLiteral("settings-feedback-receipt"));
    click(key("feedback-receipt-close"));
    // Form and package are looked at after the whole submission is over, not as soon as the
    // receipt appears.
    ASSERT_TRUE(runUntil([&] { return !page->isSubmitting(); }));
    EXPECT_FALSE(QFile::exists(*zip));
    EXPECT_TRUE(findByKey<QPlainTextEdit>(window.get(), QStringLiteral("feedback-description"))
                    ->toPlainText()
                    .isEmpty());
    EXPECT_TRUE(findByKey<QLineEdit>(window.get(), QStringLiteral("feedback-contact"))->text().isEmpty());
    // The category is part of the form too, so a new report has to choose one again.
    EXPECT_FALSE(findByKey<QPushButton>(window.get(), QStringLiteral("feedback-category-bug"))->isChecked());
    // The capture has run since before the form was filled, so it covers the whole submission.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("a@b.cn"))) << line.toStdString(); // the contact stays out
    }
}

TEST_F(FeedbackForm, AnEndWithoutCompletedFailsAndALateErrorChangesNothing)
{
    LogCapture log;
    fillForm();
    click(key("feedback-submit"));
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::uploadFeedback).openCount() == 1; }));
    // The diagnostics box was left unticked, so there was no question to answer and no package
    // path is passed.
    EXPECT_EQ(std::get<3>(fake->on(&ApiPort::uploadFeedback).lastCall()), std::nullopt);
    // Closes the stream with no frame at all; a quiet end must count as a failure and not as a
    // success.
    fake->on(&ApiPort::uploadFeedback).end();
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("feedback-error"))->text(),
              QStringLiteral("提交未完成，请重试"));
    expectScreenSaved(window.get(), QStringLiteral("settings-feedback-failed"));
    click(key("feedback-error-close"));
    // The next submission uses the same keys, so the old dialog has to be gone or the lookups
    // could find its widgets.
    ASSERT_TRUE(
        runUntil([&] { return !page->isSubmitting() && key("feedback-progress-dialog") == nullptr; }));
    EXPECT_EQ(findByKey<QPlainTextEdit>(window.get(), QStringLiteral("feedback-description"))->toPlainText(),
              QStringLiteral(" 录音中断 ")); // kept for another try

    // A receipt followed by a late error keeps the receipt.
    click(key("feedback-submit"));
    // openCount includes streams that have ended: the first one is closed, yet this one makes two.
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::uploadFeedback).openCount() == 2; }));
    auto& upload = fake->on(&ApiPort::uploadFeedback);
    upload.latest().add(
        FeedbackProgress{.stage = QStringLiteral("completed"), .feedbackId = QStringLiteral("FB1")});
    // The error arrives after the final frame, when the feedback has already been taken in;
    // showing a failure now would invite a second submission.
    upload.latest().addError(std::make_exception_ptr(CoreStreamError(QStringLiteral("late"))));
    EXPECT_NE(key("feedback-receipt-close"), nullptr);
    // Being found is not enough, because a hidden widget can be found by its key as well.
    EXPECT_TRUE(key("feedback-receipt-close")->isVisibleTo(window.get()));
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("feedback-receipt-id"))->text(),
              QStringLiteral("FB1"));

    // A stream error shows the core's message.
    click(key("feedback-receipt-close"));
    ASSERT_TRUE(
        runUntil([&] { return !page->isSubmitting() && key("feedback-progress-dialog") == nullptr; }));
    // The receipt cleared the form, so it has to be filled again before a third submission can
    // pass the checks.
    fillForm();
    click(key("feedback-submit"));
    ASSERT_TRUE(runUntil([&] { return fake->on(&ApiPort::uploadFeedback).openCount() == 3; }));
    fake->on(&ApiPort::uploadFeedback).error(QStringLiteral("截图过大"));
    EXPECT_EQ(findByKey<QLabel>(window.get(), QStringLiteral("feedback-error"))->text(),
              QStringLiteral("截图过大"));
    // This warning was logged by the first submission, which ended early; the capture has kept it
    // since then.
    EXPECT_TRUE(log.lines({.level = QsLogLevel::warn})
                    .contains(QStringLiteral("feedback: submit stream ended without completed event")));
    click(key("feedback-error-close"));
    ASSERT_TRUE(runUntil([&] { return !page->isSubmitting(); }));
}

TEST_F(FeedbackForm, APackageThatCannotBeWrittenStopsTheSubmission)
{
    // The provider is changed after the page was built, so the form has to pick up the new value
    // when it writes. The folder does not exist, which makes the write fail.
    providers.get().notifier(tempDirProvider).set(packageDir.path() + QStringLiteral("/missing"));
    fillForm();
    click(key("feedback-diagnostic"), QPoint(8, 8));
    click(key("feedback-submit"));
    ASSERT_TRUE(runUntil([&] { return key("feedback-diagnostic-confirm") != nullptr; }, 20000));
    click(key("feedback-diagnostic-confirm"));
    ASSERT_TRUE(runUntil([&] { return !page->isSubmitting(); }));
    // The failure is told in the snack bar, and the submission ends by itself without a dialog to
    // close.
    EXPECT_EQ(snack(), QStringLiteral("诊断包写入失败，请重试"));
    // The upload is not started without the package the user agreed to send.
    EXPECT_EQ(fake->on(&ApiPort::uploadFeedback).openCount(), 0u);
}

} // namespace feedback_page_test

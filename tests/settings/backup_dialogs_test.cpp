// The backup dialogs over the fake port: when "导出" is allowed, how frames move the progress, how
// a stream ends or fails, the preview, a click beside the dialog and a dialog closed mid-stream.
#include "core/bridge/core_errors.h"
#include "core/bridge_test_support.h"
#include "core/errors/error_messages.h"
#include "kit/app_snack_bar.h"
#include "kit/modal_overlay.h"
#include "settings/backup/backup_export_dialog.h"
#include "settings/backup/backup_frames.h"
#include "settings/backup/backup_restore_dialog.h"
#include "settings/backup/backup_service.h"
#include "shell/storage/app_storage.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::settings;
using namespace norvale::test;

namespace backup_dialogs_test {

// Drives the export and restore dialogs through their widgets while a fake port stands in for the
// core. A test types and clicks, then pushes frames, an end or an error into the open stream and
// reads back the step, the labels and the bar. The helpers share one window, one fake port and the
// two file paths, which replaced file pickers hand to the dialogs. Steps that wait for a picker or
// a preview answer need runUntil or drainEvents, while the effect of a frame is checked right
// after it is added. The rules for frames, file names and error texts are also checked as plain
// functions.
BackupProgress frame(const char* stage, quint64 done = 0, quint64 total = 0,
                     const QString& detail = QString())
{
    return BackupProgress{
        .stage = QString::fromLatin1(stage), .done = done, .total = total, .detail = detail};
}

// GoogleTest builds a new fixture for every test, so a changed path, a queued reply or a recorded
// name does not carry over.
class BackupDialogs : public ::testing::Test {
protected:
    // The user signed in here is the one the previews name by default. A restore only gets past
    // its pick step when the two match, so changing this id turns those tests into refusals.
    void SetUp() override
    {
        signInAs(QStringLiteral("user-42"));
        window = themedWindow(1000, 720);
        // The lambda reads savePath when the dialog asks, not when it is installed, so a test can
        // still change or clear the path after SetUp.
        providers.get()
            .notifier(pickBackupSavePathProvider)
            .set(std::make_shared<const BackupSavePathFunction>([this](QString suggested) {
                // One entry is added per request, so the size of the list also tells how often the
                // save dialog was opened.
                suggestedNames << suggested;
                return answerPath(savePath);
            }));
        providers.get()
            .notifier(pickBackupFileProvider)
            .set(std::make_shared<const BackupFilePickFunction>([this] { return answerPath(pickedFile); }));
    }

    // The accounts file as a sign-in leaves it; none: nobody is signed in.
    void signInAs(const std::optional<QString>& user)
    {
        // The temporary directory starts empty and QFile does not create parent folders, so the
        // open below would fail without this.
        QDir().mkpath(appData.filePath(QStringLiteral("Norvale")));
        QFile file(appData.filePath(QStringLiteral("Norvale/accounts.json")));
        // A failed ASSERT only returns from this helper, which is why it must return void.
        // Truncating matters when a test signs in again: a shorter text must not leave the tail of
        // the longer one behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The quotes belong to the value: a user gives "current":"user-42", while none gives the
        // JSON literal null and not a string. The accounts list keeps its entry in both cases.
        const QString current = user ? QLatin1Char('"') + *user + QLatin1Char('"') : QStringLiteral("null");
        file.write(QStringLiteral("{\"current\":%1,\"accounts\":[{\"userId\":\"user-42\",\"phoneMasked\":"
                                  "\"138****5678\"}]}")
                       .arg(current)
                       .toUtf8());
    }

    // The path is taken by value, so the coroutine frame owns its copy and does not depend on the
    // member changing later. An empty optional is the answer of a cancelled picker.
    static QCoro::Task<std::optional<QString>> answerPath(std::optional<QString> path) { co_return path; }

    // The lookup runs afresh on every call and goes through the current window, so it stays right
    // after a test replaces the window.
    QLineEdit* input(const char* key) { return findByKey<QLineEdit>(window.get(), QString::fromLatin1(key)); }
    QPushButton* button(const char* key)
    {
        return findByKey<QPushButton>(window.get(), QString::fromLatin1(key));
    }
    QLabel* label(const char* key) { return findByKey<QLabel>(window.get(), QString::fromLatin1(key)); }

    // Both fields get the same text because the start button is disabled otherwise; the default
    // has 13 characters, above the minimum of 8. The save path arrives through a coroutine, so the
    // running step has to be waited for.
    BackupExportDialog* startedExport(const QString& password = QStringLiteral("correct horse"))
    {
        auto* dialog = BackupExportDialog::open(window.get());
        input("export-pw1")->setText(password);
        input("export-pw2")->setText(password);
        click(button("export-start"));
        runUntil([&] { return dialog->step() == BackupExportDialog::Step::running; });
        return dialog;
    }

    // The reply is set before the click that asks for it. The preview must name the signed-in
    // account, or the dialog stays at the pick step and the last wait is not met.
    BackupRestoreDialog* checkedRestore(const BackupPreview& preview)
    {
        fake->on(&ApiPort::previewBackup).reply(preview);
        auto* dialog = BackupRestoreDialog::open(window.get());
        click(button("import-pick-file"));
        // The button takes the picked path as its text, which is the visible sign that the
        // picker's answer has arrived.
        runUntil([&] { return button("import-pick-file")->text() == *pickedFile; });
        input("import-pw")->setText(QStringLiteral("correct horse"));
        click(button("import-check"));
        runUntil([&] { return dialog->step() == BackupRestoreDialog::Step::preview; });
        return dialog;
    }

    // The order of these members matters. The directory exists before the environment variable
    // points to it, and since destruction runs backwards, it is removed only after that variable's
    // scope has ended.
    QTemporaryDir appData;
    ScopedEnv appDataEnv{"APPDATA", appData.path()};
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
    // Declared after the providers and the fake port, so the window and any dialog still open in
    // it are destroyed while both still exist.
    std::unique_ptr<QWidget> window;
    // Nothing here creates a file at these paths; they only travel through the dialogs to the fake
    // port as arguments. Clearing one plays a cancelled picker.
    std::optional<QString> savePath = QStringLiteral("/backups/quastel-backup.qsb");
    std::optional<QString> pickedFile = QStringLiteral("/backups/old.qsb");
    QStringList suggestedNames;
};

TEST_F(BackupDialogs, ExportIsAllowedOnlyForEightEqualUtf16UnitsNeverTrimmed)
{
    // Length counts UTF-16 units: four emoji are 4 x 2 = 8 and pass, three are 6 and do not.
    // Spaces count too, so "12345678 " differs from "12345678", while a leading space in both
    // fields is fine. An empty confirmation blocks the export without a warning, as the user has
    // not typed it yet.
    const struct {
        QString password;
        QString confirmation;
        bool allowed;
        bool mismatchShown;
    } cases[] = {
        {QStringLiteral("1234567"), QStringLiteral("1234567"), false, false},
        {QStringLiteral("12345678"), QStringLiteral("12345678"), true, false},
        {QStringLiteral("12345678"), QStringLiteral("12345679"), false, true},
        {QStringLiteral("12345678"), QString(), false, false},
        {QStringLiteral("12345678 "), QStringLiteral("12345678"), false, true},
        {QStringLiteral(" 12345678"), QStringLiteral(" 12345678"), true, false},
        {QStringLiteral("😀😀😀😀"), QStringLiteral("😀😀😀😀"), true, false},
        {QStringLiteral("😀😀😀"), QStringLiteral("😀😀😀"), false, false},
    };
    auto* dialog = BackupExportDialog::open(window.get());
    for (const auto& c : cases) {
        input("export-pw1")->setText(c.password);
        input("export-pw2")->setText(c.confirmation);
        EXPECT_EQ(button("export-start")->isEnabled(), c.allowed) << c.password.toStdString();
        // isVisibleTo asks whether the label would show if the window did, so the result does not
        // hang on the window itself being on screen.
        EXPECT_EQ(label("export-mismatch")->isVisibleTo(window.get()), c.mismatchShown)
            << c.password.toStdString();
        // The plain rule is checked on the same row as the button, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(isExportPasswordValid(c.password, c.confirmation), c.allowed);
    }
    // Masking the text is not enough: the hints also ask input methods not to store the password
    // or offer it as a prediction.
    const QLineEdit* pw = input("export-pw1");
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(pw->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(pw->inputMethodHints().testFlag(Qt::ImhHiddenText));
    EXPECT_TRUE(pw->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    // The button is clicked once and the confirmation is checked, which shows that one toggle
    // governs more than the first field.
    click(button("export-pw-visibility"));
    EXPECT_EQ(input("export-pw2")->echoMode(), QLineEdit::Normal);
    dialog->close();
}

// No fixture is needed: applyBackupFrame takes a view and a frame and returns the next view,
// without a window or a port.
TEST(BackupFrames, ExportAndRestoreFramesSetTheTextAndKeepTheBarWithinItsRange)
{
    const BackupProgressView start;
    // Only the database stage of the matching direction moves the bar: 5/10 gives 0.5, 30/10 is
    // held at 1.0 though the text keeps the raw numbers, and a total of 0 is not divided by. A
    // recording frame changes the text alone. A stage unknown to the direction, such as "db"
    // during a restore, shows its detail as it is and moves nothing, even with 1/2.
    const struct {
        BackupDirection direction;
        BackupProgress frame;
        QString text;
        double progress;
        bool doneSeen;
    } cases[] = {
        {BackupDirection::exportBackup, frame("snapshot"), QStringLiteral("生成数据库快照…"), 0, false},
        {BackupDirection::exportBackup, frame("db", 5, 10), QStringLiteral("打包数据库（5/10 字节）"), 0.5,
         false},
        {BackupDirection::exportBackup, frame("db", 0, 0), QStringLiteral("打包数据库（0/0 字节）"), 0,
         false},
        {BackupDirection::exportBackup, frame("db", 30, 10), QStringLiteral("打包数据库（30/10 字节）"), 1.0,
         false},
        {BackupDirection::exportBackup, frame("recording", 1, 2, QStringLiteral("录音「周会」（1/2）")),
         QStringLiteral("打包录音「周会」（1/2）"), 0, false},
        {BackupDirection::exportBackup, frame("done"), QStringLiteral("完成"), 1.0, true},
        {BackupDirection::exportBackup, frame("done", 0, 0, QStringLiteral("已写入")),
         QStringLiteral("已写入"), 1.0, true},
        {BackupDirection::exportBackup, frame("verify", 1, 1, QStringLiteral("校验中")),
         QStringLiteral("校验中"), 0, false},
        {BackupDirection::exportBackup, frame("import_db", 1, 2), QString(), 0, false},
        {BackupDirection::restoreBackup, frame("import_db", 1, 4), QStringLiteral("恢复数据库（1/4 字节）"),
         0.25, false},
        {BackupDirection::restoreBackup, frame("import_db", 3, 0), QStringLiteral("恢复数据库（3/0 字节）"),
         0, false},
        {BackupDirection::restoreBackup, frame("import_recording", 0, 0, QStringLiteral("录音 1/1")),
         QStringLiteral("恢复录音 1/1"), 0, false},
        {BackupDirection::restoreBackup, frame("done"), QStringLiteral("完成"), 1.0, true},
        {BackupDirection::restoreBackup, frame("db", 1, 2, QStringLiteral("x")), QStringLiteral("x"), 0,
         false},
    };
    for (const auto& c : cases) {
        // Every row starts from the same untouched view, so the order of the rows does not matter.
        const BackupProgressView view = applyBackupFrame(start, c.frame, c.direction);
        EXPECT_EQ(view.stageText, c.text) << c.frame.stage.toStdString();
        EXPECT_DOUBLE_EQ(view.progress, c.progress) << c.frame.stage.toStdString();
        EXPECT_EQ(view.doneSeen, c.doneSeen) << c.frame.stage.toStdString();
    }
    // A db frame without a total leaves what an earlier frame set.
    BackupProgressView half = applyBackupFrame(start, frame("db", 1, 2), BackupDirection::exportBackup);
    // Rows that start at 0 cannot tell a kept value from a reset one. Starting from 1/2 does:
    // after 9/0 the bar must still be at 0.5.
    EXPECT_DOUBLE_EQ(applyBackupFrame(half, frame("db", 9, 0), BackupDirection::exportBackup).progress, 0.5);
    // Month and day are padded to two digits, so 7 March gives 0307 and the names sort by date.
    EXPECT_EQ(backupFileName(QDate(2026, 3, 7)), QStringLiteral("quastel-backup-20260307.qsb"));
}

TEST_F(BackupDialogs, AnExportRunsToDoneWithThePathAndTheCurrentAccountsLabel)
{
    const QString userId = QStringLiteral("7f0c7a36-4f55-4e3b-9c1a-2f4d6c8b9e01");
    // The account goes in through the app's own storage and is awaited, so its label is there
    // before the export reads it.
    awaitTask(providers.get()
                  .read(shell::appStorageProvider)
                  ->rememberAccount(QStringLiteral("138****5678"), userId));
    auto* dialog = startedExport();
    EXPECT_EQ(suggestedNames.size(), 1);
    EXPECT_TRUE(suggestedNames.value(0).startsWith(QStringLiteral("quastel-backup-")));
    // The arguments come back in call order: password, target path, account label.
    const auto call = fake->on(&ApiPort::exportBackup).lastCall();
    EXPECT_EQ(std::get<0>(call), QStringLiteral("correct horse"));
    EXPECT_EQ(std::get<1>(call), *savePath);
    EXPECT_EQ(std::get<2>(call), QStringLiteral("138****5678"));

    auto* bar = findByKey<QProgressBar>(window.get(), QStringLiteral("export-progress"));
    // A QProgressBar whose range is 0 to 0 shows a busy animation instead of a share.
    EXPECT_EQ(bar->maximum(), 0); // indeterminate until a db frame with a total
    fake->on(&ApiPort::exportBackup).add(frame("db", 0, 0));
    EXPECT_EQ(bar->maximum(), 0);
    fake->on(&ApiPort::exportBackup).add(frame("db", 1, 4));
    // The bar counts in thousandths: 1/4 is 0.25, which gives 250.
    EXPECT_EQ(bar->value(), 250);
    fake->on(&ApiPort::exportBackup).add(frame("done"));
    EXPECT_EQ(label("export-stage")->text(), QStringLiteral("完成"));
    // The done frame alone does not finish the export. It is only remembered, and the step changes
    // when the stream then ends.
    EXPECT_EQ(dialog->step(), BackupExportDialog::Step::running);
    fake->on(&ApiPort::exportBackup).end();
    EXPECT_EQ(dialog->step(), BackupExportDialog::Step::done);
    EXPECT_EQ(label("export-saved-path")->text(), *savePath);
    expectScreenSaved(window.get(), QStringLiteral("settings-backup-export-done"));
    click(button("export-close"));
    EXPECT_TRUE(dialog->isClosed());
}

TEST_F(BackupDialogs, ACancelledSaveDialogLeavesThePasswordStepAndCallsNothing)
{
    // This works after SetUp because the picker reads the member at the moment it is asked.
    savePath.reset();
    auto* dialog = BackupExportDialog::open(window.get());
    input("export-pw1")->setText(QStringLiteral("12345678"));
    input("export-pw2")->setText(QStringLiteral("12345678"));
    click(button("export-start"));
    // The expected result is that nothing changes, so there is no condition to wait for. Draining
    // gives a wrongly started export the chance to show itself.
    drainEvents();
    EXPECT_EQ(dialog->step(), BackupExportDialog::Step::password);
    EXPECT_EQ(fake->on(&ApiPort::exportBackup).openCount(), 0u);
    // This covers the whole port, so a call other than the export would be caught as well.
    EXPECT_TRUE(fake->callNames().isEmpty());
}

TEST_F(BackupDialogs, AnEndWithoutDoneAndEachKindOfStreamErrorReturnToTheFirstStep)
{
    // Created before the dialog, so the check at the end sees the lines of all the runs in this
    // test.
    LogCapture log;
    auto* dialog = startedExport();
    fake->on(&ApiPort::exportBackup).add(frame("snapshot"));
    // The stream closes without an error, yet with no done frame before it the export counts as
    // failed.
    fake->on(&ApiPort::exportBackup).end();
    EXPECT_EQ(dialog->step(), BackupExportDialog::Step::password);
    EXPECT_EQ(label("export-error")->text(), QStringLiteral("导出未完成，请重试"));
    EXPECT_TRUE(
        log.lines({.level = QsLogLevel::warn})
            .contains(QStringLiteral("migration: 导出流无成功信号结束（未收到 done 帧），按失败处理")));

    // The text depends on the kind of error: a stream error shows its own message, an API error
    // goes through the app's error texts, and anything else gets a fixed sentence, so "boom" does
    // not reach the user.
    const struct {
        std::exception_ptr error;
        QString text;
    } errors[] = {
        {std::make_exception_ptr(CoreStreamError(QStringLiteral("磁盘空间不足"))),
         QStringLiteral("磁盘空间不足")},
        {std::make_exception_ptr(ApiError(QStringLiteral("WRONG_PASSWORD"), QStringLiteral("bad"))),
         errorMessageFor(
             QsException::fromApiError(ApiError(QStringLiteral("WRONG_PASSWORD"), QStringLiteral("bad"))))},
        {std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("导出失败，请重试")},
    };
    for (const auto& e : errors) {
        // Nothing is typed again: both passwords survive a failure, so the start button is enabled
        // at once.
        click(button("export-start"));
        runUntil([&] { return dialog->step() == BackupExportDialog::Step::running; });
        fake->on(&ApiPort::exportBackup).addError(e.error);
        EXPECT_EQ(dialog->step(), BackupExportDialog::Step::password);
        EXPECT_EQ(label("export-error")->text(), e.text);
        // The failed stream must be let go before the next round opens another one.
        EXPECT_FALSE(fake->on(&ApiPort::exportBackup).hasListeners());
    }
    // The same unknown error reads differently for a restore, so the direction has to be passed
    // along.
    EXPECT_EQ(backupStreamErrorText(std::make_exception_ptr(std::runtime_error("x")),
                                    BackupDirection::restoreBackup),
              QStringLiteral("导入失败，请重试"));
    expectScreenSaved(window.get(), QStringLiteral("settings-backup-export-error"));
    // The password never reached a log line.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("correct horse"))) << line.toStdString();
    }
}

// "两次输入不一致" appearing under the password fields takes room of its own: at every window size
// both fields keep one height, the same before and after, and every line shows whole in the body.
TEST_F(BackupDialogs, TheMismatchWarningLeavesThePasswordFieldsTheirHeight)
{
    for (const QSize size : {QSize(1024, 600), QSize(1440, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // The old window is destroyed by this assignment, which is why each round closes its
        // dialog and drains the events first.
        window = themedWindow(size.width(), size.height());
        auto* dialog = BackupExportDialog::open(window.get());
        // The layout has to settle before anything is measured, or the first height would not be a
        // fair baseline.
        drainEvents();
        QLineEdit* first = input("export-pw1");
        QLineEdit* second = input("export-pw2");
        // The frames around the inputs are what the user sees as the fields.
        QWidget* firstField = first->parentWidget();
        QWidget* secondField = second->parentWidget();
        const int height = firstField->height();
        EXPECT_EQ(secondField->height(), height) << "the two fields look alike";
        first->setText(QStringLiteral("12345678"));
        // The confirmation must be different and not empty, since an empty one brings up no
        // warning.
        second->setText(QStringLiteral("1234"));
        drainEvents();
        QLabel* warning = label("export-mismatch");
        // With the warning hidden the measurements below would prove nothing, so the test stops
        // here.
        ASSERT_TRUE(warning->isVisible());
        EXPECT_EQ(firstField->height(), height);
        EXPECT_EQ(secondField->height(), height);
        auto* body = window->findChild<QAbstractScrollArea*>(QStringLiteral("app-dialog-body"));
        ASSERT_NE(body, nullptr);
        // The viewport and the parts are all mapped to window coordinates. A part inside this
        // rectangle is visible without scrolling.
        const QRect shown(body->viewport()->mapTo(window.get(), QPoint(0, 0)), body->viewport()->size());
        for (QWidget* part : {firstField, secondField, static_cast<QWidget*>(warning)}) {
            EXPECT_TRUE(shown.contains(QRect(part->mapTo(window.get(), QPoint(0, 0)), part->size())))
                << part->metaObject()->className();
        }
        // A squeezed label could still lie inside the viewport, so its height is also compared
        // with what its text needs.
        EXPECT_GE(warning->height(), warning->sizeHint().height());
        dialog->close();
        drainEvents();
    }
}

TEST_F(BackupDialogs, AClickBesideTheDialogAndEscapeDoNotCloseIt)
{
    auto* dialog = startedExport();
    auto* overlay = window->findChild<kit::ModalOverlay*>();
    ASSERT_NE(overlay, nullptr);
    // The point is close to the overlay's top left corner, away from the dialog itself.
    click(overlay, QPoint(3, 3));
    pressKey(overlay, Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(dialog->isClosed());
    // The overlay is checked too, so a dialog that merely disappears from view without counting as
    // closed is also noticed.
    EXPECT_NE(window->findChild<kit::ModalOverlay*>(), nullptr);
}

TEST_F(BackupDialogs, ADialogClosedMidStreamDropsItsSubscriptionAndLaterFrames)
{
    auto* dialog = startedExport();
    expectScreenSaved(window.get(), QStringLiteral("settings-backup-export-running"));
    // A QPointer turns null when its object is destroyed, so the test can watch for the deletion
    // without touching a dead pointer.
    const QPointer<BackupExportDialog> guard(dialog);
    EXPECT_TRUE(fake->on(&ApiPort::exportBackup).hasListeners());
    dialog->close();
    // The subscription must be gone as soon as close returns. The dialog itself may live a little
    // longer, and a frame in that gap must not reach it.
    EXPECT_FALSE(fake->on(&ApiPort::exportBackup).hasListeners());
    runUntil([&] { return guard.isNull(); });
    EXPECT_TRUE(guard.isNull());
    fake->on(&ApiPort::exportBackup).latest().add(frame("done")); // nobody listens; nothing happens

    // Starting again holds only the new stream.
    auto* second = startedExport();
    auto* third = second; // one dialog, started a second time after an error
    // The error brings the dialog back to the password step with its fields filled, so the next
    // click can start again.
    fake->on(&ApiPort::exportBackup).error(QStringLiteral("x"));
    click(button("export-start"));
    runUntil([&] { return third->step() == BackupExportDialog::Step::running; });
    // The index counts the streams opened in this test: 0 belonged to the closed dialog, 1 is the
    // one that failed, 2 is the restart.
    EXPECT_FALSE(fake->on(&ApiPort::exportBackup).at(1).hasListeners());
    EXPECT_TRUE(fake->on(&ApiPort::exportBackup).at(2).hasListeners());
}

TEST_F(BackupDialogs, ThePreviewShowsTheIdWithoutALabelAndTheSummaryTheMeetingCount)
{
    // The label is empty so that the account id has to stand in for it. The creation time is built
    // from local time, so the expected "2026-01-05 09:07" holds in every time zone.
    const BackupPreview preview{
        .accountId = QStringLiteral("user-42"),
        .accountLabel = QString(),
        .createdAt = QDateTime(QDate(2026, 1, 5), QTime(9, 7), Qt::LocalTime).toMSecsSinceEpoch(),
        .schemaVersion = 3,
        .meetingCount = 12,
        .recordingCount = 4,
        .backupVersion = QStringLiteral("1")};
    auto* dialog = checkedRestore(preview);
    EXPECT_EQ(std::get<0>(fake->on(&ApiPort::previewBackup).lastCall()), *pickedFile);
    EXPECT_EQ(label("import-preview-account")->text(), QStringLiteral("user-42"));
    EXPECT_EQ(label("import-preview-time")->text(), QStringLiteral("2026-01-05 09:07"));
    EXPECT_EQ(label("import-preview-meetings")->text(), QStringLiteral("12"));
    EXPECT_EQ(label("import-preview-version")->text(), QStringLiteral("v1 (schema 3)"));
    expectScreenSaved(window.get(), QStringLiteral("settings-backup-restore-preview"));
    // With a label present the label wins over the id. A copy is changed, as the original is
    // const.
    BackupPreview labelled = preview;
    labelled.accountLabel = QStringLiteral("138****5678");
    EXPECT_EQ(backupAccountText(labelled), QStringLiteral("138****5678"));

    click(button("import-confirm"));
    EXPECT_EQ(dialog->step(), BackupRestoreDialog::Step::running);
    EXPECT_EQ(std::get<1>(fake->on(&ApiPort::restoreBackup).lastCall()), QStringLiteral("correct horse"));
    fake->on(&ApiPort::restoreBackup).add(frame("import_db", 1, 2));
    expectScreenSaved(window.get(), QStringLiteral("settings-backup-restore-running"));
    // The text says 99 while the preview counted 12, so the summary below can only be right if it
    // takes its number from the preview.
    fake->on(&ApiPort::restoreBackup).add(frame("done", 0, 0, QStringLiteral("restored 99")));
    fake->on(&ApiPort::restoreBackup).end();
    EXPECT_EQ(dialog->step(), BackupRestoreDialog::Step::done);
    EXPECT_EQ(label("import-summary")->text(), QStringLiteral("已恢复 12 个会议"));
    expectScreenSaved(window.get(), QStringLiteral("settings-backup-restore-done"));
    click(button("import-close"));
    // The message is read from the window after the dialog has been closed, so it must not depend
    // on the dialog.
    auto* messenger = kit::SnackBarMessenger::of(window.get());
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->message(), QStringLiteral("恢复完成，请重启应用并重新登录"));
}

TEST_F(BackupDialogs, ByTheKeyboardThePreviewStartsOnTheWayBackAndEnterNeverOverwrites)
{
    fake->on(&ApiPort::previewBackup)
        .reply(BackupPreview{.accountId = QStringLiteral("user-42"), .meetingCount = 2});
    auto* dialog = BackupRestoreDialog::open(window.get());
    click(button("import-pick-file"));
    runUntil([&] { return button("import-pick-file")->text() == *pickedFile; });
    input("import-pw")->setText(QStringLiteral("correct horse"));
    // The button needs the real focus, since the point is where the focus goes once the preview
    // replaces this step.
    button("import-check")->setFocus(Qt::TabFocusReason);
    pressKey(button("import-check"), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return dialog->step() == BackupRestoreDialog::Step::preview; }));
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), button("import-back")) << "the focus starts on 上一步";

    // Enter, as a user who pressed it twice on 下一步.
    pressKey(QApplication::focusWidget(), Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(dialog->step(), BackupRestoreDialog::Step::pick);
    EXPECT_EQ(fake->on(&ApiPort::restoreBackup).callCount(), 0u);
    dialog->close();
}

// Enter in the password fields goes on, as in the other forms: the first to the confirmation, the
// confirmation to the export (once, and only when it is allowed); the restore's to its preview.
TEST_F(BackupDialogs, EnterInThePasswordFieldsGoesOn)
{
    auto* exporting = BackupExportDialog::open(window.get());
    drainEvents();
    QLineEdit* first = input("export-pw1");
    first->setFocus(Qt::TabFocusReason);
    // The characters are sent as key presses, the way a user types them, so the Enter that follows
    // meets the field in its natural state.
    for (const QChar ch : QStringLiteral("correct horse")) {
        pressKey(first, Qt::Key_unknown, QString(ch));
    }
    pressKey(first, Qt::Key_Return, QStringLiteral("\r"));
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), input("export-pw2")) << "Enter goes on to the confirmation";
    QLineEdit* second = input("export-pw2");
    // The confirmation is still empty here, so Enter must not get past the rule that disables the
    // start button.
    pressKey(second, Qt::Key_Return, QStringLiteral("\r"));
    drainEvents();
    EXPECT_EQ(exporting->step(), BackupExportDialog::Step::password) << "not allowed yet: nothing starts";
    for (const QChar ch : QStringLiteral("correct horse")) {
        pressKey(second, Qt::Key_unknown, QString(ch));
    }
    pressKey(second, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(runUntil([&] { return exporting->step() == BackupExportDialog::Step::running; }));
    // If Enter were handled twice, by the field and by a button, the save dialog would have been
    // asked for twice.
    EXPECT_EQ(suggestedNames.size(), 1) << "one export";
    // The export dialog is closed and its events drained before the restore opens in the same
    // window.
    exporting->close();
    drainEvents();

    fake->on(&ApiPort::previewBackup)
        .reply(BackupPreview{.accountId = QStringLiteral("user-42"), .meetingCount = 2});
    auto* restoring = BackupRestoreDialog::open(window.get());
    click(button("import-pick-file"));
    runUntil([&] { return button("import-pick-file")->text() == *pickedFile; });
    QLineEdit* password = input("import-pw");
    password->setFocus(Qt::TabFocusReason);
    for (const QChar ch : QStringLiteral("correct horse")) {
        pressKey(password, Qt::Key_unknown, QString(ch));
    }
    pressKey(password, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(runUntil([&] { return restoring->step() == BackupRestoreDialog::Step::preview; }));
    // One Enter must ask for one preview, just as it started one export above.
    EXPECT_EQ(fake->on(&ApiPort::previewBackup).callCount(), 1u);
    restoring->close();
}

TEST_F(BackupDialogs, AFailedPreviewStaysAtThePickStepAndARestoreWithoutDoneReturnsThere)
{
    // The failure serves a single call, so the reply set further down can answer the later ones.
    fake->on(&ApiPort::previewBackup).failOnce(QStringLiteral("WRONG_PASSWORD"), QStringLiteral("wrong"));
    auto* dialog = BackupRestoreDialog::open(window.get());
    expectScreenSaved(window.get(), QStringLiteral("settings-backup-restore-pick"));
    EXPECT_FALSE(button("import-check")->isEnabled());
    click(button("import-pick-file"));
    runUntil([&] { return button("import-pick-file")->text() == *pickedFile; });
    // The restore needs 8 units as well, but has no confirmation: 7 keep the button disabled and
    // one more enables it.
    input("import-pw")->setText(QStringLiteral("1234567"));
    EXPECT_FALSE(button("import-check")->isEnabled());
    input("import-pw")->setText(QStringLiteral("12345678"));
    EXPECT_TRUE(button("import-check")->isEnabled());
    click(button("import-check"));
    // The check begins within the click itself. The button is disabled meanwhile, so a second
    // click cannot send another request.
    EXPECT_TRUE(dialog->isChecking());
    EXPECT_FALSE(button("import-check")->isEnabled());
    runUntil([&] { return !dialog->isChecking(); });
    EXPECT_EQ(dialog->step(), BackupRestoreDialog::Step::pick);
    // The expected text is built with an empty message although the port answered "wrong", so it
    // has to come from the error code alone.
    EXPECT_EQ(label("import-error")->text(), errorMessageFor(QsException::fromApiError(
                                                 ApiError(QStringLiteral("WRONG_PASSWORD"), QString()))));
    expectScreenSaved(window.get(), QStringLiteral("settings-backup-restore-error"));

    fake->on(&ApiPort::previewBackup)
        .reply(BackupPreview{.accountId = QStringLiteral("user-42"), .meetingCount = 1});
    click(button("import-check"));
    runUntil([&] { return dialog->step() == BackupRestoreDialog::Step::preview; });
    click(button("import-back"));
    EXPECT_EQ(dialog->step(), BackupRestoreDialog::Step::pick);
    // Going back keeps the password, and the next check runs without picking the file or typing
    // anything again.
    EXPECT_EQ(input("import-pw")->text(), QStringLiteral("12345678"));
    click(button("import-check"));
    runUntil([&] { return dialog->step() == BackupRestoreDialog::Step::preview; });
    click(button("import-confirm"));
    // The restore is half way when the stream ends. Without a done frame that is a failure, and it
    // leads back to the pick step and not to the preview.
    fake->on(&ApiPort::restoreBackup).add(frame("import_db", 1, 2));
    fake->on(&ApiPort::restoreBackup).end();
    EXPECT_EQ(dialog->step(), BackupRestoreDialog::Step::pick);
    EXPECT_EQ(label("import-error")->text(), QStringLiteral("恢复未完成，请重试"));
}

TEST_F(BackupDialogs, ABackupOfAnotherAccountIsRefusedAtThePickStep)
{
    struct Case {
        const char* name;
        std::optional<QString> signedIn;
        QString backupOf;
        bool restorable;
    };
    // The ids are compared without regard to case, so USER-42 matches user-42. A missing id on
    // either side is a refusal, not a match.
    const std::vector<Case> cases{
        {"another account", QStringLiteral("user-42"), QStringLiteral("user-7"), false},
        {"nobody signed in", std::nullopt, QStringLiteral("user-42"), false},
        {"no account in the backup", QStringLiteral("user-42"), QString(), false},
        {"the same account, its letters in another case", QStringLiteral("user-42"),
         QStringLiteral("USER-42"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accounts file is rewritten before the dialog opens, so each row is judged against
        // its own user.
        signInAs(c.signedIn);
        fake->on(&ApiPort::previewBackup).reply(BackupPreview{.accountId = c.backupOf, .meetingCount = 3});
        auto* dialog = BackupRestoreDialog::open(window.get());
        click(button("import-pick-file"));
        runUntil([&] { return button("import-pick-file")->text() == *pickedFile; });
        input("import-pw")->setText(QStringLiteral("correct horse"));
        click(button("import-check"));
        // The rows end at different steps, so the wait is for the check to finish and not for a
        // particular step.
        runUntil([&] { return !dialog->isChecking(); });
        if (c.restorable) {
            EXPECT_EQ(dialog->step(), BackupRestoreDialog::Step::preview);
        } else {
            EXPECT_EQ(dialog->step(), BackupRestoreDialog::Step::pick);
            EXPECT_TRUE(label("import-error")->isVisible());
            EXPECT_EQ(label("import-error")->text(), QStringLiteral("需已登录备份所属的同一账号"));
            // Only the row with two real, different accounts saves the picture, so the other
            // refusals do not reuse its name.
            if (c.signedIn && !c.backupOf.isEmpty()) {
                expectScreenSaved(window.get(), QStringLiteral("settings-backup-restore-other-account"));
            }
        }
        EXPECT_EQ(fake->on(&ApiPort::restoreBackup).callCount(), 0u);
        // The cancel button used below is reached from the pick step, so an accepted preview goes
        // back first.
        if (dialog->step() == BackupRestoreDialog::Step::preview) {
            click(button("import-back"));
        }
        const QPointer<BackupRestoreDialog> guard(dialog);
        click(button("import-cancel"));
        // The old dialog must be destroyed before the next row, or a lookup by key could find its
        // widgets instead of the new ones.
        runUntil([&] { return guard.isNull(); });
    }
}

TEST_F(BackupDialogs, APreviewAnsweredAfterTheDialogClosedIsDropped)
{
    // The answer is held back, so the dialog can be closed while its request is still open.
    fake->on(&ApiPort::previewBackup).holdOnce();
    auto* dialog = BackupRestoreDialog::open(window.get());
    click(button("import-pick-file"));
    runUntil([&] { return button("import-pick-file")->text() == *pickedFile; });
    input("import-pw")->setText(QStringLiteral("12345678"));
    click(button("import-check"));
    const QPointer<BackupRestoreDialog> guard(dialog);
    click(button("import-cancel"));
    runUntil([&] { return guard.isNull(); });
    // The held call is answered once the dialog is gone. Code waiting for it must not resume with
    // a pointer to the destroyed dialog.
    fake->on(&ApiPort::previewBackup).release(0, BackupPreview{});
    drainEvents(); // nothing to touch, nothing crashes
    EXPECT_TRUE(guard.isNull());
}

} // namespace backup_dialogs_test

// Against the stand-in core: a backup round trip through the service, and the SMS code and the
// backup password of a real sign-in and export, which reach no log line, no call log, no core log
// file and no diagnostics package.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "settings/backup/backup_service.h"
#include "settings/diagnostics/diagnostics_service.h"
#include "shared/docx/docx_package.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>

using namespace norvale;
using namespace norvale::core;
using namespace norvale::settings;
using namespace norvale::test;

namespace data_care_standin_test {

const QString kSmsCode = QStringLiteral("739146");
const QString kPassword = QStringLiteral("Sentinel-Backup-Pw-4471");

TEST(SecretsThroughTheStandIn, TheCodeAndThePasswordAreInNoLogAndNoPackage)
{
    // The variables are declared before the core, so they are in place when it is constructed.
    // Locals are destroyed in reverse order, so the core also goes first.
    ScopedEnv code{"QS_CORE_SMS_CODE", kSmsCode};
    ScopedEnv kdf{"QS_CORE_BACKUP_KDF", QStringLiteral("min")};
    // Capturing starts before the core and the sign-in, so lines written during init and login are
    // searched too.
    LogCapture log;
    StandInCore core;
    QTemporaryDir base;
    const QString databasePath = base.path() + QStringLiteral("/Norvale/data/_unauth/quastel.db");
    const QuastelApi api =
        awaitTask(core.bindings().init(QStringLiteral("https://gateway.test/api/v1"), databasePath));
    platform::ScopedProviders providers;
    providers.get().notifier(apiHolderProvider).set(api);
    const std::shared_ptr<ApiPort> port = providers.get().read(apiPortProvider);

    const QString phone = QStringLiteral("13812345678");
    awaitTask(port->sendSms(phone));
    const AuthSession session =
        awaitTask(port->login(phone, kSmsCode, QStringLiteral("device-1"), QStringLiteral("windows")));
    ASSERT_FALSE(session.userId.isEmpty());

    const QString backup = base.path() + QStringLiteral("/quastel-backup.qsb");
    bool done = false;
    bool ended = false;
    QStringList errors;
    // The callbacks hold references to the three locals above. The subscription is declared after
    // them, so it is destroyed before they are.
    platform::Subscription subscription =
        providers.get()
            .read(backupServiceProvider)
            ->exportBackup(backup, kPassword, QStringLiteral("138****5678"))
            .listen(
                [&](const BackupProgress& frame) { done = done || frame.stage == QStringLiteral("done"); },
                [&](std::exception_ptr error) { errors << describeError(error); }, [&] { ended = true; });
    // The wait is for the end of the stream, not for the "done" frame, so a stream that ends
    // without that frame is reported by the check on done instead of by a timeout.
    ASSERT_TRUE(runUntil([&] { return ended; }, 20000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The flag latches: once a "done" frame has come, later frames of another stage do not clear
    // it.
    EXPECT_TRUE(done);
    EXPECT_TRUE(QFile::exists(backup));
    // The preview uses the password a second time, on the reading side, before the logs are
    // searched.
    const auto preview =
        awaitTask(providers.get().read(backupServiceProvider)->previewBackup(backup, kPassword));
    EXPECT_TRUE(preview.isOk());

    const QStringList secrets{kSmsCode, kPassword};
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
    }
    const QString callLog = QString::fromStdString(standInCommand("log"));
    // The call log must name the export first. An empty text would also contain no secret, and the
    // checks below would then prove nothing.
    EXPECT_TRUE(callLog.contains(QStringLiteral("exportBackup"))) << callLog.toStdString();
    const QString logsDir = base.path() + QStringLiteral("/Norvale/logs");
    const QByteArray clientLog = readBytes(logsDir + QStringLiteral("/client.log"));
    // The marker means there was no file to read; searching it for secrets would pass without
    // having looked at a log.
    EXPECT_NE(clientLog, QByteArray("<missing>"));

    DiagnosticsService::Options options;
    options.logsDir = logsDir;
    const DiagnosticsPackage package = awaitTask(DiagnosticsService(options).buildDiagnosticsPackage());
    // With no log packed, the search of the zip would cover only its descriptive texts.
    EXPECT_GE(package.logCount, 1);
    // The zip is unpacked and searched entry by entry, because a secret inside a compressed entry
    // would not show up in the raw zip bytes.
    const shared::DocxPackage zip = shared::openDocxPackage(package.zipBytes);
    for (const QString& secret : secrets) {
        EXPECT_FALSE(callLog.contains(secret));
        EXPECT_FALSE(clientLog.contains(secret.toUtf8()));
        for (const shared::DocxPackagePart& part : zip.parts) {
            EXPECT_FALSE(part.bytes.contains(secret.toUtf8())) << part.name.toStdString();
        }
    }
    subscription.cancel();
}

// Follows the export's or the restore's stream to its end; true when a "done" frame came.
bool runToEnd(const platform::Stream<BackupProgress>& stream, QStringList* errors)
{
    bool done = false;
    bool ended = false;
    platform::Subscription subscription = stream.listen(
        [&](const BackupProgress& frame) { done = done || frame.stage == QStringLiteral("done"); },
        [&](std::exception_ptr error) { *errors << describeError(error); }, [&] { ended = true; });
    // ASSERT macros return void and cannot be used in a function with a result, so a timeout is
    // recorded as a failure and the function still returns what it has seen.
    EXPECT_TRUE(runUntil([&] { return ended; }, 20000));
    return done;
}

// Keeps the order of the listing; the restore test takes the first id as the meeting to delete.
QStringList meetingIds(ApiPort& port)
{
    QStringList ids;
    for (const MeetingSummary& meeting : awaitTask(port.listMeetings())) {
        ids << meeting.id;
    }
    return ids;
}

// Asks for the SMS code before logging in with it. The restore test leaves QS_CORE_SMS_CODE unset,
// so this uses 123456 and not kSmsCode.
void signIn(ApiPort& port)
{
    const QString phone = QStringLiteral("13812345678");
    awaitTask(port.sendSms(phone));
    awaitTask(
        port.login(phone, QStringLiteral("123456"), QStringLiteral("device-1"), QStringLiteral("windows")));
}

TEST(BackupThroughTheStandIn, AMeetingDeletedAfterTheBackupIsBackAfterRestoreRestartAndSignIn)
{
    ScopedEnv kdf{"QS_CORE_BACKUP_KDF", QStringLiteral("min")};
    StandInCore core;
    QTemporaryDir base;
    const QString databasePath = base.path() + QStringLiteral("/Norvale/data/_unauth/quastel.db");
    const QString backup = base.path() + QStringLiteral("/quastel-backup.qsb");
    // Declared outside the block because the id has to be looked up again after the restart.
    QString lost;
    {
        // The providers, the port and the service all live in this block, so their handles on the
        // API are released at its end, before the second init opens the same database.
        platform::ScopedProviders providers;
        providers.get()
            .notifier(apiHolderProvider)
            .set(
                awaitTask(core.bindings().init(QStringLiteral("https://gateway.test/api/v1"), databasePath)));
        const std::shared_ptr<ApiPort> port = providers.get().read(apiPortProvider);
        signIn(*port);
        ASSERT_EQ(standInCommand("seed count=3"), "ok 3");
        const QStringList before = meetingIds(*port);
        ASSERT_EQ(before.size(), 3);
        const auto service = providers.get().read(backupServiceProvider);
        QStringList errors;
        EXPECT_TRUE(runToEnd(service->exportBackup(backup, kPassword, QString()), &errors));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

        // The deletion follows the export: the backup holds three meetings while the live list no
        // longer has this one. Without that difference a restore could not be told from doing
        // nothing.
        lost = before.first();
        awaitTask(port->deleteMeeting(lost));
        ASSERT_FALSE(meetingIds(*port).contains(lost));

        // A wrong password and a damaged file must give different error codes, so each case
        // changes one thing: here the file is intact and only the password is wrong.
        const auto wrong = awaitTask(service->previewBackup(backup, QStringLiteral("not the password")));
        ASSERT_FALSE(wrong.isOk());
        EXPECT_EQ(wrong.error().code(), QsErrorCode::wrongPassword);
        QFile full(backup);
        ASSERT_TRUE(full.open(QIODevice::ReadOnly));
        const QString cut = base.path() + QStringLiteral("/cut.qsb");
        QFile truncated(cut);
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        // Only the first 80 bytes are copied, and the preview below gets the right password, so
        // the error must come from the container. Closing the copy first flushes it to disk.
        truncated.write(full.read(80));
        truncated.close();
        const auto damaged = awaitTask(service->previewBackup(cut, kPassword));
        ASSERT_FALSE(damaged.isOk());
        EXPECT_EQ(damaged.error().code(), QsErrorCode::backupContainerCorrupt);

        const auto preview = awaitTask(service->previewBackup(backup, kPassword));
        ASSERT_TRUE(preview.isOk());
        EXPECT_EQ(preview.value().meetingCount, 3u);
        EXPECT_TRUE(runToEnd(service->restoreBackup(backup, kPassword), &errors));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(meetingIds(*port).contains(lost)); // nothing changes before the restart
    }
    standInCommand("sync"); // the API object has gone with its last handle

    platform::ScopedProviders providers;
    providers.get()
        .notifier(apiHolderProvider)
        .set(awaitTask(core.bindings().init(QStringLiteral("https://gateway.test/api/v1"), databasePath)));
    const std::shared_ptr<ApiPort> port = providers.get().read(apiPortProvider);
    EXPECT_EQ(awaitTask(port->loadPersistedAuth()), std::nullopt); // the restore dropped the session
    // At a factor of 100000 a sleep of 5 ms counts as about 500 s of simulated time. The factor
    // goes back to 1 before the second sign-in, so that runs at normal speed.
    ASSERT_EQ(standInCommand("time-scale factor=100000"), "ok 100000");
    QThread::msleep(5); // past the SMS cooldown in simulated time
    ASSERT_EQ(standInCommand("time-scale factor=1"), "ok 1");
    signIn(*port);
    const QStringList after = meetingIds(*port);
    // Three again, and the lost id among them: the restored data has replaced the list from which
    // the meeting was deleted.
    EXPECT_EQ(after.size(), 3);
    EXPECT_TRUE(after.contains(lost));
}

} // namespace data_care_standin_test

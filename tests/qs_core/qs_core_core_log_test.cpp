// The stand-in core's own log (client.log) and what neither it nor the call log may ever hold.
#include "qs_core_data_care.h"
#include "support/harness.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <iostream>

using namespace norvale::test;
using norvale::core::BackupProgress;
using norvale::core::FeedbackProgress;

namespace {

// Joins every entry of the folder into one array, so rotated files are searched along with
// client.log. A missing folder or an unreadable file adds nothing, which is why the caller also
// looks for lines that must be there.
QByteArray allLogs(const QString& folder)
{
    QByteArray all;
    for (const QString& name : entriesOf(folder)) {
        all += fileBytes(folder + QLatin1Char('/') + name);
    }
    return all;
}

// The members are built before SetUp runs, so both variables are already set when the test body
// signs in and exports.
class CoreLogTest : public StandInFixture {
protected:
    ScopedEnv code{"QS_CORE_SMS_CODE", "739146"};
    ScopedEnv kdf{"QS_CORE_BACKUP_KDF", "min"};
};

} // namespace

TEST_F(CoreLogTest, SentinelSecretsReachNeitherTheCallLogNorClientLog)
{
    // Each input is a distinctive text of its own, so a hit in a log can be traced back to the
    // argument that leaked.
    const QString password = QStringLiteral("Sentinel-PW-4420");
    const QString contact = QStringLiteral("sentinel-contact@example.com");
    const QString backup = dir.filePath(QStringLiteral("sentinel-file.qsb"));
    const QString userId = signIn(QStringLiteral("13812345678"), QStringLiteral("739146")).userId;
    ASSERT_EQ(host.control("seed count=1"), "ok 1");

    // A sink has to be open before the call that names it, since the host turns away posts to
    // ports it has not opened.
    std::int64_t sink = host.openSink();
    call(CoreFunctionId::exportBackup, password, backup, QStringLiteral("138****5678"),
         QString::number(sink));
    // Draining the stream lets the export run to its end before the file is previewed.
    EXPECT_TRUE(collectStream<BackupProgress>(host, sink).errors.empty());
    call<norvale::core::BackupPreview>(CoreFunctionId::previewBackup, backup, password);
    // The wrong password still contains the right one, so the search below would find either of
    // them in an error line.
    EXPECT_EQ(callError(CoreFunctionId::previewBackup, backup, password + QStringLiteral("x")).code,
              "WRONG_PASSWORD");
    sink = host.openSink();
    call<norvale::core::RestoreResult>(CoreFunctionId::restoreBackup, backup, password,
                                       QString::number(sink));
    collectStream<BackupProgress>(host, sink);
    sink = host.openSink();
    call(CoreFunctionId::uploadFeedback, QStringLiteral("bug"), QStringLiteral("SENTINEL-CONTENT"),
         OptText(contact), OptText(), QStringList(), QString::number(sink));
    // The upload is paced on the simulated clock: at factor 1000 its 0.4 s of signing pass in 0.4
    // ms.
    ASSERT_EQ(host.control("time-scale factor=1000"), "ok 1000");
    collectStream<FeedbackProgress>(host, sink);
    host.control("time-scale factor=1");

    const QByteArray callLog = QByteArray::fromStdString(host.control("log"));
    const QByteArray fileLog = allLogs(dir.filePath(QStringLiteral("logs")));
    // These lines prove that both logs were written and read. Without them the absence checks
    // below would also pass on empty arrays.
    EXPECT_TRUE(fileLog.contains("call exportBackup (3) ok")) << fileLog.toStdString();
    EXPECT_TRUE(fileLog.contains("call previewBackup (5) error WRONG_PASSWORD"));
    EXPECT_TRUE(fileLog.contains("exportBackup done"));
    EXPECT_TRUE(fileLog.contains("uploadFeedback completed"));
    EXPECT_TRUE(callLog.contains("3 exportBackup"));
    // The backup is looked for by its bare name, which catches a logged path as well as a logged
    // file name.
    for (const QByteArray& secret :
         {QByteArray("739146"), password.toUtf8(), contact.toUtf8(), QByteArray("13812345678"),
          QByteArray("sentinel-file"), QByteArray("SENTINEL-CONTENT")}) {
        EXPECT_FALSE(callLog.contains(secret)) << secret.toStdString() << " in the call log";
        EXPECT_FALSE(fileLog.contains(secret)) << secret.toStdString() << " in client.log";
    }
    EXPECT_FALSE(fileLog.contains(userId.toUtf8())) << "no user id in client.log";
    EXPECT_FALSE(fileLog.contains(dir.path().toUtf8())) << "no path in client.log";
}

// Starts three copies of this test binary on one database and one instance folder: the second
// while the first is still running, the third after the first has ended.
TEST(CoreLog, OnlyTheCopyHoldingTheInstanceLockOpensAndRotatesTheLog)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("Norvale/data/_unauth/quastel.db"));
    const QString logs = dir.filePath(QStringLiteral("Norvale/logs"));
    // Runs the same executable again, filtered to CoreLogChild.Run. The mode and the database
    // travel in one variable, and the shared instance folder is what makes the copies compete.
    const auto child = [&](const QString& mode) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = childTestEnvironment();
        env.insert(QStringLiteral("NORVALE_QS_CORE_LOG_CHILD"), mode + QLatin1Char('|') + database);
        env.insert(QStringLiteral("QS_CORE_INSTANCE_DIR"), dir.filePath(QStringLiteral("instance")));
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=CoreLogChild.Run")});
        // An ASSERT would not compile here, because it returns without a value from a lambda that
        // must return the process.
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    };
    // Output can arrive in pieces and after the test runner's own lines, so it is gathered until
    // the text appears. The 20 s start afresh with each read, and a child that exits also ends the
    // wait.
    const auto waitForLine = [](QProcess& process, const QByteArray& line) {
        QByteArray seen;
        while (!seen.contains(line) && process.waitForReadyRead(20000)) {
            seen += process.readAllStandardOutput();
        }
        return seen.contains(line);
    };

    auto first = child(QStringLiteral("hold"));
    // "ready" is printed only after init has succeeded, so from here on the first copy is known to
    // be running with its log open.
    ASSERT_TRUE(waitForLine(*first, "ready"));
    const QByteArray opened = fileBytes(logs + QStringLiteral("/client.log"));
    EXPECT_TRUE(opened.contains("core log opened"));

    // A second copy is refused before it touches the running copy's log.
    auto second = child(QStringLiteral("second"));
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_TRUE(second->readAllStandardOutput().contains("refused=ALREADY_RUNNING"));
    // Neither a rotated file nor a changed byte may result from the refused start.
    EXPECT_EQ(entriesOf(logs), QStringList{QStringLiteral("client.log")});
    EXPECT_EQ(fileBytes(logs + QStringLiteral("/client.log")), opened);

    // The line releases the child from its getline. Its log is read only after it has exited, when
    // nothing more can be added.
    first->write("go\n");
    ASSERT_TRUE(first->waitForFinished(30000));
    const QByteArray firstRun = fileBytes(logs + QStringLiteral("/client.log"));
    EXPECT_TRUE(firstRun.contains("call listMeetings (53) ok"));

    // The next run starts a new file and keeps the earlier one as client.log.1.
    auto third = child(QStringLiteral("hold"));
    ASSERT_TRUE(waitForLine(*third, "ready"));
    third->write("go\n");
    ASSERT_TRUE(third->waitForFinished(30000));
    EXPECT_EQ(entriesOf(logs), (QStringList{QStringLiteral("client.log"), QStringLiteral("client.log.1")}));
    EXPECT_EQ(fileBytes(logs + QStringLiteral("/client.log.1")), firstRun);
}

// Runs in the child processes of the test above. "hold": init, say "ready", wait for a line, make
// one call, exit. "second": init and tell its outcome.
TEST(CoreLogChild, Run)
{
    const QString setting = QString::fromUtf8(qgetenv("NORVALE_QS_CORE_LOG_CHILD"));
    if (setting.isEmpty()) {
        return; // only meaningful when started by the test above
    }
    // Only the first '|' separates: "hold|/tmp/a|b.db" gives the mode "hold" and the path
    // "/tmp/a|b.db".
    const QString mode = setting.section(QLatin1Char('|'), 0, 0);
    const QString database = setting.section(QLatin1Char('|'), 1);
    QsCoreHost host;
    // Makes the same call as QsCoreHost::init, but by hand: init throws on an error reply, and the
    // "second" mode has to read that error.
    const Bytes opened = host.call(47, detail::encode(QStringLiteral("https://gateway.test"), database));
    if (mode == QLatin1String("second")) {
        std::printf("refused=%s\n", opened.at(0) == 1 ? QsCoreHost::apiError(opened).first.c_str() : "no");
        // _Exit does not promise to flush stdio, so without this the parent could miss the line.
        // It also skips the host's destructor.
        std::fflush(stdout);
        std::_Exit(0);
    }
    ASSERT_EQ(opened.at(0), 0);
    norvale::platform::WireReader reader(opened);
    // Steps over the status byte; the object's pointer is in the eight bytes after it.
    reader.getU8();
    const std::uint64_t api = reader.getU64();
    std::printf("ready\n");
    // Output to a pipe is buffered, so an unflushed "ready" would leave the parent waiting while
    // this process waits for the parent.
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    // Raises the object's count before its pointer goes out as an argument, on top of the one
    // reference that init gave this host.
    host.entry<NvHandleCountFn>(norvale::core::core_symbols::handleIncrement)(
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(api)));
    host.call(std::int32_t(CoreFunctionId::listMeetings), detail::encode(Handle{api}));
    std::_Exit(0);
}

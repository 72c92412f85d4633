// The stand-in core's side of the protocol, driven through its entries by a bare host.
#include "qs_core_host.h"
#include "support/file_modes.h"
#include "support/harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

using namespace norvale::test;
namespace symbols = norvale::core::core_symbols;

namespace {

// A host with an initialised API object on a fresh database and instance folder.
class QsCoreTest : public ::testing::Test {
protected:
    // Runs before each test, so each one starts with its own temporary folder, host and live API
    // object.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Has to be set before init is called, so that this process takes its instance lock inside
        // the test's own folder. The variable belongs to the whole process, and each set-up
        // overwrites the value of the test before.
        qputenv("QS_CORE_INSTANCE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("instance"))));
        // The odd folder name, with a quote, a semicolon, a space and double quotes, makes each
        // test of this fixture also show that such a path still opens as a database.
        api = host.init(dir.filePath(QStringLiteral("it's; a \"db\"/quastel.db")).toStdString());
    }
    // Gives back the one reference that init handed out. A test that uses this reference up has to
    // store a fresh object in `api` first, since this release runs in any case.
    void TearDown() override { host.entry<NvHandleCountFn>(symbols::handleDecrement)(handle()); }

    // Init returns the object as a 64-bit number while the counting entries take a pointer; going
    // through uintptr_t makes the conversion explicit.
    const void* handle() const { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(api)); }

    // Declared before `host`, so it is destroyed after it: the folder is still there while the
    // host goes away.
    QTemporaryDir dir;
    QsCoreHost host;
    std::uint64_t api = 0;
};

// A child process that runs one init on the given instance folder. With `hold` it keeps running
// (and so keeps the lock) until its standard input closes.
void startInitChild(QProcess& child, const QString& instanceDir, const QString& database, bool hold)
{
    QProcessEnvironment env = norvale::test::childTestEnvironment();
    // One variable serves as switch and mode: the child test returns at once when it is empty, and
    // waits on its input only for "hold".
    env.insert(QStringLiteral("NORVALE_QS_CORE_CHILD"),
               hold ? QStringLiteral("hold") : QStringLiteral("once"));
    env.insert(QStringLiteral("NORVALE_QS_CORE_CHILD_DB"), database);
    env.insert(QStringLiteral("QS_CORE_INSTANCE_DIR"), instanceDir);
    child.setProcessEnvironment(env);
    // The child is this same test program, filtered down to the one test that plays the child.
    // start() does not wait for the init, so a caller has to read initOutcome before relying on
    // it.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QsCoreChild.Init")});
}

// What a child's init answered ("ok" or the error code).
QString initOutcome(QProcess& child)
{
    QByteArray out;
    // Output comes in pieces of any size, so it is gathered until both the marker and a line end
    // after it are there. What the test framework prints before the marker is passed over.
    while (!out.contains("init-outcome=") || out.indexOf('\n', out.indexOf("init-outcome=")) < 0) {
        // A wait that runs out, or a child that ends without answering, gives a text that is
        // neither "ok" nor an error code, so the caller's comparison fails instead of hanging.
        if (!child.waitForReadyRead(30000)) {
            return QStringLiteral("(no answer)");
        }
        out += child.readAllStandardOutput();
    }
    // 13 is the length of the marker. With "init-outcome=ok\n" at index 0 the value starts at 13,
    // the line end is at 15, and 2 characters are taken.
    const auto at = out.indexOf("init-outcome=") + 13;
    return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at));
}

QString initInChild(const QString& instanceDir, const QString& database)
{
    QProcess child;
    startInitChild(child, instanceDir, database, false);
    const QString outcome = initOutcome(child);
    // Waits for the exit and not just for the answer, so the child's lock is gone before another
    // child is started on the same folder.
    child.waitForFinished(30000);
    return outcome;
}

} // namespace

TEST(QsCoreExports, EveryEntryAndTheSharedBuildDigest)
{
    QsCoreHost host;
    // Only the presence of each entry matters here, so an untyped pointer will do; the symbol is
    // printed to tell which one is missing.
    for (const char* symbol :
         {symbols::dispatch, symbols::buildDigest, symbols::bufferAlloc, symbols::bufferResize,
          symbols::registerPost, symbols::initHostApi, symbols::shutdownCallback, symbols::handleIncrement,
          symbols::handleDecrement}) {
        EXPECT_NO_THROW(host.entry<void*>(symbol)) << symbol;
    }
    EXPECT_EQ(host.entry<NvBuildDigestFn>(symbols::buildDigest)(), norvale::core::kCoreBuildDigest);
    auto resize = host.entry<NvBufferResizeFn>(symbols::bufferResize);
    std::uint8_t* buffer = host.entry<NvBufferAllocFn>(symbols::bufferAlloc)(8);
    // Takes the old size and the new one, and returns the buffer to use from then on. The old
    // pointer must not be used again, as the block may have moved.
    buffer = resize(buffer, 8, 4096);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(resize(buffer, 4096, 0), nullptr); // gives the buffer back
}

TEST_F(QsCoreTest, RepliesArriveLaterFromTheCoreThreadOncePerCall)
{
    // The call below uses up one reference; this adds it, so that the fixture's own is left for
    // TearDown.
    host.entry<NvHandleCountFn>(symbols::handleIncrement)(handle());
    const std::int64_t port = host.dispatch(53, QsCoreHost::pointerBytes(api));
    const auto reply = host.next(port);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->bytes, (Bytes{0, 0, 0, 0, 0})); // success, no meetings
    // Posted from the core thread, never from inside the dispatcher on the caller's thread (the core
    // thread may well answer before the dispatcher call has returned: that is still asynchronous).
    EXPECT_NE(reply->thread, host.testThread);
    // Lets the core catch up before the count is read; otherwise a late second reply could arrive
    // after the check and go unseen.
    EXPECT_EQ(host.control("sync"), "ok");
    EXPECT_EQ(host.pending(port), 0u) << "a second reply to one call";
}

TEST_F(QsCoreTest, UnknownFunctionsAndUnreadableArgumentsAnswerErrors)
{
    // `code` is compared whole, while `message` is a fragment to be found anywhere in the reply's
    // text.
    struct Case {
        const char* name;
        std::int32_t id;
        Bytes args;
        const char* code;
        const char* message;
    };
    // The byte helpers take what follows as their last argument, so nested calls read in the order
    // of the message: a handle, then a text. The case with {10, 0, 0, 0, 'h', 't'} announces ten
    // bytes of text, of which only two follow.
    const std::vector<Case> cases = {
        {"unknown id", 999, {}, "INTERNAL_ERROR", "unknown function id 999"},
        {"gap id", 7, QsCoreHost::pointerBytes(api), "INTERNAL_ERROR", "unknown function id 7"},
        {"handle cut short", 53, {1, 2, 3}, "BAD_REQUEST", "malformed arguments"},
        {"handle of no object", 53, QsCoreHost::pointerBytes(0xDEAD0), "BAD_REQUEST", "not a live object"},
        {"text longer than the message", 47, {10, 0, 0, 0, 'h', 't'}, "BAD_REQUEST", "malformed arguments"},
        {"sink that is no port", 72, QsCoreHost::pointerBytes(api, QsCoreHost::textBytes("12a")),
         "BAD_REQUEST", "not a port number"},
        {"track without its constant", 92,
         QsCoreHost::pointerBytes(api, QsCoreHost::textBytes("e", QsCoreHost::lengthBytes(0))), "BAD_REQUEST",
         "malformed arguments"},
    };
    auto increment = host.entry<NvHandleCountFn>(symbols::handleIncrement);
    for (const auto& c : cases) {
        increment(handle()); // the reference a call hands over (a rejected call may keep it)
        const auto [code, message] = QsCoreHost::apiError(host.call(c.id, c.args));
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
    // The core is still fine afterwards.
    increment(handle());
    // A first byte of 0 marks a success and 1 an error, so this checks that the rejected calls did
    // no lasting harm.
    EXPECT_EQ(host.call(53, QsCoreHost::pointerBytes(api))[0], 0);
}

TEST_F(QsCoreTest, CallsReleaseTheirHandleReferenceAndTheLastReleaseEndsTheObject)
{
    // After init the count is 1. Each pass of the loop takes it to 2 and the finished call back to
    // 1. The call after the loop adds none, so it takes the count to 0, and the call after that
    // finds no object.
    auto increment = host.entry<NvHandleCountFn>(symbols::handleIncrement);
    // Each call carries a reference of its own, which the core gives back when the call is done.
    for (int i = 0; i < 3; ++i) {
        increment(handle());
        EXPECT_EQ(host.call(53, QsCoreHost::pointerBytes(api))[0], 0);
    }
    // Handing over the last reference with a call: the object answers that call, then it is gone.
    EXPECT_EQ(host.call(53, QsCoreHost::pointerBytes(api))[0], 0);
    const auto [code, message] = QsCoreHost::apiError(host.call(53, QsCoreHost::pointerBytes(api)));
    EXPECT_EQ(code, "BAD_REQUEST") << "an object without references still answered";
    api = host.init(dir.filePath(QStringLiteral("again.db")).toStdString()); // for TearDown
}

TEST_F(QsCoreTest, SinkWhosePostFailsIsDropped)
{
    const std::int64_t sink = host.openSink();
    host.entry<NvHandleCountFn>(symbols::handleIncrement)(handle());
    // The port travels as decimal text, not as a number. A reply of the single byte 0 is a success
    // without a value.
    EXPECT_EQ(host.call(72, QsCoreHost::pointerBytes(api, QsCoreHost::textBytes(std::to_string(sink)))),
              Bytes{0});
    EXPECT_EQ(host.control("sinks stream=72"), "ok 1");
    // The number in the answer says how many sinks took the event: 1 while the port is open, 0
    // after it is closed.
    EXPECT_EQ(host.control("emit stream=72 meeting=m status=6"), "ok 1");
    const auto item = host.next(sink);
    ASSERT_TRUE(item.has_value());
    // The text "m" is sent as a four-byte length, low byte first, followed by its bytes; the
    // status 6 takes four bytes in the same order.
    EXPECT_EQ(item->bytes, (Bytes{0, 1, 1, 0, 0, 0, 'm', 6, 0, 0, 0, 1, 0, 0}));
    EXPECT_NE(item->thread, host.testThread);

    // The next emit reaches nobody, and the number of sinks then falls from 1 to 0, so later
    // events are not tried on a dead port.
    host.close(sink);
    EXPECT_EQ(host.control("emit stream=72 status=0"), "ok 0");
    EXPECT_EQ(host.control("sinks stream=72"), "ok 0");
}

TEST_F(QsCoreTest, TestExportRefusesWhatItCannotDo)
{
    // Among the reasons for refusal are an unknown word, a missing or non-numeric id, an odd
    // number of hex digits, a negative count and an open quote. Searching backwards from position
    // 0 tests only whether the answer starts with "error ".
    for (const char* command : {"", "frobnicate", "fail", "fail id=x", "emit stream=5", "raw id=53 hex=0",
                                "seed count=-1", "fail id=53 message=\"unterminated"}) {
        EXPECT_EQ(host.control(command).rfind("error ", 0), 0u) << command;
    }
    EXPECT_EQ(host.control("delay id=53 ms=50"), "ok");
    host.entry<NvHandleCountFn>(symbols::handleIncrement)(handle());
    // Taken before the call, so the whole delay falls into the measured time. Only a lower bound
    // is checked, since a busy machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host.call(53, QsCoreHost::pointerBytes(api))[0], 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(QsCoreTest, OneInstancePerMachineButASecondInitInTheProcess)
{
    // The fixture's object is still alive here, so this shows that the instance lock does not turn
    // away a further init of the same process.
    const std::uint64_t second = host.init(dir.filePath(QStringLiteral("again.db")).toStdString());
    EXPECT_NE(second, api);
    // TearDown releases only `api`, so this object has to be given back here.
    host.entry<NvHandleCountFn>(symbols::handleDecrement)(
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(second)));

    // A separate folder, since this process is already using the fixture's own one.
    const QString shared = dir.filePath(QStringLiteral("shared-instance"));
    const QString database = dir.filePath(QStringLiteral("child.db"));
    QProcess holder;
    startInitChild(holder, shared, database, true);
    // The holder must have answered before the next child starts; otherwise the two would race for
    // the lock.
    ASSERT_EQ(initOutcome(holder), QStringLiteral("ok"));

    // All the children name the same database, so the instance folder alone decides: the shared
    // one is refused, while another one is accepted with the holder still running.
    EXPECT_EQ(initInChild(shared, database), QStringLiteral("ALREADY_RUNNING"));
    EXPECT_EQ(initInChild(dir.filePath(QStringLiteral("elsewhere")), database), QStringLiteral("ok"));

    // The end of its input ends the holder's loop, and it then leaves through _Exit, so the lock
    // has to go with the process and not by any clean-up.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(initInChild(shared, database), QStringLiteral("ok")) << "the lock outlived its process";
}

TEST_F(QsCoreTest, ALinkPlantedForTheLogsFolderIsNeitherMadePrivateNorWrittenThrough)
{
    const QString base = dir.filePath(QStringLiteral("planted"));
    const QString foreign = dir.filePath(QStringLiteral("foreign"));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/Norvale")));
    ASSERT_TRUE(QDir().mkpath(foreign));
    {
        QFile file(foreign + QStringLiteral("/client.log"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("foreign\n");
    }
    // Set explicitly, so that the comparison with 0755 at the end does not depend on the umask the
    // tests run under.
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(foreign, base + QStringLiteral("/Norvale/logs")));

    const std::uint64_t other =
        host.init((base + QStringLiteral("/Norvale/data/_unauth/quastel.db")).toStdString());
    host.entry<NvHandleCountFn>(symbols::handleDecrement)(
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(other)));
    // The object is released and the core has caught up before the folder is examined, so a late
    // write through the link would show.
    host.control("sync");

    EXPECT_EQ(norvale::test::fileMode(foreign), 0755) << "the link's target keeps its rights";
    QFile kept(foreign + QStringLiteral("/client.log"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("foreign\n"));
    // Hidden files are listed as well, so a temporary file with a leading dot would not go
    // unnoticed.
    EXPECT_EQ(QDir(foreign).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("client.log")});
}

TEST_F(QsCoreTest, ALinkPlantedForTheSignedOutFolderFailsTheStartAndNothingIsMadeThroughIt)
{
    // Whichever database the app names, the signed-out one is opened first.
    for (const QString& named :
         {QStringLiteral("_unauth"), QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")}) {
        SCOPED_TRACE(named.toStdString());
        // A fresh root for each name, so the first round leaves nothing behind that could change
        // the second.
        QTemporaryDir root;
        const QString base = root.filePath(QStringLiteral("planted"));
        const QString foreign = root.filePath(QStringLiteral("foreign"));
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/Norvale/data")));
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0755), 0);
        ASSERT_TRUE(QFile::link(foreign, base + QStringLiteral("/Norvale/data/_unauth")));

        // A failed start comes out of host.init as an exception, so there is no object to release
        // in this round.
        EXPECT_THROW(
            host.init((base + QStringLiteral("/Norvale/data/") + named + QStringLiteral("/quastel.db"))
                          .toStdString()),
            std::runtime_error);
        host.control("sync");
        EXPECT_EQ(norvale::test::fileMode(foreign), 0755) << "the link's target keeps its rights";
        EXPECT_TRUE(QDir(foreign).isEmpty()) << "no database is made through the link";
    }
}

TEST_F(QsCoreTest, ASignedOutFolderThatCannotBeWrittenIsNamedInChinese)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Norvale/data/_unauth"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Declared after `root` and so destroyed before it, ahead of the removal of the folder tree.
    norvale::test::ScopedUnwritableFolder unwritable(folder);
    if (!unwritable.made()) {
        GTEST_SKIP() << "no folder can be made unwritable here (the immutable flag needs the superuser)";
    }
    // Calls init by its id, since the error reply itself is needed here and host.init would throw
    // instead.
    const Bytes reply = host.call(
        47,
        QsCoreHost::textBytes("https://gateway.test",
                              QsCoreHost::textBytes((folder + QStringLiteral("/quastel.db")).toStdString())));
    const auto [code, message] = QsCoreHost::apiError(reply);
    EXPECT_EQ(message.rfind("无法打开数据库：无法写入文件夹「" + folder.toStdString() + "」", 0), 0u)
        << message;
    // The path has Latin letters of its own, so it is cut out before the rest is searched. Only
    // its first mention is removed; a second one would make the count fail.
    std::string words = message;
    const std::string named = folder.toStdString();
    if (const std::size_t at = words.find(named); at != std::string::npos) {
        words.erase(at, named.size());
    }
    // The bytes are taken as unsigned char because isalpha is undefined for negative values, which
    // UTF-8 bytes can be in a plain char.
    EXPECT_EQ(std::count_if(words.begin(), words.end(), [](unsigned char c) { return std::isalpha(c) != 0; }),
              0)
        << "no English words beside the folder's: " << message;
}

TEST_F(QsCoreTest, ADamagedDatabaseIsNamedInChineseWithSQLitesWordsAsDetailAndLeftAsItIs)
{
    // A file that cannot be opened reads as empty, which the size check and the comparison at the
    // end both turn into a failure.
    const auto readAll = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // A database the core made and closed again, its first page then overwritten.
    const QString made = dir.filePath(QStringLiteral("made/quastel.db"));
    const std::uint64_t maker = host.init(made.toStdString());
    host.entry<NvHandleCountFn>(symbols::handleDecrement)(
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(maker)));
    host.control("sync");
    QByteArray damaged = readAll(made);
    ASSERT_GT(damaged.size(), 4096);
    // The first 100 bytes are SQLite's file header and stay, so the file still passes for a
    // database. The other 3996 bytes of the page are overwritten, and the file keeps its length.
    damaged.replace(100, 4096 - 100, QByteArray(4096 - 100, '\xFF'));

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* detail;
    };
    // The two cases fail at different points: without a header SQLite does not accept the file at
    // all, while with one it finds the damage on reading the page. Hence the two details.
    const std::vector<Case> cases{
        {"no database at all", QByteArray("these are not the bytes of a database\n").repeated(200),
         "file is not a database"},
        {"a damaged first page", damaged, "database disk image is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1/quastel.db").arg(QString::fromUtf8(c.name)));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        {
            // The inner scope closes the file, so its bytes are written out before the core opens
            // it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        }
        const Bytes reply = host.call(
            47, QsCoreHost::textBytes("https://gateway.test", QsCoreHost::textBytes(path.toStdString())));
        ASSERT_EQ(reply.at(0), 1);
        const auto [code, message] = QsCoreHost::apiError(reply);
        EXPECT_EQ(code, "INTERNAL_ERROR");
        const QString text = QString::fromStdString(message);
        EXPECT_TRUE(text.startsWith(QStringLiteral("数据文件「") + path +
                                    QStringLiteral("」已损坏，其中的数据无法读取")))
            << message;
        EXPECT_TRUE(text.contains(QStringLiteral("详情：")) && text.contains(QString::fromUtf8(c.detail)))
            << message;
        EXPECT_EQ(readAll(path), c.bytes) << "the damaged file stays as it was";
    }
}

TEST(QsCoreFiles, TheInstanceFolderAndTheDatabaseAreOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString older = dir.filePath(QStringLiteral("older/quastel.db"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(older).path()));
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // an empty file is an empty database
    }
    ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0644), 0); // as an older run left it
    const QString instance = dir.filePath(QStringLiteral("set/by/variable"));
    const QString database = dir.filePath(QStringLiteral("data/_unauth/quastel.db"));
    // A umask of 0 takes no bits away, so a folder or file made without explicit rights would show
    // up as wider than owner-only.
    norvale::test::ScopedUmask umask(0); // the children start with it

    ASSERT_EQ(initInChild(instance, database), QStringLiteral("ok"));
    // This child meets a file that already exists with 0644, and has to narrow it to 0600.
    ASSERT_EQ(initInChild(dir.filePath(QStringLiteral("second")), older), QStringLiteral("ok"));

    // Each level the core had to make is checked, not just the last one. The folder of the older
    // database is left out, as the test made it itself.
    for (const QString& folder :
         {QStringLiteral("set"), QStringLiteral("set/by"), QStringLiteral("set/by/variable"),
          QStringLiteral("data"), QStringLiteral("data/_unauth")}) {
        EXPECT_EQ(fileMode(dir.filePath(folder)), 0700) << folder.toStdString();
    }
    for (const QString& file : {instance + QStringLiteral("/qs_core.lock"), database, older}) {
        EXPECT_EQ(fileMode(file), 0600) << file.toStdString();
    }
}

// Runs in a child process started by the test above: one init, printing its outcome; with "hold" it
// then waits for its standard input to close.
TEST(QsCoreChild, Init)
{
    const QByteArray mode = qgetenv("NORVALE_QS_CORE_CHILD");
    if (mode.isEmpty()) {
        return; // only meaningful when started by OneInstancePerMachineButASecondInitInTheProcess
    }
    QsCoreHost host;
    const Bytes reply = host.call(
        47, QsCoreHost::textBytes(
                "https://gateway.test",
                QsCoreHost::textBytes(qEnvironmentVariable("NORVALE_QS_CORE_CHILD_DB").toStdString())));
    std::string outcome = reply.at(0) == 0 ? "ok" : QsCoreHost::apiError(reply).first;
    std::printf("init-outcome=%s\n", outcome.c_str());
    // _Exit does not flush stdio, and with "hold" the parent waits for this line while the child
    // is still running.
    std::fflush(stdout);
    if (mode == "hold") {
        while (std::getchar() != EOF) {
        }
    }
    // Leaves without destructors or exit handlers, so whatever the core holds is let go by the end
    // of the process alone.
    std::_Exit(0);
}

/*
 * Runs the accounts file storage against real temporary folders: loading accounts.json, setting
 * unusable ones aside, rewriting the list at sign-in and sign-out, and deriving the database path
 * from the current user. Most suites share one fixture, whose storage, fake clock and log capture
 * let a check predict the name of a set-aside copy and count the error lines. Write operations are
 * coroutines, so they go through a helper that demands completion within the call and rethrows
 * their error. The later suites cover the choice of base folder from environment values and the
 * provider that keeps one storage.
 */
#include "platform/async/clock.h"
#include "shell/storage/app_storage.h"
#include "support/file_modes.h"
#include "support/log_capture.h"
#include "support/named_pipe.h"
#include "support/test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>

using namespace norvale;
using namespace norvale::shell;

namespace {

// Has the shape resolveDatabasePath accepts: the third group starts with 4 and the fourth with 8.
// The JSON literals below spell the same text out by hand, so a change here has to be made there
// too.
const QString kUser = QStringLiteral("3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c");
const QString kOtherUser = QStringLiteral("a0b1c2d3-e4f5-4a6b-9c8d-7e6f5a4b3c2d");

// An ASSERT_ returns only from the function it stands in, so a failure here is recorded but the
// calling test carries on. ASSERT_ also needs a void return type, which is why no success flag
// comes back.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    // The fixture's base folder starts empty, so the Norvale folder has to be made before a file
    // can be opened in it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile closes as it leaves scope, right after this check, so the bytes are on disk before
    // the caller loads them.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The task is taken by value so that it lives in this coroutine's frame while awaited. The two
// pointers refer to the caller's locals, which must stay alive until the flag is set; it is set
// after success and after an exception alike.
QCoro::Task<> awaitInto(QCoro::Task<void> task, bool* done, std::exception_ptr* failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
}

// The writes finish within the call: rethrows what the task ended with.
void finish(QCoro::Task<void> task)
{
    bool done = false;
    std::exception_ptr failure;
    // A QCoro task starts running as soon as it is called, so by the time this line is done the
    // write has either ended or suspended. No event loop is run here to resume a suspended one.
    QCoro::Task<> waiting = awaitInto(std::move(task), &done, &failure);
    // Without this check a suspended write would look like a success, because the failure pointer
    // is still null at that point.
    if (!done) {
        throw std::logic_error("the write did not finish within the call");
    }
    // Rethrowing on the caller's stack is what lets EXPECT_THROW see a StorageWriteError raised
    // inside the coroutine.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The map is captured by copy, so the reader stays valid after the temporary map passed by the
// caller is gone.
core::EnvReader envOf(QMap<QString, QString> values)
{
    return [values](const QString& name) -> std::optional<QString> {
        // Tells an unset variable from one set to nothing: a missing key gives nullopt, while HOME
        // mapped to QString() gives an optional that holds an empty string. The emptyHome case
        // depends on the difference.
        if (!values.contains(name)) {
            return std::nullopt;
        }
        return values.value(name);
    };
}

// An AppStorage over a temporary base folder, a fake clock for the corrupt copy's name and a
// logger that records what reaches the console.
class AppStorageTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a folder
    // that was not created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString accountsPath() const { return m_dir.path() + QStringLiteral("/Norvale/accounts.json"); }
    // Builds the name from the fake clock's current milliseconds, so it matches the copy made by
    // the storage as long as the clock is not moved between the load and this call.
    QString corruptCopyPath()
    {
        return accountsPath() + QStringLiteral(".corrupt.") +
               QString::number(m_clock.get().now().toMSecsSinceEpoch());
    }
    // Lists plain files only, so a subfolder would not be counted. If the Norvale folder does not
    // exist the list is empty, which the case without a file relies on.
    QStringList folderEntries() const
    {
        return QDir(m_dir.path() + QStringLiteral("/Norvale")).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    platform::ScopedFakeClock m_clock;
    // Must stay declared before m_storage: members are initialised in declaration order, and the
    // storage's initialiser reads this folder's path.
    QTemporaryDir m_dir;
    test::LogCapture m_log;
    AppStorage m_storage{m_dir.path()};
};

// GoogleTest finds PrintTo through the argument's type and prints the case name in a failure
// message instead of the raw bytes of the struct.
struct ReadCase {
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::optional<QByteArray> content; // nothing: no file
    AccountsFile expected;
    // Needed because the loaded value alone cannot tell the outcomes apart: {"current":null} and
    // an unfinished JSON text both load as an empty AccountsFile. Only the log line and the
    // renamed file differ.
    bool corrupt;
};

class AccountsFileReader : public AppStorageTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(AccountsFileReader, ReadsValidFilesAndMovesDamagedOnesAside)
{
    const ReadCase& c = GetParam();
    if (c.content) {
        writeBytes(accountsPath(), *c.content);
    }

    // The load comes first because the checks after it look at its side effects: the log lines,
    // the renamed file and the folder listing.
    EXPECT_EQ(m_storage.loadAccounts(), c.expected);

    const QStringList errors = m_log.messages({.tag = QStringLiteral("accounts")});
    if (c.corrupt) {
        // Fatal on purpose: once the one expected line is known to be there, back() on the records
        // below cannot be called on an empty list.
        ASSERT_EQ(errors, QStringList{QStringLiteral("accounts.json 损坏，回退为空（current=null）")});
        EXPECT_EQ(m_log.records().back().level, core::consoleLevelOf(core::QsLogLevel::error));
        EXPECT_TRUE(m_log.records().back().error.has_value());
        EXPECT_FALSE(QFile::exists(accountsPath()));
        // Every case marked corrupt supplies content, so dereferencing the optional is valid in
        // this branch. A new corrupt case has to do the same.
        EXPECT_EQ(test::readBytes(corruptCopyPath()), *c.content); // kept as it was, for a person to look at
        EXPECT_EQ(m_storage.loadAccounts(), AccountsFile{});       // and not found again
        EXPECT_EQ(m_log.messages({.tag = QStringLiteral("accounts")}).size(), 1);
    } else {
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(folderEntries().size(), c.content ? 1 : 0); // nothing renamed, nothing created
    }
}

// Has to follow kUser: namespace-scope objects in one source file are initialised in the order
// they are defined, and this one copies that string.
const AccountEntry kEntry{kUser, QStringLiteral("138****5678")};

// The size cap is inclusive: padding to 64 * 1024 = 65536 bytes loads, 65537 is damaged although
// the JSON is valid. Missing or null members count as empty, but a wrong type anywhere, or one
// entry without a phone label, rejects the whole list, even its good entries. A current that is no
// UUID is still loaded as it stands. The label limit counts characters, not bytes: 40 characters
// of three UTF-8 bytes each (120 bytes) are cut to 32 characters, not to 32 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountsFileReader,
    testing::Values(
        ReadCase{"missing", std::nullopt, {}, false}, ReadCase{"emptyObject", QByteArray("{}"), {}, false},
        ReadCase{"nullCurrent", QByteArray(R"({"current":null})"), {}, false},
        ReadCase{"nullAccounts", QByteArray(R"({"current":null,"accounts":null})"), {}, false},
        ReadCase{
            "valid",
            QByteArray(R"({"current":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","accounts":[)"
                       R"({"userId":"u-old","phoneMasked":"139****0000"},)"
                       R"({"userId":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","phoneMasked":"138****5678"}]})"),
            AccountsFile{kUser,
                         {AccountEntry{QStringLiteral("u-old"), QStringLiteral("139****0000")}, kEntry}},
            false},
        ReadCase{"extraMembers",
                 QByteArray(R"({"version":2,"current":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","accounts":[)"
                            R"({"phoneMasked":"138****5678","avatar":null,)"
                            R"("userId":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c"}]})"),
                 AccountsFile{kUser, {kEntry}}, false},
        ReadCase{"currentNotAUuid", QByteArray(R"({"current":"../../etc","accounts":[]})"),
                 AccountsFile{QStringLiteral("../../etc"), {}}, false},
        ReadCase{"aLongPhoneLabelIsCut",
                 QByteArray(R"({"current":null,"accounts":[{"userId":"u1","phoneMasked":")") +
                     QString(40, QChar(0x4F1A)).toUtf8() + QByteArray(R"("}]})"),
                 AccountsFile{std::nullopt, {AccountEntry{QStringLiteral("u1"), QString(32, QChar(0x4F1A))}}},
                 false},
        ReadCase{
            "justWithinTheCap", QByteArray(R"({"current":null})").leftJustified(64 * 1024, ' '), {}, false},
        ReadCase{"overTheCapThoughValid",
                 QByteArray(R"({"current":null})").leftJustified(64 * 1024 + 1, ' '),
                 {},
                 true},
        ReadCase{"emptyFile", QByteArray(""), {}, true},
        ReadCase{"notJson", QByteArray(R"({"current":)"), {}, true},
        ReadCase{"topLevelArray", QByteArray(R"([{"current":null}])"), {}, true},
        ReadCase{"invalidUtf8", QByteArray("{\"current\":\"\xff\xfe\"}"), {}, true},
        ReadCase{"accountsIsNumber", QByteArray(R"({"current":null,"accounts":3})"), {}, true},
        ReadCase{"currentIsNumber", QByteArray(R"({"current":7,"accounts":[]})"), {}, true},
        ReadCase{"entryNotObject", QByteArray(R"({"accounts":["u1"]})"), {}, true},
        ReadCase{
            "entryWithoutPhone",
            QByteArray(R"({"current":"u1","accounts":[{"userId":"u1","phoneMasked":"1"},{"userId":"u2"}]})"),
            {},
            true},
        ReadCase{
            "userIdNotString", QByteArray(R"({"accounts":[{"userId":12,"phoneMasked":"1"}]})"), {}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A named pipe opened for reading would wait for a writer, and the start with it; a link may lead
// to one, or to a device. None of them is read: each is set aside as a damaged file is.
TEST_F(AppStorageTest, AnythingButARegularFileIsSetAsideWithoutWaitingOnIt)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString validFile = elsewhere.filePath(QStringLiteral("accounts.json"));
    // The target is a valid file with a current user, so a load that followed the link would
    // return a non-empty result and fail the comparison below.
    writeBytes(validFile, R"({"current":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","accounts":[]})");
    struct Case {
        const char* name;
        // Left empty for the named pipe, which cannot be planted and forgotten: the object has to
        // live in the loop body while the load runs, and is asked afterwards whether a writer
        // came.
        std::function<void(const QString&)> plant;
        mode_t type; // what the set-aside copy is
    };
    // The first link lambda holds validFile by reference, which is valid because the array is used
    // within the same function. /dev/zero has no end, so reading it until end of file would not
    // finish.
    const Case cases[] = {
        {"namedPipe", {}, S_IFIFO},
        {"linkToAValidFile", [&](const QString& path) { ASSERT_TRUE(QFile::link(validFile, path)); },
         S_IFLNK},
        {"linkToADevice",
         [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }, S_IFLNK},
        {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, S_IFDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new base for each case: the fake clock gives the same milliseconds throughout the
        // loop, so set-aside copies in one shared folder would all want the same name.
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        const AppStorage storage(base.path());
        const QString path = storage.accountsFilePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        std::optional<test::NamedPipe> pipe;
        if (c.plant) {
            c.plant(path);
        } else {
            pipe.emplace(path, std::chrono::seconds(5));
            ASSERT_TRUE(pipe->made());
        }
        // The log capture is shared by the whole loop, so the check below compares with the count
        // before this load: one more line, whatever the earlier cases left.
        const qsizetype logged = m_log.messages({.tag = QStringLiteral("accounts")}).size();
        QElapsedTimer took;
        took.start();

        EXPECT_EQ(storage.loadAccounts(), AccountsFile{});

        // The limit of 2000 ms is below the five seconds handed to the pipe, so a load held up for
        // that long fails here as well.
        EXPECT_LT(took.elapsed(), 2000);
        if (pipe) {
            pipe->stop();
            EXPECT_FALSE(pipe->writerCame()) << "the read waited for a writer of the pipe";
        }
        EXPECT_EQ(m_log.messages({.tag = QStringLiteral("accounts")}).size(), logged + 1);
        EXPECT_EQ(test::fileMode(path), -1) << "moved aside";
        const QString copy =
            path + QStringLiteral(".corrupt.") + QString::number(m_clock.get().now().toMSecsSinceEpoch());
        struct stat info {};
        // lstat describes the link itself. stat would follow it and report a regular file or a
        // character device, and the two link cases could not match S_IFLNK.
        ASSERT_EQ(::lstat(QFile::encodeName(copy).constData(), &info), 0);
        // S_IFMT keeps only the file type bits, so the permissions of the copy do not affect the
        // comparison.
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
        // With accounts.json moved away nobody is current, so the path falls back to the _unauth
        // folder instead of failing.
        EXPECT_EQ(storage.resolveDatabasePath(),
                  QDir::toNativeSeparators(base.path() + QStringLiteral("/Norvale/data/_unauth/quastel.db")));
    }
    EXPECT_EQ(test::readBytes(validFile),
              QByteArray(R"({"current":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","accounts":[]})"))
        << "what a link led to is left as it was";
}

TEST_F(AppStorageTest, ALeftOverTemporaryFileIsIgnoredAndOverwrittenByTheNextWrite)
{
    writeBytes(accountsPath(), R"({"current":null,"accounts":[]})");
    // Cut off in the middle of a string, as an interrupted write would leave it.
    writeBytes(accountsPath() + QStringLiteral(".tmp"), R"({"current":"half-writ)");

    EXPECT_EQ(m_storage.loadAccounts(), AccountsFile{});
    finish(m_storage.rememberAccount(QStringLiteral("138****5678"), kUser));

    EXPECT_EQ(m_storage.loadAccounts(), (AccountsFile{kUser, {kEntry}}));
    // One listing shows two things: the temporary file is gone after the write, and nothing was
    // set aside as damaged along the way.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("accounts.json")});
}

TEST_F(AppStorageTest, ALinkLeftAtTheTemporaryNameIsReplacedNotWrittenThrough)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    writeBytes(victim, "keep me");
    QDir().mkpath(QFileInfo(accountsPath()).path());
    // Planted where the next write puts its temporary file. Opening that name for writing in the
    // ordinary way would follow the link and truncate victim.txt.
    ASSERT_TRUE(QFile::link(victim, accountsPath() + QStringLiteral(".tmp")));

    finish(m_storage.rememberAccount(QStringLiteral("138****5678"), kUser));

    QFile untouched(victim);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), QByteArray("keep me"));
    EXPECT_EQ(m_storage.loadAccounts(), (AccountsFile{kUser, {kEntry}}));
    // Reading the accounts back is not enough: had the link itself been renamed into place, the
    // load above could still have gone through it to the victim.
    EXPECT_FALSE(QFileInfo(accountsPath()).isSymLink());
    EXPECT_EQ(QFile::permissions(accountsPath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

// The expected text is compared byte for byte, so member order and the absence of white space are
// part of what these cases fix.
struct WriteCase {
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::optional<QByteArray> before;
    QByteArray after;
};

class AccountsFileWriter : public AppStorageTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(AccountsFileWriter, RememberAccountWritesCompactJsonInMemberOrder)
{
    if (GetParam().before) {
        writeBytes(accountsPath(), *GetParam().before);
    }
    finish(m_storage.rememberAccount(QStringLiteral("138****5678"), kUser));
    EXPECT_EQ(test::readBytes(accountsPath()), GetParam().after);
}

// In sameUserAgain the file starts with three entries, the user's at both ends. Both are removed,
// u2 keeps its place and the new entry goes last, which leaves two; the unknown member "extra" is
// not carried over. The damaged case is valid JSON whose top level is an array, not an object.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountsFileWriter,
    testing::Values(
        WriteCase{"firstSignIn", std::nullopt,
                  R"({"current":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","accounts":[)"
                  R"({"userId":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","phoneMasked":"138****5678"}]})"},
        // The same user again: one entry, moved to the end, with the newer label.
        WriteCase{
            "sameUserAgain",
            R"({"current":null,"accounts":[{"userId":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","phoneMasked":"old"},)"
            R"({"userId":"u2","phoneMasked":"139****0000"},)"
            R"({"userId":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","phoneMasked":"older"}],"extra":1})",
            R"({"current":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","accounts":[)"
            R"({"userId":"u2","phoneMasked":"139****0000"},)"
            R"({"userId":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","phoneMasked":"138****5678"}]})"},
        // A damaged file is moved aside and the sign-in starts a new list.
        WriteCase{"overDamagedFile", QByteArray("[]"),
                  R"({"current":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","accounts":[)"
                  R"({"userId":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","phoneMasked":"138****5678"}]})"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AccountsFileEncoding, EscapesTextAndWritesUtf8)
{
    const AccountsFile file{std::nullopt,
                            {AccountEntry{QStringLiteral("a\"b\\c"), QStringLiteral("张三\n")}}};
    EXPECT_EQ(encodeAccountsFile(file).toUtf8(),
              QByteArray(R"({"current":null,"accounts":[{"userId":"a\"b\\c","phoneMasked":"张三\n"}]})"));
    // Both members are written even when there is nothing in them: null for no current user and an
    // empty array for no entries.
    EXPECT_EQ(encodeAccountsFile(AccountsFile{}), QStringLiteral(R"({"current":null,"accounts":[]})"));
    EXPECT_EQ(parseAccountsFile(encodeAccountsFile(file).toUtf8()), file);
    // A text that begins with U+FEFF comes back as it was (written raw, a reader drops it).
    const AccountsFile marked{
        std::nullopt, {AccountEntry{QStringLiteral("u"), QChar(0xFEFF) + QStringLiteral("138****5678")}}};
    EXPECT_EQ(parseAccountsFile(encodeAccountsFile(marked).toUtf8()), marked);
}

TEST_F(AppStorageTest, TheFolderAndTheFileAreOwnerOnlyWhateverTheUmask)
{
    const QString folder = m_dir.path() + QStringLiteral("/Norvale");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0); // as an older run left it
    // With a umask of 0 the system takes no permission bits away, so the 0600 and 0700 below have
    // to come from the storage itself. The folder already exists with 0755, so its mode must be
    // changed and not just set at creation.
    test::ScopedUmask umask(0);

    finish(m_storage.rememberAccount(QStringLiteral("138****5678"), kUser));

    EXPECT_EQ(test::fileMode(folder), 0700);
    EXPECT_EQ(test::fileMode(accountsPath()), 0600);
}

TEST_F(AppStorageTest, ClearCurrentAccountKeepsTheEntries)
{
    // The account remembered last becomes the current one, so this order makes kUser current and
    // leaves kOtherUser as an ordinary entry.
    finish(m_storage.rememberAccount(QStringLiteral("139****0000"), kOtherUser));
    finish(m_storage.rememberAccount(QStringLiteral("138****5678"), kUser));

    finish(m_storage.clearCurrentAccount());

    EXPECT_EQ(
        test::readBytes(accountsPath()),
        QByteArray(R"({"current":null,"accounts":[)"
                   R"({"userId":"a0b1c2d3-e4f5-4a6b-9c8d-7e6f5a4b3c2d","phoneMasked":"139****0000"},)"
                   R"({"userId":"3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9c","phoneMasked":"138****5678"}]})"));
}

TEST_F(AppStorageTest, ForgettingADeletedAccountDropsItsEntryInTheSameWriteAndKeepsTheOthers)
{
    finish(m_storage.rememberAccount(QStringLiteral("139****0000"), kOtherUser));
    // Makes kUser current, so it is the entry that goes; the one for kOtherUser must survive.
    finish(m_storage.rememberAccount(QStringLiteral("138****5678"), kUser));

    finish(m_storage.forgetCurrentAccount());

    EXPECT_EQ(
        test::readBytes(accountsPath()),
        QByteArray(R"({"current":null,"accounts":[)"
                   R"({"userId":"a0b1c2d3-e4f5-4a6b-9c8d-7e6f5a4b3c2d","phoneMasked":"139****0000"}]})"));
    EXPECT_FALSE(QFile::exists(accountsPath() + QStringLiteral(".tmp")));

    // With nobody current nothing more goes; without a file none is made.
    finish(m_storage.forgetCurrentAccount());
    // The first call already set current to null, so the second has no user to match and the
    // remaining entry stays.
    EXPECT_EQ(m_storage.loadAccounts().accounts.size(), 1);
    QFile::remove(accountsPath());
    finish(m_storage.forgetCurrentAccount());
    EXPECT_FALSE(QFile::exists(accountsPath()));
}

TEST_F(AppStorageTest, ClearCurrentAccountWritesNothingWithoutAFile)
{
    finish(m_storage.clearCurrentAccount());
    EXPECT_FALSE(QFile::exists(accountsPath()));

    // Clearing loads the file first, so damaged content is set aside here just as in a plain load.
    // The result has no current user, and so nothing is left to write.
    writeBytes(accountsPath(), "not json");
    finish(m_storage.clearCurrentAccount());
    EXPECT_FALSE(QFile::exists(accountsPath())); // moved aside, not written again
    EXPECT_EQ(test::readBytes(corruptCopyPath()), QByteArray("not json"));
}

TEST_F(AppStorageTest, AFailedWriteReportsItAndKeepsTheOldFile)
{
    const QByteArray old = R"({"current":null,"accounts":[]})";
    writeBytes(accountsPath(), old);
    // A folder at the temporary name blocks the open even for a user who may ignore permission
    // bits, which a read-only file would not do.
    ASSERT_TRUE(
        QDir().mkpath(accountsPath() + QStringLiteral(".tmp"))); // the temporary file cannot be opened

    // Both the full sign-in path and the bare write must raise the error, and the unchanged bytes
    // below show that the failure comes before accounts.json is replaced.
    EXPECT_THROW(finish(m_storage.rememberAccount(QStringLiteral("138****5678"), kUser)), StorageWriteError);
    EXPECT_THROW(finish(m_storage.writeAccountsFile(QStringLiteral("{}"))), StorageWriteError);
    EXPECT_EQ(test::readBytes(accountsPath()), old);
}

TEST(AppStorageWrite, AFolderThatCannotBeMadeFailsTheWrite)
{
    QTemporaryDir dir;
    // A regular file serves as the base, so no Norvale folder can be created below it, whatever
    // rights the process has.
    const QString blocker = dir.path() + QStringLiteral("/file");
    writeBytes(blocker, "x");
    const AppStorage storage(blocker);

    EXPECT_THROW(finish(storage.writeAccountsFile(QStringLiteral("{}"))), StorageWriteError);
    EXPECT_THROW(finish(storage.rememberAccount(QStringLiteral("138****5678"), kUser)), StorageWriteError);
}

struct DatabaseCase {
    friend void PrintTo(const DatabaseCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::optional<QString> current; // nothing: no accounts file
    QString folder;
};

class DatabasePath : public AppStorageTest, public testing::WithParamInterface<DatabaseCase> {};

TEST_P(DatabasePath, UsesTheCurrentUserOnlyWhenItIsAVersion4Uuid)
{
    const DatabaseCase& c = GetParam();
    if (c.current) {
        // Goes through the encoder and not through a hand-written literal, so a line break in
        // current is escaped and reaches the check as part of the user id.
        AccountsFile file{*c.current, {AccountEntry{*c.current, QStringLiteral("138****5678")}}};
        writeBytes(accountsPath(), encodeAccountsFile(file).toUtf8());
    }
    // The folder is the current string exactly as stored, with its letter case kept, or _unauth
    // when the string is refused.
    EXPECT_EQ(m_storage.resolveDatabasePath(),
              m_dir.path() + QStringLiteral("/Norvale/data/") + c.folder + QStringLiteral("/quastel.db"));
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/Norvale/data"))); // creates nothing
}

// Each refused id differs from a good one in a single respect. Version 5 turns 4c7e into 5c7e; the
// digit that opens the fourth group may be 8 or A but not c or C. The line break case matters
// because a regular expression's $ also matches just before a final line break, which would let
// that id through. ../../elsewhere must not become a folder name, since it would lead out of the
// data folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabasePath,
    testing::Values(DatabaseCase{"noFile", std::nullopt, QStringLiteral("_unauth")},
                    DatabaseCase{"nobodySignedIn", QString(), QStringLiteral("_unauth")},
                    DatabaseCase{"lowerCase", kUser, kUser},
                    DatabaseCase{"upperCase", kUser.toUpper(), kUser.toUpper()},
                    DatabaseCase{"variantUpperA", QStringLiteral("3f2b8c1e-9a4d-4c7e-Ab21-0d5e6f7a8b9c"),
                                 QStringLiteral("3f2b8c1e-9a4d-4c7e-Ab21-0d5e6f7a8b9c")},
                    DatabaseCase{"version5", QStringLiteral("3f2b8c1e-9a4d-5c7e-8b21-0d5e6f7a8b9c"),
                                 QStringLiteral("_unauth")},
                    DatabaseCase{"variantC", QStringLiteral("3f2b8c1e-9a4d-4c7e-cb21-0d5e6f7a8b9c"),
                                 QStringLiteral("_unauth")},
                    DatabaseCase{"variantUpperC", QStringLiteral("3f2b8c1e-9a4d-4c7e-Cb21-0d5e6f7a8b9c"),
                                 QStringLiteral("_unauth")},
                    DatabaseCase{"trailingLineBreak", kUser + QLatin1Char('\n'), QStringLiteral("_unauth")},
                    DatabaseCase{"surroundingBlank", QLatin1Char(' ') + kUser, QStringLiteral("_unauth")},
                    DatabaseCase{"nonHexDigit", QStringLiteral("3f2b8c1e-9a4d-4c7e-8b21-0d5e6f7a8b9g"),
                                 QStringLiteral("_unauth")},
                    DatabaseCase{"pathTraversal", QStringLiteral("../../elsewhere"),
                                 QStringLiteral("_unauth")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CurrentAccountLabel, FindsTheFirstEntryOfTheCurrentUser)
{
    const QString fallback = QStringLiteral("已登录");
    // u1 stands in the list twice with different labels, so taking the last match instead of the
    // first would be noticed. u3 is absent, which makes a current user without an entry use the
    // fallback.
    const QList<AccountEntry> entries{{QStringLiteral("u1"), QStringLiteral("first")},
                                      {QStringLiteral("u2"), QStringLiteral("other")},
                                      {QStringLiteral("u1"), QStringLiteral("second")}};
    EXPECT_EQ(labelOfCurrentAccount(AccountsFile{QStringLiteral("u1"), entries}, fallback),
              QStringLiteral("first"));
    EXPECT_EQ(labelOfCurrentAccount(AccountsFile{QStringLiteral("u3"), entries}, fallback), fallback);
    EXPECT_EQ(labelOfCurrentAccount(AccountsFile{std::nullopt, entries}, fallback), fallback);
}

struct BaseCase {
    friend void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString appData;
    QMap<QString, QString> env;
    QString base;
};

class BaseFolder : public testing::TestWithParam<BaseCase> {};

TEST_P(BaseFolder, FallsBackToHomeThenTheWorkingDirectory)
{
    const BaseCase& c = GetParam();
    EXPECT_EQ(chooseBaseDir(c.appData, envOf(c.env)), c.base);
}

// An empty HOME is treated like a missing one and gives "."; joined as it is, an empty base would
// turn the paths into /Norvale/... at the file system root.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaseFolder,
    testing::Values(
        BaseCase{"appData",
                 QStringLiteral("/a"),
                 {{QStringLiteral("HOME"), QStringLiteral("/h")}},
                 QStringLiteral("/a")},
        BaseCase{"home", QString(), {{QStringLiteral("HOME"), QStringLiteral("/h")}}, QStringLiteral("/h")},
        BaseCase{"emptyHome", QString(), {{QStringLiteral("HOME"), QString()}}, QStringLiteral(".")},
        BaseCase{"nothing", QString(), {}, QStringLiteral(".")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AppStoragePaths, FollowTheBaseFolder)
{
    // HOME is set as well, to show that APPDATA wins when both are present.
    const AppStorage fromAppData =
        AppStorage::fromEnvironment(envOf({{QStringLiteral("APPDATA"), QStringLiteral("/roaming")},
                                           {QStringLiteral("HOME"), QStringLiteral("/home/u")}}));
    EXPECT_EQ(fromAppData.accountsFilePath(),
              QDir::toNativeSeparators(QStringLiteral("/roaming/Norvale/accounts.json")));

#ifndef Q_OS_WIN
    // An empty APPDATA counts as unset; here the data folder takes its place.
    const AppStorage emptyAppData = AppStorage::fromEnvironment(envOf(
        {{QStringLiteral("APPDATA"), QString()}, {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/xdg")}}));
    EXPECT_EQ(emptyAppData.baseDir(), QStringLiteral("/xdg"));
#endif

    // A relative base stays relative: the expected paths begin with "./" and are not resolved
    // against the working directory.
    const AppStorage workingDir(QStringLiteral("."));
    EXPECT_EQ(workingDir.accountsFilePath(),
              QDir::toNativeSeparators(QStringLiteral("./Norvale/accounts.json")));
    EXPECT_EQ(workingDir.resolveDatabasePath(),
              QDir::toNativeSeparators(QStringLiteral("./Norvale/data/_unauth/quastel.db")));
}

TEST(AppStorageProvider, ReadsTheEnvironmentOnceAndKeepsTheStorage)
{
    QTemporaryDir first;
    const QByteArray previous = qgetenv("APPDATA");
    // qgetenv returns an empty array both for an unset variable and for one set to nothing, so
    // this flag is needed to restore the right state at the end.
    const bool wasSet = qEnvironmentVariableIsSet("APPDATA");
    qputenv("APPDATA", first.path().toLocal8Bit());
    platform::ScopedProviders container;

    const auto storage = container->read(appStorageProvider);
    // Changed after the first read: a provider that looked at the environment again would now
    // report /somewhere/else as its base.
    qputenv("APPDATA", QByteArray("/somewhere/else"));
    const auto again = container->read(appStorageProvider);

    EXPECT_EQ(storage->baseDir(), first.path());
    EXPECT_EQ(again, storage);
    // The environment belongs to the whole process, so a changed APPDATA would reach later tests.
    // The checks above are EXPECT_ because an ASSERT_ would return before this restore.
    if (wasSet) {
        qputenv("APPDATA", previous);
    } else {
        qunsetenv("APPDATA");
    }
}

} // namespace

/*
 * Keeps the list of known accounts and the current one in accounts.json, and derives the database
 * path from it. Each change loads the file, edits the AccountsFile in memory and writes it back
 * whole through a synced temporary file. Reading and writing treat failure differently:
 * loadAccounts() logs a damaged file, tries to move it aside and returns an empty list, while a
 * failed write throws StorageWriteError to whoever awaits the task. Nothing is cached and no lock
 * is taken here, so overlapping changes must be kept apart by the callers.
 */
#include "shell/storage/app_storage.h"

#include "core/log/logger.h"
#include "core/utils/code_points.h"
#include "core/utils/json_writer.h"
#include "core/utils/native_files.h"
#include "core/utils/private_files.h"
#include "platform/async/clock.h"
#include "platform/async/uncaught.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace norvale::shell {

namespace {

const QString kAccountsTag = QStringLiteral("accounts");
// Not in UUID form, so it cannot coincide with the folder of an account.
const QString kUnauthFolder = QStringLiteral("_unauth");

// Ends the parse or read at the first problem; loadAccounts() catches it and falls back to an
// empty list.
[[noreturn]] void corrupt(const QString& reason)
{
    throw AccountsFileCorrupt(reason.toStdString());
}

[[noreturn]] void writeFailed(const QString& reason)
{
    throw StorageWriteError(reason.toStdString());
}

QString requireString(const QJsonObject& object, const QString& key, const QString& where)
{
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        corrupt(QStringLiteral("%1.%2 is missing or not a string").arg(where, key));
    }
    return value.toString();
}

// One bad entry rejects the whole file, and the index in the message tells which one. An empty
// string passes; an overlong label is cut, not refused.
AccountEntry parseEntry(const QJsonValue& value, qsizetype index)
{
    const QString where = QStringLiteral("accounts[%1]").arg(index);
    if (!value.isObject()) {
        corrupt(where + QStringLiteral(" is not an object"));
    }
    const QJsonObject object = value.toObject();
    AccountEntry entry;
    entry.userId = requireString(object, QStringLiteral("userId"), where);
    entry.phoneMasked = core::leftCodePoints(requireString(object, QStringLiteral("phoneMasked"), where),
                                             kMaxPhoneLabelCodePoints);
    return entry;
}

std::filesystem::path nativePath(const QString& path)
{
    return core::nativeFsPath(path);
}

// Covers only what the system has already received, so the caller flushes Qt's own buffer first.
// On failure errno holds the reason.
bool syncToDisk(QFile& file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

void writeSynced(const QString& path, const QByteArray& bytes)
{
    // The temporary file is created afresh and exclusively, owner-only: whatever was left under its
    // name (a failed attempt, or a link planted there) is removed first and never written through.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        writeFailed(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    }
    // A short write counts as a failure too; otherwise a truncated file could replace the good
    // one.
    if (file.write(bytes) != bytes.size()) {
        writeFailed(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    if (!file.flush()) {
        writeFailed(QStringLiteral("cannot flush %1: %2").arg(path, file.errorString()));
    }
    if (!syncToDisk(file)) {
        writeFailed(
            QStringLiteral("cannot sync %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    file.close();
    // close() returns nothing, so a failure shows only in the error state.
    if (file.error() != QFileDevice::NoError) {
        writeFailed(QStringLiteral("cannot close %1: %2").arg(path, file.errorString()));
    }
}

// At most kMaxAccountsFileBytes + 1 bytes of the accounts file, which must be a regular file: a
// named pipe opened for reading would wait for a writer (and the start with it), a device may never
// end. On Linux the file is opened without waiting and without following a link, and the open
// descriptor is checked too, in case something else was put under the name after the look.
QByteArray readAccountsBytes(const QString& path)
{
#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        corrupt(QStringLiteral("cannot read: %1").arg(file.errorString()));
    }
    // The one byte beyond the limit lets loadAccounts() tell a file that is too large from one
    // that just fits.
    const QByteArray bytes = file.read(kMaxAccountsFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        corrupt(QStringLiteral("cannot read: %1").arg(file.errorString()));
    }
    return bytes;
#else
    const auto systemText = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        corrupt(QStringLiteral("cannot read: %1").arg(systemText()));
    }
    // corrupt() leaves this function by exception, so a destructor closes the descriptor on every
    // way out.
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        corrupt(QStringLiteral("cannot read: %1").arg(systemText()));
    }
    if (!S_ISREG(info.st_mode)) {
        corrupt(QStringLiteral("not a regular file"));
    }
    // The buffer starts uninitialized; truncating it to the bytes read keeps the unfilled rest out
    // of the result.
    QByteArray bytes(kMaxAccountsFileBytes + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        // read() may deliver less than asked for, so the loop goes on until the buffer is full or
        // 0 marks the end of the file. A call interrupted by a signal is simply repeated.
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            corrupt(QStringLiteral("cannot read: %1").arg(systemText()));
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
#endif
}

} // namespace

// Throws AccountsFileCorrupt on the first violation. Missing and null are both accepted for either
// key, so {} gives no current account and an empty list, while a number for current is rejected.
AccountsFile parseAccountsFile(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the input an error, instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens on conversion to QString, so hasError() means something only after this
    // line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        corrupt(QStringLiteral("not valid UTF-8"));
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        corrupt(QStringLiteral("invalid JSON at offset %1: %2")
                    .arg(parseError.offset)
                    .arg(parseError.errorString()));
    }
    if (!document.isObject()) {
        corrupt(QStringLiteral("the top level is not an object"));
    }
    const QJsonObject root = document.object();

    AccountsFile file;
    const QJsonValue current = root.value(QStringLiteral("current"));
    if (current.isString()) {
        file.current = current.toString();
    } else if (!current.isNull() && !current.isUndefined()) {
        corrupt(QStringLiteral("current is neither a string nor null"));
    }

    const QJsonValue accounts = root.value(QStringLiteral("accounts"));
    if (accounts.isArray()) {
        const QJsonArray items = accounts.toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            file.accounts.append(parseEntry(items.at(i), i));
        }
    } else if (!accounts.isNull() && !accounts.isUndefined()) {
        corrupt(QStringLiteral("accounts is not an array"));
    }
    return file;
}

QString encodeAccountsFile(const AccountsFile& file)
{
    core::JsonArray accounts;
    accounts.reserve(static_cast<std::size_t>(file.accounts.size()));
    for (const AccountEntry& entry : file.accounts) {
        accounts.emplace_back(core::JsonObject{
            {QStringLiteral("userId"), entry.userId},
            {QStringLiteral("phoneMasked"), entry.phoneMasked},
        });
    }
    // No current account is written as null, which parseAccountsFile() reads back as none.
    const core::JsonValue current = file.current ? core::JsonValue(*file.current) : core::JsonValue(nullptr);
    return core::encodeJson(core::JsonObject{
        {QStringLiteral("current"), current},
        {QStringLiteral("accounts"), std::move(accounts)},
    });
}

// The whole text must match, with 4 as the version digit and 8, 9, a or b opening the fourth
// group. 12345678-1234-4234-8234-123456789abc passes; with 1234 as its third group it fails.
bool isUuidV4(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-4[0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}")));
    return pattern.match(text).hasMatch();
}

// The fallback also serves a current id that has no entry. A matching entry with an empty label
// returns the empty label.
QString labelOfCurrentAccount(const AccountsFile& file, const QString& fallback)
{
    if (!file.current) {
        return fallback;
    }
    for (const AccountEntry& entry : file.accounts) {
        if (entry.userId == *file.current) {
            return entry.phoneMasked;
        }
    }
    return fallback;
}

// An empty HOME counts as unset. The last resort is the working directory, so the files then
// depend on where the program was started.
QString chooseBaseDir(const QString& appDataDir, const core::EnvReader& readEnv)
{
    if (!appDataDir.isEmpty()) {
        return appDataDir;
    }
    if (std::optional<QString> home = readEnv(QStringLiteral("HOME")); home && !home->isEmpty()) {
        return *home;
    }
    return QStringLiteral(".");
}

AppStorage::AppStorage(QString baseDir) : m_baseDir(std::move(baseDir)) {}

AppStorage AppStorage::fromEnvironment(const core::EnvReader& readEnv)
{
    return AppStorage(chooseBaseDir(core::appDataDirFrom(readEnv), readEnv));
}

// With the base /home/u, accounts.json becomes /home/u/Norvale/accounts.json; the separators
// change only on Windows.
QString AppStorage::pathUnderApp(const QString& relative) const
{
    return QDir::toNativeSeparators(m_baseDir + QStringLiteral("/Norvale/") + relative);
}

QString AppStorage::accountsFilePath() const
{
    return pathUnderApp(QStringLiteral("accounts.json"));
}

AccountsFile AppStorage::loadAccounts() const
{
    const QString path = accountsFilePath();
    std::error_code statusError;
    const std::filesystem::file_type type = core::entryStatus(nativePath(path), statusError).type();
    // A missing file is the normal first start: no error is logged and nothing is renamed.
    if (type == std::filesystem::file_type::not_found) {
        return {};
    }
    try {
        // What is at the name itself: a link, a folder, a pipe or a device is not opened at all.
        if (type != std::filesystem::file_type::regular) {
            corrupt(statusError ? QStringLiteral("cannot look at it: %1")
                                      .arg(QString::fromStdString(statusError.message()))
                                : QStringLiteral("not a regular file"));
        }
        const QByteArray bytes = readAccountsBytes(path);
        if (bytes.size() > kMaxAccountsFileBytes) {
            corrupt(QStringLiteral("larger than %1 bytes").arg(kMaxAccountsFileBytes));
        }
        return parseAccountsFile(bytes);
    } catch (...) {
        core::logError(kAccountsTag, QStringLiteral("accounts.json 损坏，回退为空（current=null）"),
                       platform::describeException(std::current_exception()));
        // The time in the name keeps damaged copies from different moments apart. Once the file is
        // renamed, the next load finds none and starts empty without another error.
        const qint64 nowMs = platform::appClock().now().toMSecsSinceEpoch();
        QFile::rename(path, path + QStringLiteral(".corrupt.") + QString::number(nowMs)); // failure ignored
        return {};
    }
}

// The old accounts.json stays untouched until the new text is complete and synced under the
// temporary name, so a failure before the move leaves the last good file.
QCoro::Task<void> AppStorage::writeAccountsFile(QString text) const
{
    const QString path = accountsFilePath();
    const QString folder = QFileInfo(path).path();
    if (!core::makeNorvaleFolder(m_baseDir, QString())) {
        writeFailed(QStringLiteral("cannot create folder %1").arg(folder));
    }
    const QString temporary = path + QStringLiteral(".tmp");
    writeSynced(temporary, text.toUtf8());
    std::error_code error;
    core::moveReplacing(nativePath(temporary), nativePath(path), error);
    if (error) {
        writeFailed(QStringLiteral("cannot rename %1 to %2: %3")
                        .arg(temporary, path, QString::fromStdString(error.message())));
    }
    co_return;
}

QCoro::Task<void> AppStorage::rememberAccount(QString phoneMasked, QString userId) const
{
    AccountsFile file = loadAccounts();
    // Removing before appending keeps one entry per user and moves it to the end: remembering A in
    // the list A, B gives B, A with A current and its label renewed.
    file.accounts.removeIf([&](const AccountEntry& entry) { return entry.userId == userId; });
    file.accounts.append(AccountEntry{userId, core::leftCodePoints(phoneMasked, kMaxPhoneLabelCodePoints)});
    file.current = userId;
    co_await writeAccountsFile(encodeAccountsFile(file));
}

QCoro::Task<void> AppStorage::clearCurrentAccount() const
{
    return leaveCurrentAccount(false);
}

QCoro::Task<void> AppStorage::forgetCurrentAccount() const
{
    return leaveCurrentAccount(true);
}

// Without forgetEntry the account stays in the list and only stops being current. With it, every
// entry with the current id goes as well.
QCoro::Task<void> AppStorage::leaveCurrentAccount(bool forgetEntry) const
{
    AccountsFile file = loadAccounts();
    if (forgetEntry && file.current) {
        const QString current = *file.current;
        file.accounts.removeIf([&](const AccountEntry& entry) { return entry.userId == current; });
    }
    file.current.reset();
    // Leaving an account does not create the file: if there was none, or loadAccounts() has just
    // moved a damaged one aside, there is nothing to update.
    if (QFileInfo::exists(accountsFilePath())) {
        co_await writeAccountsFile(encodeAccountsFile(file));
    }
}

QString AppStorage::resolveDatabasePath() const
{
    const AccountsFile file = loadAccounts();
    // The id comes from a file and becomes a folder name, so only the UUID form is accepted. An id
    // such as ../x, like no current account at all, leads to data/_unauth/quastel.db.
    const QString folder = file.current && isUuidV4(*file.current) ? *file.current : kUnauthFolder;
    return pathUnderApp(QStringLiteral("data/") + folder + QStringLiteral("/quastel.db"));
}

} // namespace norvale::shell

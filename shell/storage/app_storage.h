#pragma once

#include "core/utils/app_data_dir.h"
#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace norvale::shell {

// What is read of the accounts file at most: in use it holds a few hundred bytes, and a larger one
// is no file of ours (it is set aside as damaged rather than parsed on the UI thread).
inline constexpr qint64 kMaxAccountsFileBytes = 64 * 1024;
// The longest phone label kept from the file, in code points ("138****5678" has 11).
inline constexpr qsizetype kMaxPhoneLabelCodePoints = 32;

// One account that has signed in on this computer.
struct AccountEntry {
    // The user id as the core returned it at sign-in.
    QString userId;
    // The phone number's display text stored by the SMS login ("138****5678").
    QString phoneMasked;

    bool operator==(const AccountEntry&) const = default;
};

// The content of accounts.json.
struct AccountsFile {
    // The signed-in account's user id; nothing when nobody is signed in.
    std::optional<QString> current;
    // In the order of their last sign-in, the most recent last.
    QList<AccountEntry> accounts;

    bool operator==(const AccountsFile&) const = default;
};

// accounts.json could not be decoded or has the wrong shape.
class AccountsFileCorrupt : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file-system step of writing the accounts file failed.
class StorageWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes the bytes of accounts.json. Throws AccountsFileCorrupt for invalid UTF-8, invalid JSON
// or a wrong shape; members it does not know are ignored.
AccountsFile parseAccountsFile(const QByteArray& bytes);
// The compact JSON text of the file: {"current":...,"accounts":[{"userId":...,"phoneMasked":...}]}.
QString encodeAccountsFile(const AccountsFile& file);

// Whether the whole text is a version-4 UUID (hex digits in either case).
bool isUuidV4(const QString& text);

// The phoneMasked of the first entry whose user id is the current one; `fallback` when nobody is
// signed in or no entry matches.
QString labelOfCurrentAccount(const AccountsFile& file, const QString& fallback);

// The base folder: the application data folder when there is one, else HOME when set and not
// empty, else "." (the working directory).
QString chooseBaseDir(const QString& appDataDir, const core::EnvReader& readEnv);

// The application's own place on disk beside the core: the accounts file and the rule for the
// database path. Every read goes to the disk afresh; nothing is cached.
class AppStorage {
public:
    explicit AppStorage(QString baseDir);
    // The base folder taken from the environment now.
    static AppStorage fromEnvironment(const core::EnvReader& readEnv = core::readProcessEnv);

    const QString& baseDir() const { return m_baseDir; }

    // <base>/Norvale/accounts.json. Creates nothing.
    QString accountsFilePath() const;

    // The accounts file's content. A missing file gives no account; a damaged one, one larger than
    // kMaxAccountsFileBytes, or anything but a regular file under the name (a link, a folder, a
    // named pipe, a device: never opened so as to wait on it) is logged, moved aside as
    // accounts.json.corrupt.<epoch ms> and read as empty; phone labels are cut to
    // kMaxPhoneLabelCodePoints. Never throws.
    AccountsFile loadAccounts() const;

    // Replaces the accounts file with `text` (UTF-8) through accounts.json.tmp, synced to the disk
    // before the rename. Fails with StorageWriteError; the old file stays unless the rename happened.
    QCoro::Task<void> writeAccountsFile(QString text) const;

    // Records a sign-in: one entry per user id, moved to the end, and makes it the current one.
    QCoro::Task<void> rememberAccount(QString phoneMasked, QString userId) const;

    // Nobody is signed in any more; the entries stay. Writes only when the file exists.
    QCoro::Task<void> clearCurrentAccount() const;
    // The current account was deleted: nobody is signed in, and its entry (user id and masked
    // phone) goes in the same write. Writes only when the file exists.
    QCoro::Task<void> forgetCurrentAccount() const;

    // <base>/Norvale/data/<folder>/quastel.db, where the folder is the current user id when it is
    // a version-4 UUID, else "_unauth". Creates nothing.
    QString resolveDatabasePath() const;

private:
    QString pathUnderApp(const QString& relative) const;
    QCoro::Task<void> leaveCurrentAccount(bool forgetEntry) const;

    QString m_baseDir;
};

// The one AppStorage, its base folder read from the environment on first use and kept.
inline const platform::Provider<std::shared_ptr<const AppStorage>> appStorageProvider{
    QStringLiteral("appStorageProvider"),
    [](platform::Ref) { return std::make_shared<const AppStorage>(AppStorage::fromEnvironment()); }};

} // namespace norvale::shell

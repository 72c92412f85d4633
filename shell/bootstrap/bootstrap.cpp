#include "shell/bootstrap/bootstrap.h"

#include "core/api/api_providers.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/direct_core_calls.h"
#include "core/usage/usage_events.h"
#include "core/utils/private_files.h"
#include "shell/storage/app_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <stdexcept>

namespace norvale::shell {

namespace {

const QString kTag = QStringLiteral("bootstrap");

// Whether a file can be made in `folder`: one made exclusively under a name of ours and removed.
bool canWriteIn(const QString& folder)
{
    QFile probe(folder + QStringLiteral("/.norvale-write-check-") +
                QString::number(QRandomGenerator::global()->generate64(), 16));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    probe.close();
    probe.remove();
    return true;
}

std::runtime_error unwritableFolder(const QString& folder)
{
    return std::runtime_error(
        QStringLiteral("Norvale 无法写入文件夹「%1」，会议和设置都无法保存。"
                       "请确认当前用户可以写入这个文件夹（它所在的磁盘也不是只读的）后重试。")
            .arg(QDir::toNativeSeparators(folder))
            .toStdString());
}

// Creates the database's folder with all missing parents, and makes Norvale's folders on the way
// owner-only; fails when that is refused, or when the folder (or the recordings' in it) cannot be
// written, naming the folder. A link (or a file) planted where one of our folders
// belongs, the logs', the signed-out folder and the recordings included, is refused with its path:
// nothing of ours goes through it.
void ensureParentFolder(const AppStorage& storage, const QString& databasePath)
{
    const QString folder = QFileInfo(databasePath).absolutePath();
    const QString relative = QDir(storage.baseDir() + QStringLiteral("/Norvale")).relativeFilePath(folder);
    for (const QString& own :
         {QStringLiteral("logs"), QStringLiteral("data/_unauth"), QStringLiteral("data/_unauth/recordings"),
          relative, relative + QStringLiteral("/recordings")}) {
        const QString misplaced = core::misplacedNorvaleFolder(storage.baseDir(), own);
        if (!misplaced.isEmpty()) {
            throw std::runtime_error(
                QStringLiteral("Norvale 的文件夹「%1」是一个链接（或文件），不是 Norvale 自己的文件夹。"
                               "为保护链接所指的内容，Norvale 不会使用它；请删除或移走它后重试。")
                    .arg(QDir::toNativeSeparators(misplaced))
                    .toStdString());
        }
    }
    if (!core::makeNorvaleFolder(storage.baseDir(), relative)) {
        // The nearest folder on the way that is there: one that cannot be written is why.
        QString existing = QFileInfo(folder).path();
        while (!QFileInfo(existing).isDir() && QFileInfo(existing).path() != existing) {
            existing = QFileInfo(existing).path();
        }
        if (QFileInfo(existing).isDir() && !canWriteIn(existing)) {
            throw unwritableFolder(existing);
        }
        throw std::runtime_error(
            QStringLiteral("无法创建数据库目录: %1").arg(QDir::toNativeSeparators(folder)).toStdString());
    }
    // There, but perhaps read-only: the core would open the database and fail at its first write.
    for (const QString& own : {folder, folder + QStringLiteral("/recordings")}) {
        if (QFileInfo(own).isDir() && !canWriteIn(own)) {
            throw unwritableFolder(own);
        }
    }
}

} // namespace

QString gatewayUrlFrom(const std::optional<QString>& variable)
{
    if (!variable) {
        return QString::fromLatin1(kDefaultGatewayUrl);
    }
    const QString& value = *variable;
    if (value.isEmpty() ||
        !(value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://")))) {
        // The message reaches the failure screen and the log: the value's credentials stay hidden.
        throw std::invalid_argument((QStringLiteral("QS_GATEWAY_URL 非法: \"") + maskUrlUserInfo(value) +
                                     QStringLiteral("\"（须 http(s):// 开头且非空）"))
                                        .toStdString());
    }
    return value;
}

QString resolveGatewayUrl(const core::EnvReader& readEnv)
{
    return gatewayUrlFrom(readEnv(QString::fromLatin1(kGatewayUrlVariable)));
}

QString maskUrlUserInfo(const QString& url)
{
    // A password may hold an unencoded '/', '?' or '#', so the authority's end cannot be trusted:
    // everything up to the last '@' may be credentials.
    const qsizetype slashes = url.indexOf(QLatin1String("//"));
    const qsizetype start = slashes < 0 ? 0 : slashes + 2;
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'));
    if (at < start) {
        return url;
    }
    return url.left(start) + QStringLiteral("***") + url.mid(at);
}

QCoro::Task<void> runBootstrap(platform::Ref ref)
{
    QString databasePath;
    QString gateway;
    try {
        const std::shared_ptr<const AppStorage> storage = ref.read(appStorageProvider);
        const AccountsFile accounts = storage->loadAccounts();
        databasePath = storage->resolveDatabasePath();
        core::logInfo(kTag, QStringLiteral("dbPath 决策 dbPath=%1 current=%2 accounts_n=%3")
                                .arg(databasePath, accounts.current.value_or(QStringLiteral("(null)")))
                                .arg(accounts.accounts.size()));
        ensureParentFolder(*storage, databasePath);
        gateway = resolveGatewayUrl();
    } catch (...) {
        // Nothing else tells the log why the failure screen is shown; the gateway rule's message
        // carries the address masked.
        const std::exception_ptr error = std::current_exception();
        core::logError(kTag, QStringLiteral("启动准备失败"), core::describeError(error));
        std::rethrow_exception(error);
    }
    const QString gatewayForLog = maskUrlUserInfo(gateway);

    std::optional<core::QuastelApi> api;
    try {
        QCoro::Task<core::QuastelApi> init = core::directCoreCalls().init(gateway, databasePath);
        api = co_await std::move(init);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ref.isAlive()) {
            core::logError(
                kTag,
                QStringLiteral("QuastelApi.init 失败 dbPath=%1 gateway=%2").arg(databasePath, gatewayForLog),
                core::describeError(error));
            core::logError(kTag, QStringLiteral("stack: (C++ exceptions carry no stack trace)"));
        }
        std::rethrow_exception(error);
    }
    if (!ref.isAlive()) {
        // A retry replaced this run while the core was answering: its object is not used.
        co_return;
    }
    ref.container().notifier(core::apiHolderProvider).set(*api);
    core::logInfo(kTag, QStringLiteral("QuastelApi.init 成功，holder 已设 gateway=%1").arg(gatewayForLog));
    core::setCoreApiHandle(*api);
    co_await core::startUsageEvents(*api, QString::fromLatin1(core::kAppVersion));
}

} // namespace norvale::shell

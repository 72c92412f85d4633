#include "shell/bootstrap/bootstrap.h"

#include "core/api/api_providers.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/direct_core_calls.h"
#include "core/usage/usage_events.h"
#include "shell/storage/app_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace norvale::shell {

namespace {

const QString kTag = QStringLiteral("bootstrap");

// Creates the database's folder with all missing parents; fails when that is refused.
void ensureParentFolder(const QString& databasePath)
{
    const QString folder = QFileInfo(databasePath).absolutePath();
    if (QFileInfo(folder).isDir()) {
        return;
    }
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(QStringLiteral("无法创建数据库目录: %1").arg(folder).toStdString());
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
        throw std::invalid_argument((QStringLiteral("QS_GATEWAY_URL 非法: \"") + value +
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
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype authorityEnd = url.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(stop, authorityStart);
        if (at >= 0 && at < authorityEnd) {
            authorityEnd = at;
        }
    }
    const qsizetype userInfoEnd = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (userInfoEnd < authorityStart) {
        return url;
    }
    return url.left(authorityStart) + QStringLiteral("***") + url.mid(userInfoEnd);
}

QCoro::Task<void> runBootstrap(platform::Ref ref)
{
    const std::shared_ptr<const AppStorage> storage = ref.read(appStorageProvider);
    const AccountsFile accounts = storage->loadAccounts();
    const QString databasePath = storage->resolveDatabasePath();
    core::logInfo(kTag, QStringLiteral("dbPath 决策 dbPath=%1 current=%2 accounts_n=%3")
                            .arg(databasePath, accounts.current.value_or(QStringLiteral("(null)")))
                            .arg(accounts.accounts.size()));
    ensureParentFolder(databasePath);
    const QString gateway = resolveGatewayUrl();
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

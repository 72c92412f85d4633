/*
 * Runs the two sign-in calls against the core's port. Each public method gives guardApi a lambda
 * holding copies of what the call needs, and the lambda starts a free coroutine that takes its
 * arguments by value. A call under way therefore depends neither on the AuthService nor on the
 * caller's strings. A failed port call leaves the steps as an exception for guardApi to turn into
 * an Err.
 */
#include "shell/auth/auth_service.h"

#include "core/errors/guard_api.h"
#include "core/log/logger.h"
#include "core/utils/format.h"

#include <limits>

namespace norvale::shell {

namespace {

const QString kTag = QStringLiteral("auth");

QCoro::Task<qint64> sendSmsSteps(std::shared_ptr<core::ApiPort> port, QString phone)
{
    QCoro::Task<core::SmsResult> sending = port->sendSms(phone);
    const core::SmsResult result = co_await std::move(sending);
    core::logInfo(kTag, QStringLiteral("sms sent expiresIn=%1s").arg(result.expiresIn));
    // Caps the unsigned validity before the cast: 300 stays 300, while the largest quint64 becomes
    // 9223372036854775807 instead of -1.
    constexpr quint64 largest = static_cast<quint64>(std::numeric_limits<qint64>::max());
    co_return static_cast<qint64>(std::min(result.expiresIn, largest));
}

QCoro::Task<core::AuthSession> loginSteps(std::shared_ptr<core::ApiPort> port,
                                          std::shared_ptr<const AppStorage> storage, QString phone,
                                          QString code, QString deviceId)
{
    QCoro::Task<core::AuthSession> signingIn = port->login(phone, code, deviceId, kLoginPlatform);
    core::AuthSession session = co_await std::move(signingIn);
    // The core has already signed the user in here. An exception that got out would reach the
    // caller as an Err for a sign-in that succeeded, so both handlers only log.
    try {
        // The number is masked before it is handed to storage.
        QCoro::Task<void> remembering = storage->rememberAccount(core::maskMiddle(phone), session.userId);
        co_await std::move(remembering);
    } catch (const std::exception& error) {
        core::logWarn(kTag, QStringLiteral("accounts.json 写入失败，本次登录不持久（下次重启需重登）"),
                      QString::fromUtf8(error.what()));
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("accounts.json 写入失败，本次登录不持久（下次重启需重登）"),
                      QStringLiteral("unknown failure"));
    }
    core::logInfo(kTag, QStringLiteral("login ok userId=%1").arg(session.userId));
    co_return session;
}

} // namespace

QCoro::Task<core::Result<qint64>> AuthService::sendSms(QString phone) const
{
    return core::guardApi(kTag, QStringLiteral("sendSms"),
                          [port = m_port, phone] { return sendSmsSteps(port, phone); });
}

QCoro::Task<core::Result<core::AuthSession>> AuthService::login(QString phone, QString code,
                                                                QString deviceId) const
{
    return core::guardApi(kTag, QStringLiteral("login"),
                          [port = m_port, storage = m_storage, phone, code, deviceId] {
                              return loginSteps(port, storage, phone, code, deviceId);
                          });
}

} // namespace norvale::shell

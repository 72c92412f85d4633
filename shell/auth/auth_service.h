#pragma once

// Asks the core to send a sign-in code and to sign in, and records a sign-in in the accounts file.
//
//     auto& auth = *providers().read(authServiceProvider);
//     Result<qint64> sent = co_await auth.sendSms(phone);              // the code's validity, seconds
//     Result<AuthSession> session = co_await auth.login(phone, code, deviceId);
//
// Both are guarded calls under the tag auth ("sendSms", "login"): failures come back as Err,
// already logged. Neither the code nor the phone number reaches a log line.

#include "core/api/api_providers.h"
#include "core/errors/result.h"
#include "core/records/account_records.h"
#include "shell/storage/app_storage.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace norvale::shell {

// The platform name the core is told at every sign-in.
inline const QString kLoginPlatform = QStringLiteral("windows");

class AuthService {
public:
    AuthService(std::shared_ptr<core::ApiPort> port, std::shared_ptr<const AppStorage> storage)
        : m_port(std::move(port)), m_storage(std::move(storage))
    {
    }

    // Sends a code to `phone` as typed; Ok with how long it stays valid (at most the largest qint64).
    QCoro::Task<core::Result<qint64>> sendSms(QString phone) const;
    // Signs in and records the account (masked phone, user id) as the current one; a failure to
    // record it is logged and does not fail the sign-in.
    QCoro::Task<core::Result<core::AuthSession>> login(QString phone, QString code, QString deviceId) const;

private:
    std::shared_ptr<core::ApiPort> m_port;
    std::shared_ptr<const AppStorage> m_storage;
};

inline const platform::Provider<std::shared_ptr<AuthService>> authServiceProvider{
    QStringLiteral("authServiceProvider"), [](platform::Ref ref) {
        return std::make_shared<AuthService>(ref.watch(core::apiPortProvider), ref.watch(appStorageProvider));
    }};

} // namespace norvale::shell

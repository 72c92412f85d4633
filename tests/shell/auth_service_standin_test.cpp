// Signing in through the real stand-in core: a wrong code fails with its message, the right one
// signs in, and neither the app's log nor the core's call log holds the code or the whole number.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "shell/auth/auth_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;

TEST(AuthServiceStandIn, ASignInLeavesNoCodeOrNumberInEitherLog)
{
    QTemporaryDir base;
    test::StandInCore standIn;
    platform::ScopedProviders providers;
    QStringList logs;
    core::resetLogger(core::defaultLogFileOps(), [&logs](const core::ConsoleRecord& record) {
        logs << record.tag + QStringLiteral(": ") + record.message + QStringLiteral(" | ") +
                    record.error.value_or(QString());
    });
    providers->notifier(core::apiHolderProvider).set(standIn.open());
    const AuthService auth(providers->read(core::apiPortProvider),
                           std::make_shared<const AppStorage>(base.path()));
    const QString phone = QStringLiteral("13812345678");

    const core::Result<qint64> sent = test::awaitTask(auth.sendSms(phone));
    ASSERT_TRUE(sent.isOk());
    EXPECT_EQ(sent.value(), 300);
    const core::Result<core::AuthSession> wrong =
        test::awaitTask(auth.login(phone, QStringLiteral("654321"), QStringLiteral("device-1")));
    ASSERT_TRUE(wrong.isErr());
    EXPECT_EQ(wrong.error().code(), core::QsErrorCode::codeInvalid);
    const core::Result<core::AuthSession> right =
        test::awaitTask(auth.login(phone, QStringLiteral("123456"), QStringLiteral("device-1")));
    ASSERT_TRUE(right.isOk());
    EXPECT_EQ(AppStorage(base.path()).loadAccounts().accounts.value(0).phoneMasked,
              QStringLiteral("138****5678"));

    const QString appLog = logs.join(QLatin1Char('\n'));
    const QString coreLog = QString::fromStdString(test::standInCommand("log"));
    core::resetLogger();
    EXPECT_TRUE(appLog.contains(QStringLiteral("login failed: CODE_INVALID"))) << appLog.toStdString();
    for (const QString& secret : {QStringLiteral("654321"), QStringLiteral("123456"), phone}) {
        EXPECT_FALSE(appLog.contains(secret)) << secret.toStdString() << "\n" << appLog.toStdString();
        EXPECT_FALSE(coreLog.contains(secret)) << secret.toStdString() << "\n" << coreLog.toStdString();
    }
    EXPECT_TRUE(coreLog.contains(QStringLiteral("login phone=138****5678 platform=windows")))
        << coreLog.toStdString();
}

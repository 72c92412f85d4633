/*
 * Reads the stored session and two configuration values at start-up and publishes them as the
 * flags that routing waits for. runAuthInit() awaits one step after another and sets each flag as
 * soon as its value is known; the two read functions share configReads(), which turns a
 * configuration value into a yes or no.
 */
#include "shell/session/auth_flags.h"

#include "core/api/api_providers.h"
#include "core/log/logger.h"
#include "shell/bootstrap/bootstrap.h"

namespace norvale::shell {

namespace {

const QString kTag = QStringLiteral("authInit");

// A failed read, a missing key and a different text all give false. The match is exact: with
// "true" expected, "True" gives false. The shared pointer is held by value, which keeps the
// service alive across the wait.
QCoro::Task<bool> configReads(std::shared_ptr<core::ConfigService> config, QString key, QString expected)
{
    QCoro::Task<core::Result<std::optional<QString>>> reading = config->get(key);
    const core::Result<std::optional<QString>> value = co_await std::move(reading);
    co_return value.isOk() && value.value() == expected;
}

} // namespace

QCoro::Task<bool> readOnboarded(std::shared_ptr<core::ConfigService> config)
{
    QCoro::Task<bool> reading =
        configReads(std::move(config), QStringLiteral("onboarded"), QStringLiteral("true"));
    co_return co_await std::move(reading);
}

QCoro::Task<bool> readConsentAccepted(std::shared_ptr<core::ConfigService> config)
{
    QCoro::Task<bool> reading =
        configReads(std::move(config), QStringLiteral("consent_version"), kConsentVersion);
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<core::AuthSession>> runAuthInit(platform::Ref ref)
{
    QCoro::Task<void> booting = ref.future(bootstrapProvider);
    co_await std::move(booting);
    core::logInfo(kTag, QStringLiteral("bootstrap future 已完成，调 loadPersistedAuth"));

    const std::shared_ptr<core::ApiPort> port = ref.read(core::apiPortProvider);
    QCoro::Task<std::optional<core::AuthSession>> loading = port->loadPersistedAuth();
    std::optional<core::AuthSession> session = co_await std::move(loading);
    // The provider may have been disposed of during the wait. The session is still returned, but a
    // run that is no longer alive must not touch the flags; the same check follows each later
    // read.
    if (!ref.isAlive()) {
        co_return session;
    }
    core::logInfo(kTag, QStringLiteral("loadPersistedAuth 返回 auth=%1")
                            .arg(session ? QLatin1String("true") : QLatin1String("false")));
    // On a first run the other two flags are still unknown here, so decideRedirect() holds its
    // decision until the consent flag is set as well.
    ref.container().notifier(authedProvider).set(session.has_value());

    const std::shared_ptr<core::ConfigService> config = ref.read(core::configServiceProvider);
    QCoro::Task<bool> readingOnboarded = readOnboarded(config);
    const bool onboarded = co_await std::move(readingOnboarded);
    if (!ref.isAlive()) {
        co_return session;
    }
    ref.container().notifier(onboardedProvider).set(onboarded);

    QCoro::Task<bool> readingConsent = readConsentAccepted(config);
    const bool consent = co_await std::move(readingConsent);
    if (!ref.isAlive()) {
        co_return session;
    }
    ref.container().notifier(consentAcceptedProvider).set(consent);
    core::logInfo(kTag, QStringLiteral("onboarded 已读，authInit 完成"));
    co_return session;
}

} // namespace norvale::shell

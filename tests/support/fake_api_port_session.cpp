// The fake port's session operations: sign-in and account, configuration, settings and proxy,
// sensitive-data consent.
#include "support/fake_api_port.h"

namespace norvale::test {

// Sign-in and account

QCoro::Task<core::AuthSession> FakeApiPort::login(const QString& phone, const QString& code,
                                                  const QString& deviceId, const QString& platform)
{
    // All four arguments are strings, so only their order tells them apart: a test finds the phone
    // at index 0 of the recorded tuple, the code at 1, the device id at 2 and the platform at 3.
    return invoke<core::AuthSession>(core::core_functions::login, phone, code, deviceId, platform);
}

QCoro::Task<core::SmsResult> FakeApiPort::sendSms(const QString& phone)
{
    return invoke<core::SmsResult>(core::core_functions::sendSms, phone);
}

QCoro::Task<core::UpdateInfo> FakeApiPort::checkUpdate()
{
    return invoke<core::UpdateInfo>(core::core_functions::checkUpdate);
}

QCoro::Task<void> FakeApiPort::clearAuth()
{
    // Clearing touches no other script: loadPersistedAuth keeps its reply, and authStateStream
    // emits nothing until the test adds a state.
    return invoke<void>(core::core_functions::clearAuth);
}

QCoro::Task<std::optional<core::AuthSession>> FakeApiPort::loadPersistedAuth()
{
    // Unscripted on a port that is not strict, this gives an empty optional, so no stored session.
    return invoke<std::optional<core::AuthSession>>(core::core_functions::loadPersistedAuth);
}

platform::Stream<core::AuthState> FakeApiPort::authStateStream()
{
    // No current state is sent on opening; a listener sees just what the test adds.
    return openStream<core::AuthState>(core::core_functions::authStateStream);
}

// Configuration, settings and proxy

QCoro::Task<bool> FakeApiPort::cloudFeaturesEnabled()
{
    return invoke<bool>(core::core_functions::cloudFeaturesEnabled);
}

QCoro::Task<std::optional<QString>> FakeApiPort::configGet(const QString& key)
{
    // A standing reply is the same for every key. To answer by key, script a handler, which gets
    // the key as its argument; a value passed to configSet is not seen here.
    return invoke<std::optional<QString>>(core::core_functions::configGet, key);
}

QCoro::Task<void> FakeApiPort::configSet(const QString& key, const QString& value)
{
    return invoke<void>(core::core_functions::configSet, key, value);
}

QCoro::Task<std::optional<QStringList>> FakeApiPort::getWorkBackground()
{
    return invoke<std::optional<QStringList>>(core::core_functions::getWorkBackground);
}

QCoro::Task<void> FakeApiPort::setWorkBackground(const QStringList& terms)
{
    return invoke<void>(core::core_functions::setWorkBackground, terms);
}

QCoro::Task<bool> FakeApiPort::statsEnabled()
{
    return invoke<bool>(core::core_functions::statsEnabled);
}

QCoro::Task<core::ProxyConfig> FakeApiPort::proxyConfigGet()
{
    return invoke<core::ProxyConfig>(core::core_functions::proxyConfigGet);
}

QCoro::Task<void> FakeApiPort::proxySave(const core::ProxyConfig& config)
{
    return invoke<void>(core::core_functions::proxySave, config);
}

QCoro::Task<core::ProbeResult> FakeApiPort::proxyProbe(core::ProxyMode mode, const QString& host,
                                                       quint16 port)
{
    // No proxy is contacted. With hold() the probe stays waiting until the test releases it, so
    // the state in between can be checked.
    return invoke<core::ProbeResult>(core::core_functions::proxyProbe, mode, host, port);
}

// Sensitive-data consent

QCoro::Task<std::optional<QString>> FakeApiPort::sensitiveConsentVersion()
{
    return invoke<std::optional<QString>>(core::core_functions::sensitiveConsentVersion);
}

QCoro::Task<void> FakeApiPort::grantSensitiveConsent(const QString& version)
{
    // The version is only recorded; sensitiveConsentVersion goes on giving its scripted answer.
    return invoke<void>(core::core_functions::grantSensitiveConsent, version);
}

} // namespace norvale::test

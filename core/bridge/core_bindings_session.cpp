/*
 * Carries sign-in, settings, proxy and consent requests from the app to the native core. The
 * methods keep no copy of a session, setting or consent: a getter asks the core on each call, and
 * a setter returns a task without a value, so a caller that wants the stored state calls the
 * getter again. Sign-in changes can also be followed through authStateStream, the one method here
 * that opens a stream instead of awaiting a single reply.
 */
#include "core/bridge/core_bindings.h"

// The bindings of the sign-in, configuration, proxy and consent functions: the handle first, then the
// arguments in wire order.

namespace norvale::core {

// ---- Sign-in and account ----

QCoro::Task<AuthSession> CoreBindings::login(const QuastelApi& api, const QString& phone, const QString& code,
                                             const QString& deviceId, const QString& platform)
{
    // All four arguments are strings, so a wrong order compiles: phone, code, deviceId, platform
    // is what id 1 expects.
    return call<AuthSession>(core_functions::login, api, phone, code, deviceId, platform);
}

QCoro::Task<SmsResult> CoreBindings::sendSms(const QuastelApi& api, const QString& phone)
{
    return call<SmsResult>(core_functions::sendSms, api, phone);
}

QCoro::Task<UpdateInfo> CoreBindings::checkUpdate(const QuastelApi& api)
{
    return call<UpdateInfo>(core_functions::checkUpdate, api);
}

QCoro::Task<void> CoreBindings::clearAuth(const QuastelApi& api)
{
    return call<void>(core_functions::clearAuth, api);
}

QCoro::Task<std::optional<AuthSession>> CoreBindings::loadPersistedAuth(const QuastelApi& api)
{
    // An empty optional is an ordinary result, not a failure, so callers must test it before using
    // the session.
    return call<std::optional<AuthSession>>(core_functions::loadPersistedAuth, api);
}

platform::Stream<AuthState> CoreBindings::authStateStream(const QuastelApi& api)
{
    return openStream<AuthState>(core_functions::authStateStream, api, kEventSink);
}

// ---- Configuration, settings and proxy ----

QCoro::Task<bool> CoreBindings::cloudFeaturesEnabled(const QuastelApi& api)
{
    return call<bool>(core_functions::cloudFeaturesEnabled, api);
}

QCoro::Task<std::optional<QString>> CoreBindings::configGet(const QuastelApi& api, const QString& key)
{
    // An empty optional and an empty string are different results; callers should not merge them
    // unless they mean to.
    return call<std::optional<QString>>(core_functions::configGet, api, key);
}

QCoro::Task<void> CoreBindings::configSet(const QuastelApi& api, const QString& key, const QString& value)
{
    return call<void>(core_functions::configSet, api, key, value);
}

QCoro::Task<std::optional<QStringList>> CoreBindings::getWorkBackground(const QuastelApi& api)
{
    return call<std::optional<QStringList>>(core_functions::getWorkBackground, api);
}

QCoro::Task<void> CoreBindings::setWorkBackground(const QuastelApi& api, const QStringList& terms)
{
    // Takes a plain list where getWorkBackground returns an optional one: an empty list can be
    // sent, "no list" cannot.
    return call<void>(core_functions::setWorkBackground, api, terms);
}

QCoro::Task<bool> CoreBindings::statsEnabled(const QuastelApi& api)
{
    return call<bool>(core_functions::statsEnabled, api);
}

QCoro::Task<ProxyConfig> CoreBindings::proxyConfigGet(const QuastelApi& api)
{
    return call<ProxyConfig>(core_functions::proxyConfigGet, api);
}

QCoro::Task<void> CoreBindings::proxySave(const QuastelApi& api, const ProxyConfig& config)
{
    return call<void>(core_functions::proxySave, api, config);
}

QCoro::Task<ProbeResult> CoreBindings::proxyProbe(const QuastelApi& api, ProxyMode mode, const QString& host,
                                                  quint16 port)
{
    // Mode, host and port travel as separate arguments rather than as a ProxyConfig, so values can
    // be tried without going through proxySave. The port's type limits it to 0 to 65535, and 0 is
    // not rejected here.
    return call<ProbeResult>(core_functions::proxyProbe, api, mode, host, port);
}

// ---- Sensitive-data consent ----

QCoro::Task<std::optional<QString>> CoreBindings::sensitiveConsentVersion(const QuastelApi& api)
{
    return call<std::optional<QString>>(core_functions::sensitiveConsentVersion, api);
}

QCoro::Task<void> CoreBindings::grantSensitiveConsent(const QuastelApi& api, const QString& version)
{
    // The version is the caller's to supply; nothing here compares it with what
    // sensitiveConsentVersion returns.
    return call<void>(core_functions::grantSensitiveConsent, api, version);
}

} // namespace norvale::core

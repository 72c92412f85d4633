// Configuration, common terms, switches, proxy, the sensitive-data consent and the usage events of the
// stand-in core.
#include "qs_core_client.h"
#include "support/harness.h"

#include <QFile>

using namespace norvale::test;
using norvale::core::ProbeFailReason;
using norvale::core::ProbeResult;
using norvale::core::ProxyConfig;
using norvale::core::ProxyMode;

namespace {

// The helpers name the core function once, so a test body reads as keys and values. They hold no
// state of their own: whose settings a get or set touches depends on whether signIn() or signOut()
// ran last.
class SettingsTest : public StandInFixture {
protected:
    // None means that no value applies to the key, which is a different answer from an empty
    // string.
    std::optional<QString> get(const QString& key)
    {
        return call<std::optional<QString>>(CoreFunctionId::configGet, key);
    }
    void set(const QString& key, const QString& value) { call(CoreFunctionId::configSet, key, value); }
    // Ends the session and nothing more: what the user has saved stays stored and comes back when
    // they sign in again.
    void signOut() { call(CoreFunctionId::clearAuth); }
};

} // namespace

TEST_F(SettingsTest, EachUserKeepsOwnSettingsOverWhatTheInstallationKeeps)
{
    EXPECT_EQ(get(QStringLiteral("close_behavior")), std::nullopt) << "a key never written reads as none";
    // Before anyone signs in: the policy consent and the device id (device-level), and a setting.
    set(QStringLiteral("consent_version"), QStringLiteral("1.9"));
    set(QStringLiteral("device_id"), QStringLiteral("d-1"));
    set(QStringLiteral("close_behavior"), QStringLiteral("tray"));

    // Kept so that the later sign-in with another number can be shown to be a different user.
    const QString userA = signIn().userId;
    EXPECT_EQ(get(QStringLiteral("consent_version")), QStringLiteral("1.9"));
    EXPECT_EQ(get(QStringLiteral("close_behavior")), QStringLiteral("tray"))
        << "the installation's value shows";
    set(QStringLiteral("close_behavior"), QStringLiteral("exit"));
    set(QStringLiteral("onboarded"), QStringLiteral("true"));
    set(QStringLiteral("noteStyle"), QStringLiteral("detailed"));
    // Both the key and its value carry a quote, and the key a whole SQL statement. Text pasted
    // into a query would break here, so the read has to give back exactly what was written.
    const QString odd = QStringLiteral("x'); DROP TABLE config;--");
    set(odd, QStringLiteral("v'1"));
    EXPECT_EQ(get(odd), QStringLiteral("v'1"));

    // Signed out: the installation's values, onboarding still done.
    signOut();
    // The user's "exit" covered the installation's "tray" and did not replace it, so signing out
    // uncovers the old value.
    EXPECT_EQ(get(QStringLiteral("close_behavior")), QStringLiteral("tray"));
    // This key was written during the session, as noteStyle was, yet it outlives it. Onboarding
    // therefore counts for the installation too, while noteStyle goes back to none.
    EXPECT_EQ(get(QStringLiteral("onboarded")), QStringLiteral("true"));
    EXPECT_EQ(get(QStringLiteral("noteStyle")), std::nullopt);
    EXPECT_EQ(get(QStringLiteral("device_id")), QStringLiteral("d-1"));

    // Another user starts from the installation's values; the first finds their own again.
    letTimePass(61'000);
    // The second user must see neither "exit" nor "detailed", which the first user saved. Seeing
    // either would mean that settings are looked up without regard to who is signed in.
    EXPECT_NE(signIn(QStringLiteral("13900001111")).userId, userA);
    EXPECT_EQ(get(QStringLiteral("close_behavior")), QStringLiteral("tray"));
    EXPECT_EQ(get(QStringLiteral("noteStyle")), std::nullopt);
    signOut();
    letTimePass(61'000);
    signIn();
    EXPECT_EQ(get(QStringLiteral("close_behavior")), QStringLiteral("exit"));
    EXPECT_EQ(get(QStringLiteral("noteStyle")), QStringLiteral("detailed"));

    // An empty key is refused with an error instead of reading as none, unlike a key that was
    // never written.
    EXPECT_EQ(callError(CoreFunctionId::configGet, QString()).code, "BAD_REQUEST");
    // The odd value doubles as a marker here, since its text is unlikely to turn up in a log by
    // chance.
    const std::string log = host.control("log");
    EXPECT_EQ(log.find("v'1"), std::string::npos) << "a configuration value reached the call log";
}

TEST_F(SettingsTest, CommonTermsSwitchesAndSensitiveConsent)
{
    using Terms = std::optional<QList<QString>>;
    // None is the answer before the first save. The test ends this part on an empty list, so the
    // two states have to stay apart in storage.
    EXPECT_EQ(call<Terms>(CoreFunctionId::getWorkBackground), std::nullopt);
    call(CoreFunctionId::setWorkBackground, QList<QString>{QStringLiteral("OKR"), QStringLiteral("飞书")});
    EXPECT_EQ(call<Terms>(CoreFunctionId::getWorkBackground),
              (QList<QString>{QStringLiteral("OKR"), QStringLiteral("飞书")}));
    call(CoreFunctionId::setWorkBackground, QList<QString>{});
    EXPECT_EQ(call<Terms>(CoreFunctionId::getWorkBackground), QList<QString>{}) << "saved empty is not none";

    EXPECT_TRUE(call<bool>(CoreFunctionId::cloudFeaturesEnabled));
    EXPECT_TRUE(call<bool>(CoreFunctionId::statsEnabled));
    // Only the cloud switch is turned off. The statistics switch is read again below to show that
    // the two are independent.
    ASSERT_EQ(host.control("switch cloud=0"), "ok");
    EXPECT_FALSE(call<bool>(CoreFunctionId::cloudFeaturesEnabled));
    EXPECT_TRUE(call<bool>(CoreFunctionId::statsEnabled));

    // The sensitive consent belongs to the user who gave it.
    signIn();
    using Version = std::optional<QString>;
    // The user has just signed in for the first time in this test, so there is no consent yet.
    EXPECT_EQ(call<Version>(CoreFunctionId::sensitiveConsentVersion), std::nullopt);
    call(CoreFunctionId::grantSensitiveConsent, QStringLiteral("1.9"));
    EXPECT_EQ(call<Version>(CoreFunctionId::sensitiveConsentVersion), QStringLiteral("1.9"));
    call(CoreFunctionId::clearAuth);
    // Signed out there is no user to ask about, and the consent must not show through as an
    // installation's value would.
    EXPECT_EQ(call<Version>(CoreFunctionId::sensitiveConsentVersion), std::nullopt);
    // The core starts again on the stored database, so the 1.9 read after the next sign-in has to
    // come from what was saved, not from memory.
    restart(signedOutDatabase());
    letTimePass(61'000);
    signIn();
    EXPECT_EQ(call<Version>(CoreFunctionId::sensitiveConsentVersion), QStringLiteral("1.9"));
}

TEST_F(SettingsTest, ProxyIsCheckedSavedAndProbedWithoutTraffic)
{
    // With nothing saved the answer is a complete "off" configuration, not none, so a caller needs
    // no separate case for it.
    EXPECT_EQ(call<ProxyConfig>(CoreFunctionId::proxyConfigGet), (ProxyConfig{ProxyMode::off, QString(), 0}));
    const ProxyConfig http{ProxyMode::http, QStringLiteral("127.0.0.1"), 8888};
    call(CoreFunctionId::proxySave, http);
    EXPECT_EQ(call<ProxyConfig>(CoreFunctionId::proxyConfigGet), http);
    // The proxy was saved before anyone signed in and has to read the same afterwards, unlike a
    // setting that a user can cover with their own.
    signIn();
    EXPECT_EQ(call<ProxyConfig>(CoreFunctionId::proxyConfigGet), http)
        << "the proxy belongs to the installation";

    // Each entry has one fault: an empty host, a scheme before the host, a space, a path after it,
    // a leading hyphen, and port 0. Keep it to one fault an entry, or a rule could stop working
    // while another still rejects the entry.
    const std::vector<ProxyConfig> rejected = {
        {ProxyMode::http, QString(), 8080},
        {ProxyMode::http, QStringLiteral("http://proxy.corp"), 8080},
        {ProxyMode::socks5, QStringLiteral("proxy corp"), 1080},
        {ProxyMode::socks5, QStringLiteral("proxy.corp/x"), 1080},
        {ProxyMode::socks5, QStringLiteral("-proxy.corp"), 1080},
        {ProxyMode::http, QStringLiteral("proxy.corp"), 0},
    };
    for (const ProxyConfig& config : rejected) {
        const CoreError error = callError(CoreFunctionId::proxySave, config);
        EXPECT_EQ(error.code, "PROXY_CONFIG_INVALID") << config.host.toStdString();
        EXPECT_FALSE(error.message.empty());
    }
    // The valid proxy saved earlier is still there after six refusals, so checking comes before
    // writing.
    EXPECT_EQ(call<ProxyConfig>(CoreFunctionId::proxyConfigGet), http) << "a rejected save changed the proxy";
    // A bracketed IPv6 address is a valid host. The "off" entry after it has an empty host and
    // port 0, both refused above, so those rules bind only when a proxy is in use.
    call(CoreFunctionId::proxySave, ProxyConfig{ProxyMode::socks5, QStringLiteral("[::1]"), 1080});
    call(CoreFunctionId::proxySave, ProxyConfig{ProxyMode::off, QString(), 0});

    // The probe is given its proxy as arguments. The saved one is "off" by now, so a good result
    // cannot come from the stored configuration.
    const auto ok = call<ProbeResult>(CoreFunctionId::proxyProbe, ProxyMode::http,
                                      QStringLiteral("proxy.corp"), quint16(8080));
    EXPECT_TRUE(ok.ok);
    ASSERT_TRUE(ok.latencyMs.has_value());
    EXPECT_EQ(ok.reason, std::nullopt);
    struct Case {
        const char* outcome;
        ProbeFailReason reason;
        std::optional<quint16> code;
    };
    // Only a refusal has a code, and it is the number after the colon: "refused:5" has to come
    // back as proxyRefused with 5. The other three leave the code empty.
    for (const Case& c : {Case{"unreachable", ProbeFailReason::proxyUnreachable, std::nullopt},
                          Case{"refused:5", ProbeFailReason::proxyRefused, quint16(5)},
                          Case{"tls", ProbeFailReason::tlsFailed, std::nullopt},
                          Case{"gateway", ProbeFailReason::gatewayUnreachable, std::nullopt}}) {
        // Declared inside the loop so that each outcome holds for one turn only.
        ScopedEnv outcome("QS_CORE_PROXY_PROBE", c.outcome);
        const auto result = call<ProbeResult>(CoreFunctionId::proxyProbe, ProxyMode::socks5,
                                              QStringLiteral("proxy.corp"), quint16(1080));
        // The whole result is compared, so a failed probe must also leave the latency empty.
        EXPECT_EQ(result, (ProbeResult{false, std::nullopt, c.reason, c.code})) << c.outcome;
    }
    // Bad input is an error of the call itself, with the same code as a refused save, and not a
    // ProbeResult with ok set to false.
    EXPECT_EQ(callError(CoreFunctionId::proxyProbe, ProxyMode::http, QString(), quint16(8080)).code,
              "PROXY_CONFIG_INVALID");
}

TEST_F(SettingsTest, UsageEventsReachTheDiskASecondAfterTheStartUpFlushAndAtOnceWithTheFinalOne)
{
    // Searches the raw bytes of the database file without asking the core, so it sees only what
    // has been written out. A file that cannot be opened counts as "not there yet", which lets
    // runUntil go on trying.
    const auto onDisk = [&](const char* name) {
        QFile file(QString::fromStdString(signedOutDatabase()));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(name);
    };
    const auto track = [&](const QString& name) {
        call(CoreFunctionId::telemetryTrack, name, std::int32_t(0), std::int32_t(1)); // no properties
    };
    call(CoreFunctionId::telemetryInit, QStringLiteral("1.6.3"));

    // The start-up flush answers at once and leaves the write to a moment later, with no other call.
    track(QStringLiteral("started_marker"));
    call(CoreFunctionId::telemetryFlush, false);
    // The condition only reads the file and makes no core call, so the write has to happen by
    // itself.
    EXPECT_TRUE(runUntil([&] { return onDisk("started_marker"); }));

    // The final flush (before the process ends) writes before it answers.
    track(QStringLiteral("final_marker"));
    call(CoreFunctionId::telemetryFlush, true);
    // Checked once, without runUntil: the event must be on disk when the call returns. It has a
    // name of its own because the first marker is already in the file.
    EXPECT_TRUE(onDisk("final_marker"));
}

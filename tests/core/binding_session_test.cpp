// The wire layouts of sign-in, configuration, proxy and consent, through the port over the fake
// core: bytes after the handle, the decoded reply, and the error record.
#include "binding_test_support.h"

using namespace norvale::core;
using namespace norvale::test;

// expectCalls issues the call of each row twice: the first is answered with the row's reply, the
// second with a BAD_REQUEST record that must come back as an ApiError. The rows leave out the
// handle because expectCalls puts its eight pointer bytes in front of the args itself.
TEST_F(GoldenBindingTest, SignInAndAccount)
{
    // A reply starts with the action byte, 0 for success, followed by the fields in order: for
    // sendSms the bytes 0, 1 and the u64 300 read as success, sent true, expiresIn 300.
    // loadPersistedAuth has a presence byte before its record, so 0 ends the reply with null and 1
    // announces the masked phone, user id and expiry.
    expectCalls({
        {"login writes phone, code, device id and the platform in this order",
         [&] { return pendingText(port->login(q("13800000000"), q("123456"), q("dev-1"), q("windows"))); }, 1,
         WireBytes().text("13800000000").text("123456").text("dev-1").text("windows"),
         WireBytes().u8(0).text("138****0000").text("u-1").u64(99),
         "AuthSession(maskedPhone: 138****0000, userId: u-1, expiresAt: 99)"},
        {"sendSms", [&] { return pendingText(port->sendSms(q("13800000000"))); }, 2,
         WireBytes().text("13800000000"), WireBytes().u8(0).u8(1).u64(300),
         "SmsResult(sent: true, expiresIn: 300)"},
        {"checkUpdate sends the handle alone", [&] { return pendingText(port->checkUpdate()); }, 14, Bytes{},
         WireBytes().u8(0).text("1.7.0").text("1.5.0").text("修复若干问题").text("https://dl.example/n.exe"),
         "UpdateInfo(latestVersion: 1.7.0, minVersion: 1.5.0, notes: 修复若干问题, downloadUrl: "
         "https://dl.example/n.exe)"},
        {"clearAuth", [&] { return pendingText(port->clearAuth()); }, 16, Bytes{}, WireBytes().u8(0), "done"},
        {"loadPersistedAuth with nobody signed in", [&] { return pendingText(port->loadPersistedAuth()); },
         58, Bytes{}, WireBytes().u8(0).u8(0), "null"},
        {"loadPersistedAuth with a stored session", [&] { return pendingText(port->loadPersistedAuth()); },
         58, Bytes{}, WireBytes().u8(0).u8(1).text("139****1111").text("u-2").u64(7),
         "AuthSession(maskedPhone: 139****1111, userId: u-2, expiresAt: 7)"},
    });
}

// The reply 0, 0 has two meanings here. After the action byte, configGet and getWorkBackground
// read the second zero as an absent value and give null, while statsEnabled reads it as a bool and
// gives false.
TEST_F(GoldenBindingTest, ConfigurationSettingsAndProxy)
{
    // In a proxyProbe reply, latency, reason and code each have their own presence byte. The
    // failed probe reads 0 success, 0 not ok, 0 no latency, 1 then i32 2 for tlsFailed, 1 then u16
    // 407. The action byte is still 0, since a failed probe is a normal result and not an error
    // reply.
    expectCalls({
        {"cloudFeaturesEnabled", [&] { return pendingText(port->cloudFeaturesEnabled()); }, 17, Bytes{},
         WireBytes().u8(0).u8(1), "true"},
        {"configGet of a key never written is none, not an error",
         [&] { return pendingText(port->configGet(q("noteStyle"))); }, 18, WireBytes().text("noteStyle"),
         WireBytes().u8(0).u8(0), "null"},
        {"configGet of a stored key", [&] { return pendingText(port->configGet(q("close_behavior"))); }, 18,
         WireBytes().text("close_behavior"), WireBytes().u8(0).u8(1).text("tray"), "tray"},
        {"configSet writes the key, then the value",
         [&] { return pendingText(port->configSet(q("close_behavior"), q("tray"))); }, 19,
         WireBytes().text("close_behavior").text("tray"), WireBytes().u8(0), "done"},
        {"getWorkBackground before the terms were saved",
         [&] { return pendingText(port->getWorkBackground()); }, 41, Bytes{}, WireBytes().u8(0).u8(0),
         "null"},
        {"getWorkBackground with terms", [&] { return pendingText(port->getWorkBackground()); }, 41, Bytes{},
         WireBytes().u8(0).u8(1).i32(2).text("张总").text("KPI"), "[张总, KPI]"},
        {"setWorkBackground",
         [&] {
             // A list goes out as an i32 count and then its texts in order, here 2, 张总, KPI. The
             // empty list in the next row still sends its count of 0.
             return pendingText(port->setWorkBackground({q("张总"), q("KPI")}));
         },
         86, WireBytes().i32(2).text("张总").text("KPI"), WireBytes().u8(0), "done"},
        {"setWorkBackground with no terms", [&] { return pendingText(port->setWorkBackground({})); }, 86,
         WireBytes().i32(0), WireBytes().u8(0), "done"},
        {"statsEnabled", [&] { return pendingText(port->statsEnabled()); }, 89, Bytes{},
         WireBytes().u8(0).u8(0), "false"},
        {"proxyConfigGet", [&] { return pendingText(port->proxyConfigGet()); }, 74, Bytes{},
         WireBytes().u8(0).i32(1).text("127.0.0.1").raw(u16le(1080)),
         "ProxyConfig(mode: ProxyMode.socks5, host: 127.0.0.1, port: 1080)"},
        {"proxySave writes mode as four bytes, the host, the port as two bytes",
         [&] {
             // The mode travels as its number, here http as 0; the other rows show socks5 as 1 and
             // off as 2. Port 8080 is 0x1F90, so its two bytes are 90 1F, low byte first.
             return pendingText(port->proxySave(ProxyConfig{ProxyMode::http, q("proxy.local"), 8080}));
         },
         75, WireBytes().i32(0).text("proxy.local").raw(u16le(8080)), WireBytes().u8(0), "done"},
        {"proxyProbe uses the same layout as proxySave",
         [&] { return pendingText(port->proxyProbe(ProxyMode::socks5, q("10.0.0.1"), 1080)); }, 76,
         WireBytes().i32(1).text("10.0.0.1").raw(u16le(1080)),
         WireBytes().u8(0).u8(1).u8(1).u64(42).u8(0).u8(0),
         "ProbeResult(ok: true, latencyMs: 42, reason: null, code: null)"},
        {"proxyProbe that failed with a reason and a code",
         [&] { return pendingText(port->proxyProbe(ProxyMode::off, QString(), 0)); }, 76,
         WireBytes().i32(2).text("").raw(u16le(0)),
         WireBytes().u8(0).u8(0).u8(0).u8(1).i32(2).u8(1).raw(u16le(407)),
         "ProbeResult(ok: false, latencyMs: null, reason: ProbeFailReason.tlsFailed, code: 407)"},
    });
}

// The consent version is text on the wire in both directions, so 1.9 is compared as a string and
// not as a number.
TEST_F(GoldenBindingTest, SensitiveDataConsent)
{
    // Reading the version can give none, hence the presence byte before the text, whereas granting
    // always sends a plain text without one.
    expectCalls({
        {"sensitiveConsentVersion never recorded",
         [&] { return pendingText(port->sensitiveConsentVersion()); }, 81, Bytes{}, WireBytes().u8(0).u8(0),
         "null"},
        {"sensitiveConsentVersion", [&] { return pendingText(port->sensitiveConsentVersion()); }, 81, Bytes{},
         WireBytes().u8(0).u8(1).text("1.9"), "1.9"},
        {"grantSensitiveConsent writes the version text",
         [&] { return pendingText(port->grantSensitiveConsent(q("1.9"))); }, 42, WireBytes().text("1.9"),
         WireBytes().u8(0), "done"},
    });
}

// With no bytes before or after the sink, its port number as text must start at offset 8, right
// behind the handle.
TEST_F(GoldenBindingTest, AuthenticationStream)
{
    // The set-up reply is the action byte alone. The item's 0, 0 is an action byte and then authed
    // false; expectStreams posts an error item after it and expects both, in that order.
    expectStreams({
        {"authStateStream: the sink is the only argument",
         [&] { return collectItems(port->authStateStream()); }, 71, Bytes{}, Bytes{}, WireBytes().u8(0),
         WireBytes().u8(0).u8(0), "AuthState(authed: false)"},
    });
}

// Configuration, the common terms, the two switches, the proxy and the sensitive-data consent: ids
// 17, 18, 19, 41, 86, 89, 74, 75, 76, 81 and 42.
#include "qs_core/settings_functions.h"

#include "core/bridge/core_interface.h"
#include "qs_core/capture.h"
#include "qs_core/config_store.h"
#include "qs_core/core_runtime.h"
#include "qs_core/function_table.h"
#include "qs_core/ids.h"
#include "qs_core/sim_clock.h"
#include "qs_core/sim_settings.h"
#include "qs_core/wire_args.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace norvale::qs_core {

namespace {

using core::CoreFunctionId;

// Keys that belong to the installation rather than to one user: the device id sent at sign-in, and
// the onboarding and policy consent that come before it (so that a signed-out user who onboarded is
// sent to sign-in, not through onboarding again).
constexpr std::array<const char*, 4> kDeviceLevelKeys = {"device_id", "onboarded", "consent_version",
                                                         "consent_accepted_at"};

// Reads and writes both decide with this test, so a key cannot be written to one database and
// looked up in the other.
bool isDeviceLevel(const std::string& key)
{
    return std::find(kDeviceLevelKeys.begin(), kDeviceLevelKeys.end(), key) != kDeviceLevelKeys.end();
}

// Counts bytes, not characters: 256 is accepted and 257 refused, so at most 85 three-byte
// characters fit.
constexpr std::size_t kMaxKeyBytes = 256;

// Takes the key off the arguments, so it must run before anything that follows the key is read.
std::string checkedKey(platform::WireReader& args)
{
    std::string key = wire::text(args);
    if (key.empty() || key.size() > kMaxKeyBytes) {
        throw CoreFailure("BAD_REQUEST", "配置键无效");
    }
    return key;
}

std::optional<Message> configGet(CallContext& call)
{
    const std::string key = checkedKey(call.args);
    const auto value = configValue(*call.api, key);
    // The summary says whether a value exists, never what it is; configSet likewise names only the
    // key.
    call.summary = "key=" + key + (value ? " -> set" : " -> unset");
    return wire::optionalTextReply(value);
}

std::optional<Message> configSet(CallContext& call)
{
    const std::string key = checkedKey(call.args);
    const std::string value = wire::text(call.args);
    call.summary = "key=" + key;
    // Device-level keys go to the installation database, all others to the current one.
    ConfigStore(isDeviceLevel(key) ? call.api->installation() : call.api->storage()).set(key, value);
    if (call.api->live() != nullptr) {
        // A meeting under way follows the new values from now on.
        syncCapture(call.runtime, *call.api);
        // live() is asked again rather than kept from the test above, because syncCapture runs in
        // between and the meeting may no longer be there.
        if (LiveMeeting* live = call.api->live()) {
            live->setSettings(recorderSettings(*call.api));
        }
    }
    return reply::success();
}

std::optional<Message> getWorkBackground(CallContext& call)
{
    const auto stored = ConfigStore(call.api->storage()).value(core_value::workBackground);
    // Decoded only to count the terms for the summary; the reply sends the stored bytes
    // themselves.
    const auto terms = stored ? std::optional(wire::textsFromBlob(*stored)) : std::nullopt;
    call.summary = terms ? "-> " + std::to_string(terms->size()) + " terms" : "-> none";
    return reply::success([&](platform::WireWriter& w) {
        w.putBool(terms.has_value());
        if (terms) {
            // Copied unchanged, so the blob that setWorkBackground stores must have the layout the
            // reader of this reply expects. stored is set whenever terms is.
            w.putRaw(stored->data(), stored->size());
        }
    });
}

std::optional<Message> setWorkBackground(CallContext& call)
{
    const std::vector<std::string> terms = wire::texts(call.args);
    call.summary = std::to_string(terms.size()) + " terms";
    // Replaces the whole list. An empty list is written like any other and is not treated as a
    // removal.
    ConfigStore(call.api->storage()).setValue(core_value::workBackground, wire::textsBlob(terms));
    return reply::success();
}

// A switch of the current user's, on until it is turned off.
std::optional<Message> switchValue(CallContext& call, const char* name)
{
    const bool on = ConfigStore(call.api->storage()).flag(name).value_or(true);
    call.summary = std::string("-> ") + (on ? "true" : "false");
    return wire::boolReply(on);
}

std::optional<Message> cloudFeaturesEnabled(CallContext& call)
{
    return switchValue(call, core_value::cloudFeatures);
}

std::optional<Message> statsEnabled(CallContext& call)
{
    return switchValue(call, core_value::stats);
}

// ---- proxy ----

bool isHostnameLabel(const std::string& label)
{
    // The empty test comes first because front() and back() need at least one character. The
    // lambda takes unsigned char because isalnum is undefined for negative values.
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

bool isHostname(const std::string& host)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        if (!isHostnameLabel(
                host.substr(start, dot == std::string::npos ? std::string::npos : dot - start))) {
            return false;
        }
        if (dot == std::string::npos) {
            return true;
        }
        start = dot + 1;
    }
}

// Taken by value because the brackets are removed from the copy: "[::1]" is tested as "::1". The
// size test leaves "[]" as it is, and it then fails for want of a colon.
bool isIpv6Literal(std::string host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return host.find(':') != std::string::npos && host.size() <= 45 &&
           std::all_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0 || c == ':' || c == '.'; });
}

// Throws PROXY_CONFIG_INVALID with the reason when a proxy that is switched on cannot be used.
void checkProxy(const wire::ProxyConfig& config)
{
    // With the proxy off, nothing else is looked at, so an empty host or port 0 can still be
    // saved.
    if (config.mode == ProxyMode::off) {
        return;
    }
    const std::string& host = config.host;
    if (host.empty()) {
        throw CoreFailure("PROXY_CONFIG_INVALID", "请输入代理主机地址");
    }
    if (host.find("://") != std::string::npos) {
        throw CoreFailure("PROXY_CONFIG_INVALID",
                          "代理主机地址不需要填写协议（如 http://），请只填写主机名或 IP");
    }
    if (host.size() > 253 || (!isHostname(host) && !isIpv6Literal(host))) {
        throw CoreFailure("PROXY_CONFIG_INVALID", "代理主机地址格式不正确，请填写主机名或 IP");
    }
    // Tested last, so a configuration without host and port reports the host first.
    if (config.port == 0) {
        throw CoreFailure("PROXY_CONFIG_INVALID", "请输入 1-65535 的端口号");
    }
}

std::string describe(const wire::ProxyConfig& config)
{
    static constexpr std::array<const char*, 3> kModes = {"http", "socks5", "off"};
    // The mode's number is the index, so kModes must keep the order of ProxyMode; at() throws for
    // a number outside the list. The host is left out of the summary.
    return std::string("mode=") + kModes.at(static_cast<std::size_t>(config.mode)) +
           " port=" + std::to_string(config.port);
}

std::optional<Message> proxyConfigGet(CallContext& call)
{
    // The proxy belongs to the installation, so all users share it. A missing blob, or one that
    // cannot be decoded, reads as a default ProxyConfig.
    const auto stored = ConfigStore(call.api->installation()).value(core_value::proxy);
    const wire::ProxyConfig config =
        stored ? wire::proxyFromBlob(*stored).value_or(wire::ProxyConfig{}) : wire::ProxyConfig{};
    call.summary = "-> " + describe(config);
    return reply::success([&](platform::WireWriter& w) { wire::putProxyConfig(w, config); });
}

std::optional<Message> proxySave(CallContext& call)
{
    const wire::ProxyConfig config = wire::proxyConfig(call.args);
    call.summary = describe(config);
    // Checked before the write, so a refused configuration leaves the stored one in place. The
    // summary is already set by then and describes the failed call too.
    checkProxy(config);
    ConfigStore(call.api->installation()).setValue(core_value::proxy, wire::proxyBlob(config));
    return reply::success();
}

// The probe is simulated: nothing leaves the machine. QS_CORE_PROXY_PROBE says how it ends.
std::optional<Message> proxyProbe(CallContext& call)
{
    // Probes the configuration in the arguments, not the saved one, and stores nothing.
    const wire::ProxyConfig config = wire::proxyConfig(call.args);
    call.summary = describe(config);
    checkProxy(config);
    const std::string outcome = sim_settings::proxyProbeOutcome();
    std::optional<std::uint64_t> latency;
    std::optional<ProbeFailReason> reason;
    std::optional<std::uint16_t> code;
    if (outcome == "unreachable") {
        reason = ProbeFailReason::proxyUnreachable;
    } else if (outcome.rfind("refused", 0) == 0) {
        reason = ProbeFailReason::proxyRefused;
        const auto colon = outcome.find(':');
        if (colon != std::string::npos) {
            code = static_cast<std::uint16_t>(std::strtoul(outcome.c_str() + colon + 1, nullptr, 10));
        }
    } else if (outcome == "tls") {
        reason = ProbeFailReason::tlsFailed;
    } else if (outcome == "gateway") {
        reason = ProbeFailReason::gatewayUnreachable;
    } else {
        // A latency that stays the same for one proxy.
        const std::string digest = digestHex(config.host + ":" + std::to_string(config.port));
        // Four hex digits give 0 to 65535, and the remainder plus 20 gives 20 to 99 ms. For "1234"
        // that is 4660, remainder 20, so 40. Any outcome not named above ends here as a success.
        latency = 20 + std::stoul(digest.substr(0, 4), nullptr, 16) % 80;
    }
    return reply::success([&](platform::WireWriter& w) {
        // Each optional is preceded by a flag that tells the reader whether its value follows.
        // Exactly one of latency and reason is set, and code comes only with a refusal.
        w.putBool(!reason.has_value());
        w.putBool(latency.has_value());
        if (latency) {
            w.putU64(*latency);
        }
        w.putBool(reason.has_value());
        if (reason) {
            w.putI32(static_cast<std::int32_t>(*reason));
        }
        w.putBool(code.has_value());
        if (code) {
            w.putU16(*code);
        }
    });
}

// ---- sensitive-data consent, kept per user ----

std::optional<Message> sensitiveConsentVersion(CallContext& call)
{
    // No stored version means no consent was given, and the reply then carries no text.
    const auto version = ConfigStore(call.api->storage()).textValue(core_value::sensitiveConsent);
    call.summary = "-> " + version.value_or("none");
    return wire::optionalTextReply(version);
}

std::optional<Message> grantSensitiveConsent(CallContext& call)
{
    const std::string version = wire::text(call.args);
    call.summary = "version=" + version;
    // An empty version is refused because it would be stored as a consent that names nothing.
    if (version.empty()) {
        throw CoreFailure("BAD_REQUEST", "缺少同意版本");
    }
    ConfigStore config(call.api->storage());
    // Time and version are committed together, so a failure between the two writes cannot leave a
    // new time beside an old version.
    call.api->storage().inTransaction([&] {
        config.setTextValue(core_value::sensitiveConsentAt, std::to_string(SimClock::instance().epochMs()));
        config.setTextValue(core_value::sensitiveConsent, version);
    });
    return reply::success();
}

} // namespace

std::optional<std::string> configValue(ApiObject& api, const std::string& key)
{
    if (isDeviceLevel(key)) {
        // Returns here even if nothing is found; a device-level key is never looked for in the
        // user's database.
        return ConfigStore(api.installation()).get(key);
    }
    // The user's own value wins over the installation's.
    if (auto own = ConfigStore(api.storage()).get(key)) {
        return own;
    }
    // A signed-in user without a value of their own gets the installation's. configSet writes only
    // the user's copy for such keys, so the shared value stays as it was for others. Signed out,
    // there is no second lookup.
    return api.signedIn() ? ConfigStore(api.installation()).get(key) : std::nullopt;
}

void addSettingsFunctions(FunctionTable& table)
{
    // Each id must be paired with its own handler: all handlers have the same signature, so the
    // compiler does not notice a mix-up.
    addFunction(table, CoreFunctionId::cloudFeaturesEnabled, "cloudFeaturesEnabled", &cloudFeaturesEnabled);
    addFunction(table, CoreFunctionId::configGet, "configGet", &configGet);
    addFunction(table, CoreFunctionId::configSet, "configSet", &configSet);
    addFunction(table, CoreFunctionId::getWorkBackground, "getWorkBackground", &getWorkBackground);
    addFunction(table, CoreFunctionId::setWorkBackground, "setWorkBackground", &setWorkBackground);
    addFunction(table, CoreFunctionId::statsEnabled, "statsEnabled", &statsEnabled);
    addFunction(table, CoreFunctionId::proxyConfigGet, "proxyConfigGet", &proxyConfigGet);
    addFunction(table, CoreFunctionId::proxySave, "proxySave", &proxySave);
    addFunction(table, CoreFunctionId::proxyProbe, "proxyProbe", &proxyProbe);
    addFunction(table, CoreFunctionId::sensitiveConsentVersion, "sensitiveConsentVersion",
                &sensitiveConsentVersion);
    addFunction(table, CoreFunctionId::grantSensitiveConsent, "grantSensitiveConsent",
                &grantSensitiveConsent);
}

} // namespace norvale::qs_core

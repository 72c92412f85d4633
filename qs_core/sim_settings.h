#pragma once

// The stand-in core's settings, all from the environment and read afresh at each use so that tests
// can change them between calls. README.md lists them with their defaults.

#include <cstdint>
#include <optional>
#include <string>

namespace norvale::qs_core::sim_settings {

// QS_CORE_SMS_CODE: the code the simulated service accepts for every phone (default "123456").
std::string acceptedSmsCode();
// QS_CORE_SMS_TTL_SECONDS: how long a sent code stays valid, 1..86400 (default 300).
std::int64_t smsCodeValiditySeconds();
// QS_CORE_SCRIPT: a text file with the lines the simulated speech service recognises; none for the
// built-in lines.
std::optional<std::string> transcriptScriptPath();

// What checkUpdate answers: QS_CORE_UPDATE_LATEST (default "1.6.3"), QS_CORE_UPDATE_MIN ("1.0.0"),
// QS_CORE_UPDATE_NOTES (""), QS_CORE_UPDATE_URL ("https://download.norvale.example/Norvale-setup.exe").
struct UpdateSettings {
    std::string latestVersion;
    std::string minVersion;
    std::string notes;
    std::string downloadUrl;
};
UpdateSettings update();

// QS_CORE_PROXY_PROBE: the outcome of every simulated proxy probe: "ok" (default), "unreachable",
// "refused:<code>", "tls" or "gateway".
std::string proxyProbeOutcome();

// The value of `name`, or `fallback` when it is unset or empty.
std::string value(const char* name, const std::string& fallback);

} // namespace norvale::qs_core::sim_settings

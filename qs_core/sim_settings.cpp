/*
 * Turns environment variables into typed settings, with value() as the single reader that supplies
 * fallbacks; nothing is cached.
 */
#include "qs_core/sim_settings.h"

#include <cstdlib>

namespace norvale::qs_core::sim_settings {

std::string value(const char* name, const std::string& fallback)
{
    const char* text = std::getenv(name);
    return text == nullptr || *text == '\0' ? fallback : std::string(text);
}

std::string acceptedSmsCode()
{
    return value("QS_CORE_SMS_CODE", "123456");
}

std::int64_t smsCodeValiditySeconds()
{
    const std::string text = value("QS_CORE_SMS_TTL_SECONDS", "300");
    char* end = nullptr;
    const long long seconds = std::strtoll(text.c_str(), &end, 10);
    // Text that is not a whole number falls back to 300, and so does one out of range: "90000" is
    // not clamped to 86,400. Overflow saturates in strtoll and fails the same range test.
    if (end == text.c_str() || *end != '\0' || seconds < 1 || seconds > 86'400) {
        return 300;
    }
    return seconds;
}

std::optional<std::string> transcriptScriptPath()
{
    const std::string path = value("QS_CORE_SCRIPT", "");
    return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

UpdateSettings update()
{
    // The fields are filled by position and are all strings, so a swapped pair would still
    // compile.
    return UpdateSettings{value("QS_CORE_UPDATE_LATEST", "1.6.3"), value("QS_CORE_UPDATE_MIN", "1.0.0"),
                          value("QS_CORE_UPDATE_NOTES", ""),
                          value("QS_CORE_UPDATE_URL", "https://download.norvale.example/Norvale-setup.exe")};
}

std::string proxyProbeOutcome()
{
    return value("QS_CORE_PROXY_PROBE", "ok");
}

} // namespace norvale::qs_core::sim_settings

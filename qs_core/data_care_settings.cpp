/*
 * Turns two environment settings into checked values, falling back to the defaults for unusable
 * text.
 */
#include "qs_core/data_care_settings.h"

#include "qs_core/sim_settings.h"

#include <sodium.h>

#include <cstdlib>
#include <string>

namespace norvale::qs_core::data_care_settings {

std::uint32_t recordingSampleRate()
{
    const std::string text = sim_settings::value("QS_CORE_RECORDING_RATE", "16000");
    char* end = nullptr;
    const long long rate = std::strtoll(text.c_str(), &end, 10);
    // Out-of-range values are not clamped: "8000" gives 8000, but "99", "16001" and "8000Hz" all
    // give 16000.
    if (end == text.c_str() || *end != '\0' || rate < 100 || rate > 16000) {
        return 16000;
    }
    return static_cast<std::uint32_t>(rate);
}

KdfCost backupKdfCost()
{
    // Any text other than exactly "min" selects the interactive cost.
    if (sim_settings::value("QS_CORE_BACKUP_KDF", "interactive") == "min") {
        return KdfCost{crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
    }
    return KdfCost{crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}

} // namespace norvale::qs_core::data_care_settings

#pragma once

// The settings of the data-care half of the stand-in core, read from the environment at each use.
// README.md lists them with their defaults.

#include <cstdint>

namespace norvale::qs_core::data_care_settings {

// QS_CORE_RECORDING_RATE: the sample rate of new recordings, 100..16000 Hz (default 16000). Long
// simulated meetings in tests use a low rate to keep their files small.
std::uint32_t recordingSampleRate();

// QS_CORE_BACKUP_KDF: "interactive" (default) or "min", the Argon2id cost of new backups. "min"
// makes tests fast; a backup carries its cost, so either kind is read back.
struct KdfCost {
    std::uint64_t opsLimit = 0;
    std::uint64_t memLimit = 0;
};
KdfCost backupKdfCost();

} // namespace norvale::qs_core::data_care_settings

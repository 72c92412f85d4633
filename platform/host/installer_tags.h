#pragma once

// What an installer (or updater) sends when it wants a running Norvale to end. The installer
// includes this header too, so both sides share one copy of the values. The tags identify the
// sender and keep a stray message from ending the program; they are not a secret.
//
// On Windows the request is the registered window message named below, with the first tag in
// wParam and the second in lParam, each compared over all 64 bits.

#include <cstdint>

namespace norvale::platform {

inline constexpr const wchar_t* kInstallerShutdownMessageName = L"Norvale.InstallerShutdown";

inline constexpr std::uint64_t kInstallerShutdownFirstTag = 0x4E72766C496E7374;  // "NrvlInst"
inline constexpr std::uint64_t kInstallerShutdownSecondTag = 0x53687574446F776E; // "ShutDown"

constexpr bool isInstallerShutdownTagPair(std::uint64_t first, std::uint64_t second)
{
    return first == kInstallerShutdownFirstTag && second == kInstallerShutdownSecondTag;
}

} // namespace norvale::platform

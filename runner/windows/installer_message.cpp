/*
 * Recognises the installer's request by a message number the system assigns to a shared name at
 * run time, together with two tags in the parameters. The number is registered on first use and
 * kept for later calls.
 */
#include "runner/windows/installer_message.h"

#include "platform/host/installer_tags.h"

#include <cstdint>
#include <mutex>

namespace norvale::runner {

UINT InstallerMessageId()
{
    static std::once_flag once;
    static UINT id = 0;
    std::call_once(once, [] { id = RegisterWindowMessageW(platform::kInstallerShutdownMessageName); });
    return id;
}

bool IsInstallerRequest(UINT installerId, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (installerId == 0 || message != installerId) {
        return false;
    }
    return platform::isInstallerShutdownTagPair(static_cast<std::uint64_t>(wParam),
                                                static_cast<std::uint64_t>(lParam));
}

} // namespace norvale::runner

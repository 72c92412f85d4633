#pragma once

#include <windows.h>

namespace norvale::runner {

// The identifier of the installer's shutdown message, registered once per process (safe against
// concurrent first use). 0 when the system could not register it.
UINT InstallerMessageId();

// Whether a message is the installer's shutdown request: its identifier is `installerId` and its
// parameters carry the two shared tags over their full 64 bits. An identifier of 0 (registration
// failed) never matches: 0 is WM_NULL, which anything may send.
bool IsInstallerRequest(UINT installerId, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace norvale::runner

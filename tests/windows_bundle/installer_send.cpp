// What an installer does to end a running Norvale before it replaces its files: posts the
// registered shutdown message, with the two tags, to every window of the host program.
// installer_send.exe [--wrong-tags]. Exit code 0 when at least one window was sent to, else 1.
#include "platform/host/installer_tags.h"
#include "runner/windows/win32_window.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

struct Sending {
    UINT message = 0;
    WPARAM first = 0;
    LPARAM second = 0;
    int sent = 0;
};

BOOL CALLBACK sendToHostWindow(HWND window, LPARAM context)
{
    auto* sending = reinterpret_cast<Sending*>(context);
    wchar_t className[64] = {};
    if (GetClassNameW(window, className, 64) > 0 &&
        std::wcscmp(className, norvale::runner::Win32Window::kClassName) == 0 &&
        PostMessageW(window, sending->message, sending->first, sending->second)) {
        ++sending->sent;
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Sending sending;
    sending.message = RegisterWindowMessageW(norvale::platform::kInstallerShutdownMessageName);
    if (sending.message == 0) {
        std::fprintf(stderr, "installer_send: the message cannot be registered\n");
        return 1;
    }
    const bool wrongTags = argc > 1 && std::wcscmp(argv[1], L"--wrong-tags") == 0;
    sending.first = static_cast<WPARAM>(norvale::platform::kInstallerShutdownFirstTag);
    sending.second = static_cast<LPARAM>(wrongTags ? 1 : norvale::platform::kInstallerShutdownSecondTag);
    EnumWindows(&sendToHostWindow, reinterpret_cast<LPARAM>(&sending));
    std::printf("installer_send: sent to %d window(s)\n", sending.sent);
    return sending.sent > 0 ? 0 : 1;
}

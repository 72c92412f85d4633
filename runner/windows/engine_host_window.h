#pragma once

#include "runner/windows/engine_embedding.h"
#include "runner/windows/engine_project.h"
#include "runner/windows/win32_window.h"

#include <memory>

namespace norvale::runner {

inline constexpr const char* kInstallerChannelName = "norvale/installer_shutdown";
inline constexpr const char* kInstallerShutdownMethod = "installerShutdown";
inline constexpr const wchar_t* kInstallerChannelMissingLine =
    L"#284 handshake: channel unavailable (unexpected), RM fallback";

// The main window: runs the UI engine on the app inside its client area, registers the desktop
// plugins, shows itself once the engine has rendered its first frame, and turns the installer's
// shutdown request into the method call `installerShutdown` on the installer channel.
class EngineHostWindow : public Win32Window {
public:
    EngineHostWindow(EngineEmbedding& embedding, EngineProject project);
    ~EngineHostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool CreateContent() override;
    void DestroyContent() override;

private:
    EngineEmbedding& m_embedding;
    EngineProject m_project;
    std::unique_ptr<EngineViewController> m_viewController;
    std::unique_ptr<EngineMethodChannel> m_installerChannel;
};

} // namespace norvale::runner

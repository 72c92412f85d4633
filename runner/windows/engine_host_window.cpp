/*
 * Ties the engine's life to a native window: creating the content starts the engine, and its first
 * rendered frame shows the window. Messages are offered to the installer check, then to the
 * engine, then to the base window. The channel comes from the engine, so both teardown paths drop
 * it before the view controller.
 */
#include "runner/windows/engine_host_window.h"

#include "runner/windows/desktop_plugins.h"
#include "runner/windows/installer_message.h"
#include "runner/windows/win32_seams.h"

#include <utility>

namespace norvale::runner {

EngineHostWindow::EngineHostWindow(EngineEmbedding& embedding, EngineProject project)
    : m_embedding(embedding), m_project(std::move(project))
{
}

EngineHostWindow::~EngineHostWindow()
{
    m_installerChannel.reset();
    m_viewController.reset();
}

bool EngineHostWindow::CreateContent()
{
    Win32Window::CreateContent();
    const RECT frame = ClientArea();
    m_viewController =
        m_embedding.CreateViewController(frame.right - frame.left, frame.bottom - frame.top, m_project);
    // A controller can come back although its engine or view did not start, so both pointers are
    // checked as well.
    if (!m_viewController || m_viewController->engine() == nullptr || m_viewController->view() == nullptr) {
        return false;
    }
    Engine& engine = *m_viewController->engine();
    RegisterDesktopPlugins(engine, m_embedding);
    SetChildContent(m_viewController->view()->NativeWindow());
    m_installerChannel = engine.CreateMethodChannel(kInstallerChannelName);
    // Hidden until the app has drawn its first frame.
    engine.SetNextFrameCallback([this] { ShowHostWindow(); });
    // Asked for only after the callback is set, so the frame it brings about can show the window.
    m_viewController->ForceRedraw();
    return true;
}

void EngineHostWindow::DestroyContent()
{
    m_installerChannel.reset();
    m_viewController.reset();
    Win32Window::DestroyContent();
}

LRESULT EngineHostWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Tested ahead of the engine, so that neither it nor a plugin can consume the request first.
    if (IsInstallerRequest(InstallerMessageId(), message, wParam, lParam)) {
        if (!m_installerChannel) {
            win32Seams().outputDebugString(kInstallerChannelMissingLine);
            return 0;
        }
        m_installerChannel->InvokeMethod(kInstallerShutdownMethod);
        return 0;
    }
    // Null until CreateContent has made it and again after DestroyContent; messages then go
    // straight to the base window.
    if (m_viewController) {
        if (const std::optional<LRESULT> result =
                m_viewController->HandleTopLevelWindowProc(window, message, wParam, lParam)) {
            return *result;
        }
    }
    if (message == WM_FONTCHANGE && m_viewController && m_viewController->engine() != nullptr) {
        m_viewController->engine()->ReloadSystemFonts();
    }
    return Win32Window::HandleMessage(window, message, wParam, lParam);
}

} // namespace norvale::runner

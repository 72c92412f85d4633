#pragma once

// An engine embedding that records what the host asks of it. Its view is a real child window;
// a frame is "rendered" when a frame request posted to that view is dispatched.

#include "runner/windows/engine_embedding.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norvale::runner::test {

class FakeEmbedding final : public EngineEmbedding {
public:
    enum class Start { running, noEngine, noView, nothing };

    FakeEmbedding();
    ~FakeEmbedding() override;

    std::unique_ptr<EngineViewController> CreateViewController(int width, int height,
                                                               const EngineProject& project) override;
    void RegisterPlugin(DesktopPlugin plugin, PluginRegistrar* registrar) override;
    std::wstring AssetsFolderName() const override { return L"engine_assets"; }
    void ResyncOutputStreams() override { calls.push_back("resync"); }

    // How the next view controller starts.
    Start start = Start::running;
    // The engine's look at each top-level message; nothing by default.
    std::function<std::optional<LRESULT>(UINT message)> hook;
    // Runs after each rendered frame.
    std::function<void()> afterFrame;

    // What was asked, in order: "create", "registrar <name>", "register <name>", "channel <name>",
    // "frame callback", "redraw", "invoke <method>", "fonts", "view gone".
    std::vector<std::string> calls;
    std::vector<UINT> hookedMessages;
    EngineProject project;
    // For every rendered frame: was the top-level window visible before the frame's callback ran.
    std::vector<bool> visibleAtFrame;

    HWND view() const { return m_view; }
    void RequestFrame();

private:
    class Controller;
    class Channel;
    friend class Controller;
    friend class Channel;
    void RenderFrame();
    static LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_view = nullptr;
    std::function<void()> m_nextFrame;
};

} // namespace norvale::runner::test

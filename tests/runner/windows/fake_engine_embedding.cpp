/*
 * Plays the engine for the host and puts each recorded request into the owner's public lists.
 * CreateViewController hands out a Controller that is controller, engine and view in one; it and
 * its Channel objects keep a reference to the FakeEmbedding, which must outlive them. The view
 * handle and the waiting frame callback live in the FakeEmbedding too. A frame travels from
 * RequestFrame through a posted message to ViewProcedure and RenderFrame, so nothing renders until
 * the thread dispatches messages.
 */
#include "fake_engine_embedding.h"

#include "runner/windows/desktop_plugins.h"

#include <utility>

namespace norvale::runner::test {

namespace {

constexpr const wchar_t* kViewClass = L"NORVALE_FAKE_ENGINE_VIEW";
// Numbers from WM_APP up are left to applications, so no system message can be taken for a frame
// request.
constexpr UINT kRenderFrame = WM_APP + 7;

const char* RegistrarName(DesktopPlugin plugin)
{
    for (const DesktopPluginEntry& entry : kDesktopPlugins) {
        if (entry.plugin == plugin) {
            return entry.registrarName;
        }
    }
    return "?";
}

} // namespace

class FakeEmbedding::Channel final : public EngineMethodChannel {
public:
    explicit Channel(FakeEmbedding& owner) : m_owner(owner) {}
    void InvokeMethod(const std::string& method) override { m_owner.calls.push_back("invoke " + method); }

private:
    FakeEmbedding& m_owner;
};

// Keep one controller alive per embedding: a second would overwrite m_view, and the first one's
// destructor would then destroy the wrong window.
class FakeEmbedding::Controller final : public EngineViewController, public Engine, public EngineView {
public:
    Controller(FakeEmbedding& owner, bool withEngine, bool withView)
        : m_owner(owner), m_withEngine(withEngine), m_withView(withView)
    {
        if (withView) {
            // Views start as children of the message-only window until the host adopts them.
            m_owner.m_view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                             HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
            // Set only after creation returns, so ViewProcedure must cope with a null owner until
            // then.
            SetWindowLongPtrW(m_owner.m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_owner));
        }
    }
    ~Controller() override
    {
        if (m_owner.m_view != nullptr) {
            DestroyWindow(m_owner.m_view);
            m_owner.m_view = nullptr;
            m_owner.calls.push_back("view gone");
        }
        // A callback that never ran is dropped here; in the owner it would outlast the controller
        // and whatever it captured.
        m_owner.m_nextFrame = nullptr;
    }

    Engine* engine() override { return m_withEngine ? this : nullptr; }
    EngineView* view() override { return m_withView ? this : nullptr; }
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) override
    {
        m_owner.hookedMessages.push_back(message);
        return m_owner.hook ? m_owner.hook(message) : std::nullopt;
    }
    void ForceRedraw() override
    {
        m_owner.calls.push_back("redraw");
        m_owner.RequestFrame();
    }

    PluginRegistrar* GetRegistrarForPlugin(const std::string& registrarName) override
    {
        m_owner.calls.push_back("registrar " + registrarName);
        // Only an address to tell apart from null; it points to no PluginRegistrar and must not be
        // dereferenced.
        return reinterpret_cast<PluginRegistrar*>(this);
    }
    std::unique_ptr<EngineMethodChannel> CreateMethodChannel(const std::string& name) override
    {
        m_owner.calls.push_back("channel " + name);
        return std::make_unique<Channel>(m_owner);
    }
    void SetNextFrameCallback(std::function<void()> callback) override
    {
        m_owner.calls.push_back("frame callback");
        m_owner.m_nextFrame = std::move(callback);
    }
    void ReloadSystemFonts() override { m_owner.calls.push_back("fonts"); }

    HWND NativeWindow() const override { return m_owner.m_view; }

private:
    FakeEmbedding& m_owner;
    bool m_withEngine;
    bool m_withView;
};

FakeEmbedding::FakeEmbedding()
{
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.lpfnWndProc = &FakeEmbedding::ViewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = kViewClass;
    RegisterClassExW(&viewClass);
}

FakeEmbedding::~FakeEmbedding()
{
    // Windows refuses to unregister a class that still has windows, so controllers must be gone by
    // now.
    UnregisterClassW(kViewClass, GetModuleHandleW(nullptr));
}

std::unique_ptr<EngineViewController> FakeEmbedding::CreateViewController(int width, int height,
                                                                          const EngineProject& started)
{
    calls.push_back("create");
    project = started;
    // The call and the project are recorded first, so a test can inspect them even when no
    // controller comes back.
    if (start == Start::nothing) {
        return nullptr;
    }
    return std::make_unique<Controller>(*this, start != Start::noEngine, start != Start::noView);
}

void FakeEmbedding::RegisterPlugin(DesktopPlugin plugin, PluginRegistrar* registrar)
{
    calls.push_back(std::string("register ") + RegistrarName(plugin) +
                    (registrar != nullptr ? "" : " (none)"));
}

void FakeEmbedding::RequestFrame()
{
    if (m_view != nullptr) {
        PostMessageW(m_view, kRenderFrame, 0, 0);
    }
}

void FakeEmbedding::RenderFrame()
{
    visibleAtFrame.push_back(IsWindowVisible(GetAncestor(m_view, GA_ROOT)) != 0);
    // The slot is emptied before the call, so a callback runs once and may set the next one
    // without losing it.
    if (std::function<void()> callback = std::exchange(m_nextFrame, nullptr)) {
        callback();
    }
    if (afterFrame) {
        afterFrame();
    }
}

LRESULT CALLBACK FakeEmbedding::ViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRenderFrame) {
        if (auto* owner = reinterpret_cast<FakeEmbedding*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            owner->RenderFrame();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace norvale::runner::test

// A stand-in for the engine library that Norvale.exe loads: it implements the engine interface with
// a plain child window painted in one colour, reports frames, records every call it gets in the
// file named by NORVALE_STUB_ENGINE_LOG, sets the event named by NORVALE_STUB_ENGINE_FRAME_EVENT
// once its first frame is reported, and answers the installer's request as the app does: by ending
// the program through the window's close.
//   NORVALE_STUB_ENGINE_START=no-engine | no-view   the engine or its view cannot start
//   NORVALE_STUB_ENGINE_START=quit-3                the second frame ends the loop with code 3
// Built a second time without one function and a third time with another interface version, as
// the broken libraries the host must refuse.
#define NORVALE_ENGINE_BUILDING_LIBRARY
#include "platform/host/windows/engine_abi.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifndef STUB_ENGINE_ABI_VERSION
#define STUB_ENGINE_ABI_VERSION NORVALE_ENGINE_ABI_VERSION
#endif

struct NorvaleEngineView {
    HWND window = nullptr;
    NorvaleEngineFrameCallback nextFrame = nullptr;
    void* nextFrameContext = nullptr;
    int frames = 0;
};

namespace {

constexpr const wchar_t* kViewClass = L"NORVALE_STUB_ENGINE_VIEW";
constexpr UINT kRenderFrame = WM_APP + 11;

std::string environment(const char* name)
{
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

void record(const std::string& line)
{
    const std::string path = environment("NORVALE_STUB_ENGINE_LOG");
    if (path.empty()) {
        return;
    }
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

std::string utf8(const wchar_t* text)
{
    if (text == nullptr) {
        return "(null)";
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    }
    return result;
}

void renderFrame(NorvaleEngineView* view)
{
    const bool shown = IsWindowVisible(GetAncestor(view->window, GA_ROOT)) != 0;
    record(std::string("frame shown=") + (shown ? "1" : "0"));
    ++view->frames;
    if (NorvaleEngineFrameCallback callback = view->nextFrame) {
        view->nextFrame = nullptr;
        callback(view->nextFrameContext);
    }
    if (view->frames == 2 && environment("NORVALE_STUB_ENGINE_START") == "quit-3") {
        // The app ending the loop itself with a code of its own, as a start that failed does.
        record("quit 3");
        PostQuitMessage(3);
    }
    if (view->frames == 1) {
        // One frame more, so the log tells what the first frame made of the window.
        PostMessageW(view->window, kRenderFrame, 0, 0);
        const std::string event = environment("NORVALE_STUB_ENGINE_FRAME_EVENT");
        if (!event.empty()) {
            if (HANDLE handle = OpenEventA(EVENT_MODIFY_STATE, FALSE, event.c_str())) {
                SetEvent(handle);
                CloseHandle(handle);
            }
        }
    }
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* view = reinterpret_cast<NorvaleEngineView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kRenderFrame && view != nullptr) {
        renderFrame(view);
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(0x25, 0x63, 0xeb));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

extern "C" {

int norvale_engine_abi_version(void)
{
    record("abi version");
    return STUB_ENGINE_ABI_VERSION;
}

const wchar_t* norvale_engine_assets_folder_name(void)
{
    return L"engine_assets";
}

void norvale_engine_resync_output_streams(void)
{
    record("resync streams");
}

NorvaleEngineView* norvale_engine_create_view(int width, int height, const NorvaleEngineProject* project)
{
    std::string line = "create " + std::to_string(width) + "x" + std::to_string(height) + " " +
                       utf8(project->modulePath) + " " + utf8(project->icuDataPath) + " " +
                       utf8(project->assetsPath) + " args";
    for (int i = 0; i < project->argumentCount; ++i) {
        line += std::string(" [") + project->arguments[i] + "]";
    }
    record(line);
    const std::string start = environment("NORVALE_STUB_ENGINE_START");
    if (start == "no-engine") {
        return nullptr;
    }
    auto* view = new NorvaleEngineView;
    if (start == "no-view") {
        return view;
    }
    WNDCLASSEXW viewClass{};
    viewClass.cbSize = sizeof(viewClass);
    viewClass.lpfnWndProc = &viewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = kViewClass;
    viewClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassExW(&viewClass);
    // A child of the message-only window until the host adopts it.
    view->window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                   HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(view->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    return view;
}

HWND norvale_engine_view_window(NorvaleEngineView* view)
{
    return view->window;
}

void norvale_engine_register_plugin(NorvaleEngineView*, const char* registrarName)
{
    record(std::string("plugin ") + registrarName);
}

void norvale_engine_invoke_method(NorvaleEngineView* view, const char* channel, const char* method)
{
    record(std::string("invoke ") + channel + " " + method);
    if (std::strcmp(channel, "norvale/installer_shutdown") == 0 &&
        std::strcmp(method, "installerShutdown") == 0 && view->window != nullptr) {
        PostMessageW(GetAncestor(view->window, GA_ROOT), WM_CLOSE, 0, 0);
    }
}

void norvale_engine_set_next_frame_callback(NorvaleEngineView* view, NorvaleEngineFrameCallback callback,
                                            void* context)
{
    record("frame callback");
    view->nextFrame = callback;
    view->nextFrameContext = context;
}

int norvale_engine_handle_window_message(NorvaleEngineView*, HWND, UINT message, WPARAM, LPARAM, LRESULT*)
{
    if (message == WM_DPICHANGED) {
        record("window message dpi changed");
    }
    return 0;
}

#ifndef STUB_ENGINE_WITHOUT_FONTS
void norvale_engine_reload_system_fonts(NorvaleEngineView*)
{
    record("reload fonts");
}
#endif

void norvale_engine_force_redraw(NorvaleEngineView* view)
{
    record("redraw");
    if (view->window != nullptr) {
        PostMessageW(view->window, kRenderFrame, 0, 0);
    }
}

void norvale_engine_destroy_view(NorvaleEngineView* view)
{
    record("destroy");
    if (view->window != nullptr) {
        DestroyWindow(view->window);
    }
    delete view;
}

} // extern "C"

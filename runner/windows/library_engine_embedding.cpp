/*
 * Implements the engine interfaces over a DLL loaded at run time, whose C functions are resolved
 * into one table. The embedding loads and binds the library and creates views; a controller owns
 * each view handle and an engine object, which hands out registrars and channels for that view.
 * These objects borrow the table by reference, so they must be gone before the embedding, whose
 * destructor unloads the library.
 */
#include "runner/windows/library_engine_embedding.h"

#include "runner/windows/desktop_plugins.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace norvale::runner {

// A registrar is the plugin's name on the view it registers with.
struct PluginRegistrar {
    NorvaleEngineView* view;
    std::string name;
};

namespace {

// Copies the name but borrows the table and the view, so it must not be used once the controller
// has destroyed the view.
class LibraryChannel : public EngineMethodChannel {
public:
    LibraryChannel(const LibraryEngineEmbedding::Functions& functions, NorvaleEngineView* view,
                   std::string name)
        : m_functions(functions), m_view(view), m_name(std::move(name))
    {
    }
    void InvokeMethod(const std::string& method) override
    {
        m_functions.invokeMethod(m_view, m_name.c_str(), method.c_str());
    }

private:
    const LibraryEngineEmbedding::Functions& m_functions;
    NorvaleEngineView* m_view;
    std::string m_name;
};

// Serves as both engine and view, because the library knows the two by one handle. The handle is
// borrowed; the controller destroys it.
class LibraryEngine : public Engine, public EngineView {
public:
    LibraryEngine(const LibraryEngineEmbedding::Functions& functions, NorvaleEngineView* view)
        : m_functions(functions), m_view(view)
    {
    }

    // Makes the registrar on the first request for a name and returns the same one afterwards. The
    // pointer stays valid for as long as this engine object lives.
    PluginRegistrar* GetRegistrarForPlugin(const std::string& registrarName) override
    {
        std::unique_ptr<PluginRegistrar>& registrar = m_registrars[registrarName];
        if (!registrar) {
            registrar = std::make_unique<PluginRegistrar>(PluginRegistrar{m_view, registrarName});
        }
        return registrar.get();
    }
    std::unique_ptr<EngineMethodChannel> CreateMethodChannel(const std::string& name) override
    {
        return std::make_unique<LibraryChannel>(m_functions, m_view, name);
    }
    void SetNextFrameCallback(std::function<void()> callback) override
    {
        // The library takes a plain function and a context pointer, so the callable is kept here
        // and `this` travels as the context. Setting another before the frame arrives replaces the
        // first.
        m_nextFrame = std::move(callback);
        m_functions.setNextFrameCallback(m_view, &LibraryEngine::frameRendered, this);
    }
    void ReloadSystemFonts() override { m_functions.reloadSystemFonts(m_view); }

    HWND NativeWindow() const override { return m_functions.viewWindow(m_view); }

private:
    static void frameRendered(void* context)
    {
        auto* engine = static_cast<LibraryEngine*>(context);
        // Once: a later frame finds no callback until the host sets one again.
        std::function<void()> callback = std::move(engine->m_nextFrame);
        // A moved-from function has no specified content, so it is cleared explicitly. This
        // happens before the call, so a callback that sets a new one does not lose it.
        engine->m_nextFrame = nullptr;
        if (callback) {
            callback();
        }
    }

    const LibraryEngineEmbedding::Functions& m_functions;
    NorvaleEngineView* m_view;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> m_registrars;
    std::function<void()> m_nextFrame;
};

// Owns the view handle. With a null handle no engine object is made: engine() and view() give
// null, messages count as unhandled and a redraw does nothing.
class LibraryViewController : public EngineViewController {
public:
    LibraryViewController(const LibraryEngineEmbedding::Functions& functions, NorvaleEngineView* view)
        : m_functions(functions), m_view(view)
    {
        if (m_view != nullptr) {
            m_engine = std::make_unique<LibraryEngine>(functions, view);
        }
    }
    ~LibraryViewController() override
    {
        // The engine object holds the handle, so it goes before the view is destroyed.
        m_engine.reset();
        if (m_view != nullptr) {
            m_functions.destroyView(m_view);
        }
    }

    Engine* engine() override { return m_engine.get(); }
    EngineView* view() override
    {
        // An engine without a native window counts as having no view, which lets the host window
        // report a failed start.
        if (!m_engine || m_functions.viewWindow(m_view) == nullptr) {
            return nullptr;
        }
        return m_engine.get();
    }
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam) override
    {
        if (m_view == nullptr) {
            return std::nullopt;
        }
        LRESULT result = 0;
        // The return value says whether the message was handled; `result` is the answer to give
        // Windows and may itself be 0, hence the optional.
        if (m_functions.handleWindowMessage(m_view, window, message, wParam, lParam, &result) != 0) {
            return result;
        }
        return std::nullopt;
    }
    void ForceRedraw() override
    {
        if (m_view != nullptr) {
            m_functions.forceRedraw(m_view);
        }
    }

private:
    const LibraryEngineEmbedding::Functions& m_functions;
    NorvaleEngineView* m_view;
    std::unique_ptr<LibraryEngine> m_engine;
};

// Chooses the text shown for a failed load. Windows gives the same error for a missing library and
// a missing dependency, so a look at the file itself tells them apart.
std::wstring loadFailure(const std::wstring& path, DWORD error)
{
    switch (error) {
    case ERROR_MOD_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return L"找不到界面引擎库 " + path;
        }
        // The file is there, but a library it needs is not.
        return L"界面引擎库 " + path + L" 依赖的组件缺失（错误 " + std::to_wstring(error) + L"）";
    case ERROR_BAD_EXE_FORMAT:
        return L"界面引擎库 " + path + L" 已损坏或不是本机可用的 DLL";
    default:
        return L"无法加载界面引擎库 " + path + L"（错误 " + std::to_wstring(error) + L"）";
    }
}

} // namespace

// Builds the path from the program's own folder, so the working directory does not matter:
// C:\Apps\host.exe gives C:\Apps\data\app.dll. Only when the system cannot name the program is the
// path relative.
std::wstring EngineLibraryPath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return L"data\\app.dll";
        }
        // A truncated path is reported with a length equal to the buffer's size, so only a smaller
        // one is complete. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < buffer.size()) {
            std::wstring program(buffer.data(), length);
            const std::size_t slash = program.find_last_of(L"\\/");
            const std::wstring folder = slash == std::wstring::npos ? L"." : program.substr(0, slash);
            return folder + L"\\data\\app.dll";
        }
        buffer.resize(buffer.size() * 2);
    }
}

LibraryEngineEmbedding::LibraryEngineEmbedding(const std::wstring& libraryPath)
{
    // No error box of the system's own for a missing dependency: the failure is reported once, by us.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The flag has the library's dependencies looked for in its own folder instead of the
    // program's.
    m_library = LoadLibraryExW(libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Read before another system call can overwrite it.
    const DWORD error = GetLastError();
    SetErrorMode(previousMode);
    if (m_library == nullptr) {
        m_failure = loadFailure(libraryPath, error);
        return;
    }
    if (!bind()) {
        // bind() leaves only the reason; the library's path is put in front here. The table is
        // then cleared so that it keeps no addresses inside the unloaded library.
        m_failure = L"界面引擎库 " + libraryPath + L" " + m_failure;
        FreeLibrary(m_library);
        m_library = nullptr;
        m_functions = {};
    }
}

LibraryEngineEmbedding::~LibraryEngineEmbedding()
{
    if (m_library != nullptr) {
        FreeLibrary(m_library);
    }
}

// Fills the table and then compares interface versions. Missing names are gathered into one
// message instead of stopping at the first, and the version is asked for only when the table is
// complete, since that function could be missing too.
bool LibraryEngineEmbedding::bind()
{
    bool complete = true;
    std::wstring missing;
    auto take = [&](auto& function, const char* name) {
        FARPROC address = GetProcAddress(m_library, name);
        if (address == nullptr) {
            complete = false;
            missing += (missing.empty() ? L"" : L", ") + std::wstring(name, name + strlen(name));
            return;
        }
        // The cast takes its type from the table's field, so the compiler cannot notice a field
        // that differs from the exported function.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    take(m_functions.abiVersion, "norvale_engine_abi_version");
    take(m_functions.assetsFolderName, "norvale_engine_assets_folder_name");
    take(m_functions.resyncOutputStreams, "norvale_engine_resync_output_streams");
    take(m_functions.createView, "norvale_engine_create_view");
    take(m_functions.viewWindow, "norvale_engine_view_window");
    take(m_functions.registerPlugin, "norvale_engine_register_plugin");
    take(m_functions.invokeMethod, "norvale_engine_invoke_method");
    take(m_functions.setNextFrameCallback, "norvale_engine_set_next_frame_callback");
    take(m_functions.handleWindowMessage, "norvale_engine_handle_window_message");
    take(m_functions.reloadSystemFonts, "norvale_engine_reload_system_fonts");
    take(m_functions.forceRedraw, "norvale_engine_force_redraw");
    take(m_functions.destroyView, "norvale_engine_destroy_view");
    if (!complete) {
        m_failure = L"缺少函数 " + missing;
        return false;
    }
    const int version = m_functions.abiVersion();
    if (version != NORVALE_ENGINE_ABI_VERSION) {
        m_failure = L"的接口版本为 " + std::to_wstring(version) + L"，本程序需要 " +
                    std::to_wstring(NORVALE_ENGINE_ABI_VERSION);
        return false;
    }
    return true;
}

std::unique_ptr<EngineViewController>
LibraryEngineEmbedding::CreateViewController(int width, int height, const EngineProject& project)
{
    // The C strings point into `project`, and this array of pointers ends with the method.
    std::vector<const char*> arguments;
    arguments.reserve(project.entryPointArguments.size());
    for (const std::string& argument : project.entryPointArguments) {
        arguments.push_back(argument.c_str());
    }
    const NorvaleEngineProject abiProject{
        project.assetsPath.c_str(), project.icuDataPath.c_str(),
        project.modulePath.c_str(), project.entryPoint.c_str(),
        arguments.data(),           static_cast<int>(arguments.size()),
    };
    NorvaleEngineView* view = m_functions.createView(width, height, &abiProject);
    // A null view is wrapped as well, so callers must check engine() and view(), not just the
    // returned pointer.
    return std::make_unique<LibraryViewController>(m_functions, view);
}

void LibraryEngineEmbedding::RegisterPlugin(DesktopPlugin plugin, PluginRegistrar* registrar)
{
    if (registrar != nullptr) {
        m_functions.registerPlugin(registrar->view, registrar->name.c_str());
    }
}

std::wstring LibraryEngineEmbedding::AssetsFolderName() const
{
    const wchar_t* name = m_functions.assetsFolderName();
    return name != nullptr ? std::wstring(name) : std::wstring();
}

void LibraryEngineEmbedding::ResyncOutputStreams()
{
    m_functions.resyncOutputStreams();
}

} // namespace norvale::runner

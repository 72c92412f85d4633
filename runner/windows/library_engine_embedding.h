#pragma once

#include "platform/host/windows/engine_abi.h"
#include "runner/windows/engine_embedding.h"

#include <windows.h>

#include <string>

namespace norvale::runner {

// The engine library's file: data\app.dll in the folder of the running program.
std::wstring EngineLibraryPath();

// The engine embedding of a library that implements engine_abi.h, loaded with LoadLibraryW. After
// construction either every function of the interface is bound or failure() says why not (the file
// is missing or no DLL for this machine, a function is missing, or the library speaks another
// version of the interface); then nothing may be asked of it.
class LibraryEngineEmbedding : public EngineEmbedding {
public:
    explicit LibraryEngineEmbedding(const std::wstring& libraryPath);
    ~LibraryEngineEmbedding() override;
    LibraryEngineEmbedding(const LibraryEngineEmbedding&) = delete;
    LibraryEngineEmbedding& operator=(const LibraryEngineEmbedding&) = delete;

    // Empty when the library is loaded and bound.
    const std::wstring& failure() const { return m_failure; }

    std::unique_ptr<EngineViewController> CreateViewController(int width, int height,
                                                               const EngineProject& project) override;
    void RegisterPlugin(DesktopPlugin plugin, PluginRegistrar* registrar) override;
    std::wstring AssetsFolderName() const override;
    void ResyncOutputStreams() override;

    // The bound functions, in the order of engine_abi.h.
    struct Functions {
        int (*abiVersion)();
        const wchar_t* (*assetsFolderName)();
        void (*resyncOutputStreams)();
        NorvaleEngineView* (*createView)(int, int, const NorvaleEngineProject*);
        HWND (*viewWindow)(NorvaleEngineView*);
        void (*registerPlugin)(NorvaleEngineView*, const char*);
        void (*invokeMethod)(NorvaleEngineView*, const char*, const char*);
        void (*setNextFrameCallback)(NorvaleEngineView*, NorvaleEngineFrameCallback, void*);
        int (*handleWindowMessage)(NorvaleEngineView*, HWND, UINT, WPARAM, LPARAM, LRESULT*);
        void (*reloadSystemFonts)(NorvaleEngineView*);
        void (*forceRedraw)(NorvaleEngineView*);
        void (*destroyView)(NorvaleEngineView*);
    };

private:
    bool bind();

    HMODULE m_library = nullptr;
    Functions m_functions{};
    std::wstring m_failure;
};

} // namespace norvale::runner

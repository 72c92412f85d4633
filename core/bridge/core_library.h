#pragma once

// Opening the native core library and resolving its entries.

#include "platform/ffi/native_abi.h"

#include <QString>

#include <array>
#include <memory>
#include <string>

namespace norvale::core {

// An opened core library: the real one, or a table of fake entries in tests.
class CoreLibrary {
public:
    virtual ~CoreLibrary() = default;
    // The address of `symbol`, or null with `error` saying why.
    virtual void* lookup(const char* symbol, std::string& error) = 0;
    // How the library was opened, for error texts: "by open(<path>)" and, after a fallback, what was
    // tried first.
    virtual QString loadDescription() const = 0;
};

// The environment variable that names the folder holding the core library.
inline constexpr const char* kCoreLibraryDirVariable = "QS_CORE_LIB_DIR";
#ifdef _WIN32
inline constexpr const char* kCoreLibraryFileName = "qs_core.dll";
#else
inline constexpr const char* kCoreLibraryFileName = "libqs_core.so";
#endif
// Where the build puts the library, relative to the program's own folder.
inline constexpr const char* kCoreBuildOutputDir = "data";

// The folder to look in: the library-directory variable when set, otherwise the build-output folder
// beside the program. It is never taken from the working directory, so a library planted wherever
// the program happens to be started cannot be loaded into it.
QString coreLibraryDirectory();

// Opens "<directory>/libqs_core.so" by that full path only: the system's library search is never
// asked, so no other copy is loaded. Throws CoreLoadError, its reason in Chinese for the start-up
// failure page, when the file is missing, no regular file, no whole shared library or refused by
// the loader.
std::unique_ptr<CoreLibrary> openCoreLibrary(const QString& directory);

// openCoreLibrary(coreLibraryDirectory()).
std::unique_ptr<CoreLibrary> loadCoreLibrary();

// The native entries of an opened library, each resolved by name on first use. A missing entry
// throws CoreLookupError carrying the load description and the stack of the failed lookup.
class CoreEntries {
public:
    explicit CoreEntries(std::unique_ptr<CoreLibrary> library);

    NvDispatchFn dispatch() { return resolve<NvDispatchFn>(Dispatch); }
    NvBuildDigestFn buildDigest() { return resolve<NvBuildDigestFn>(BuildDigest); }
    NvBufferAllocFn bufferAlloc() { return resolve<NvBufferAllocFn>(BufferAlloc); }
    NvBufferResizeFn bufferResize() { return resolve<NvBufferResizeFn>(BufferResize); }
    NvRegisterPostFn registerPost() { return resolve<NvRegisterPostFn>(RegisterPost); }
    NvInitHostApiFn initHostApi() { return resolve<NvInitHostApiFn>(InitHostApi); }
    NvShutdownCallbackFactoryFn shutdownCallback()
    {
        return resolve<NvShutdownCallbackFactoryFn>(ShutdownCallback);
    }
    NvHandleCountFn handleIncrement() { return resolve<NvHandleCountFn>(HandleIncrement); }
    NvHandleCountFn handleDecrement() { return resolve<NvHandleCountFn>(HandleDecrement); }

    QString loadDescription() const { return m_library->loadDescription(); }

private:
    enum Slot {
        Dispatch,
        BuildDigest,
        BufferAlloc,
        BufferResize,
        RegisterPost,
        InitHostApi,
        ShutdownCallback,
        HandleIncrement,
        HandleDecrement,
        SlotCount
    };

    void* lookup(Slot slot);
    template <typename Fn> Fn resolve(Slot slot) { return reinterpret_cast<Fn>(lookup(slot)); }

    std::unique_ptr<CoreLibrary> m_library;
    std::array<void*, SlotCount> m_cache{};
};

} // namespace norvale::core

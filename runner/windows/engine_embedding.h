#pragma once

// What the host asks of the UI engine's Windows embedding: a view controller that owns the engine
// and its view, the engine's plugin registry and messenger, its frame callback and its window-
// procedure hook. The engine library implements these; the tests use a fake.

#include "runner/windows/engine_project.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvale::runner {

enum class DesktopPlugin;

// A plugin's registrar in the engine's plugin registry; only the engine and the plugin look inside.
struct PluginRegistrar;

// A method channel on the engine's messenger with the standard method codec.
class EngineMethodChannel {
public:
    virtual ~EngineMethodChannel() = default;
    // Sends a call without arguments and without waiting for a reply.
    virtual void InvokeMethod(const std::string& method) = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual PluginRegistrar* GetRegistrarForPlugin(const std::string& registrarName) = 0;
    virtual std::unique_ptr<EngineMethodChannel> CreateMethodChannel(const std::string& name) = 0;
    // Runs `callback` once, after the next frame the engine renders.
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    virtual void ReloadSystemFonts() = 0;
};

class EngineView {
public:
    virtual ~EngineView() = default;
    virtual HWND NativeWindow() const = 0;
};

class EngineViewController {
public:
    // Shuts the engine and its view down.
    virtual ~EngineViewController() = default;
    // Nothing when the engine or its view could not be started.
    virtual Engine* engine() = 0;
    virtual EngineView* view() = 0;
    // The engine's (and its plugins') look at a message of the top-level window; a result when
    // the engine has handled it.
    virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wParam,
                                                            LPARAM lParam) = 0;
    virtual void ForceRedraw() = 0;
};

class EngineEmbedding {
public:
    virtual ~EngineEmbedding() = default;
    // Starts the engine on `project` with a view of the given physical size.
    virtual std::unique_ptr<EngineViewController> CreateViewController(int width, int height,
                                                                       const EngineProject& project) = 0;
    // The registration function of a desktop plugin's library.
    virtual void RegisterPlugin(DesktopPlugin plugin, PluginRegistrar* registrar) = 0;
    // The engine's own name for the assets folder inside the data folder.
    virtual std::wstring AssetsFolderName() const = 0;
    // Lets the engine pick up standard streams that were reopened on a new console.
    virtual void ResyncOutputStreams() = 0;
};

} // namespace norvale::runner

#pragma once

#include <array>

namespace norvale::runner {

class Engine;
class EngineEmbedding;

enum class DesktopPlugin { fileDrop, notifications, clipboardImage, screenInfo, tray, windowManagement };

struct DesktopPluginEntry {
    DesktopPlugin plugin;
    const char* registrarName;
};

// The six desktop plugins, in the order they are registered.
inline constexpr std::array<DesktopPluginEntry, 6> kDesktopPlugins{{
    {DesktopPlugin::fileDrop, "FileDropPlugin"},
    {DesktopPlugin::notifications, "DesktopNotificationPlugin"},
    {DesktopPlugin::clipboardImage, "ClipboardImagePlugin"},
    {DesktopPlugin::screenInfo, "ScreenInfoPlugin"},
    {DesktopPlugin::tray, "TrayIconPlugin"},
    {DesktopPlugin::windowManagement, "WindowControlPlugin"},
}};

// Hands each plugin its registrar from the engine's plugin registry, in the order above.
void RegisterDesktopPlugins(Engine& engine, EngineEmbedding& embedding);

} // namespace norvale::runner

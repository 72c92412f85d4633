/*
 * Walks the fixed plugin table, asking the engine for each registrar by name and passing it to the
 * embedding.
 */
#include "runner/windows/desktop_plugins.h"

#include "runner/windows/engine_embedding.h"

namespace norvale::runner {

void RegisterDesktopPlugins(Engine& engine, EngineEmbedding& embedding)
{
    for (const DesktopPluginEntry& entry : kDesktopPlugins) {
        embedding.RegisterPlugin(entry.plugin, engine.GetRegistrarForPlugin(entry.registrarName));
    }
}

} // namespace norvale::runner

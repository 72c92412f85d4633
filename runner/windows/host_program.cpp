#include "runner/windows/host_program.h"

#include "runner/windows/command_line.h"
#include "runner/windows/engine_embedding.h"
#include "runner/windows/engine_host_window.h"
#include "runner/windows/host_console.h"

#include <objbase.h>
#include <windows.h>

#include <memory>

namespace norvale::runner {

int RunHostProgram(EngineEmbedding& embedding)
{
    AttachHostConsole([&embedding] { embedding.ResyncOutputStreams(); });
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = MakeEngineProject(L"data", embedding.AssetsFolderName());
    project.entryPointArguments = ReadCommandLineArguments();

    auto window = std::make_unique<EngineHostWindow>(embedding, project);
    if (!window->CreateWindowAt(L"Norvale", POINT{10, 10}, SIZE{1440, 900})) {
        window.reset();
        return 1;
    }
    window->SetQuitOnClose(true);

    MSG message{};
    // GetMessageW answers -1 on an error; that ends the loop as well rather than spinning on it.
    BOOL got = 0;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (window->ForwardSystemMenuKey(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    // The quit message carries the code the program ends with (the app's own, as a failed start's).
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

} // namespace norvale::runner

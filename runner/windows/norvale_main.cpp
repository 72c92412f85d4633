// Norvale.exe: loads the engine library beside the program and runs the host program on it. A
// library that is missing, broken or incomplete ends the start with a message box and exit code 1.
#include "runner/windows/host_program.h"
#include "runner/windows/library_engine_embedding.h"

#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::wstring libraryPath = norvale::runner::EngineLibraryPath();
    norvale::runner::LibraryEngineEmbedding embedding(libraryPath);
    if (!embedding.failure().empty()) {
        const std::wstring text = L"Norvale 无法启动：" + embedding.failure() + L"\n\n请重新安装 Norvale。";
        MessageBoxW(nullptr, text.c_str(), L"Norvale", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return 1;
    }
    return norvale::runner::RunHostProgram(embedding);
}

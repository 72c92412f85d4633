#pragma once

#include <string>
#include <vector>

namespace norvale::runner {

// What the UI engine is started with: its assets, its ICU data and the compiled app module, as
// paths the engine resolves against the program's folder, and the app's entry-point arguments.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring modulePath;
    // Empty: the engine's default entry point.
    std::string entryPoint;
    std::vector<std::string> entryPointArguments;
};

// The project in `dataFolder`: the assets folder under the engine's own name for it, "icudtl.dat"
// and the "app.so" module. No arguments.
inline EngineProject MakeEngineProject(const std::wstring& dataFolder, const std::wstring& assetsFolderName)
{
    EngineProject project;
    project.assetsPath = dataFolder + L"\\" + assetsFolderName;
    project.icuDataPath = dataFolder + L"\\icudtl.dat";
    project.modulePath = dataFolder + L"\\app.so";
    return project;
}

} // namespace norvale::runner

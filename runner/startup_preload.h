#pragma once

#include <string>
#include <thread>

namespace norvale::runner {

// Where the app library stands, relative to the program's own folder.
#if defined(_WIN32)
inline constexpr const char* kAppLibraryInProgramFolder = "data/app.dll";
#else
inline constexpr const char* kAppLibraryInProgramFolder = "data/libapp.so";
#endif

// From the first line of main, on a thread of its own while the application object connects to the
// display: loads the app library (the host's own load of the same file then finds it loaded; only
// the library's static data is set up there, none of its code runs before the host starts it), then
// the system's font configuration (its font list and cache files, most of the work of Qt's font
// database). Either step that cannot be done is left to the host, which then does it and reports
// what fails. wait() (or going) waits for the thread.
class StartupPreload {
public:
    // `appLibrary` empty: only the font configuration.
    explicit StartupPreload(std::string appLibrary);
    ~StartupPreload();
    StartupPreload(const StartupPreload&) = delete;
    StartupPreload& operator=(const StartupPreload&) = delete;

    void wait();

    // The app library beside the running program (kAppLibraryInProgramFolder in its folder) where
    // the system tells the program's path without the application object; else empty.
    static std::string appLibraryBesideProgram();

private:
    std::thread m_thread;
};

} // namespace norvale::runner

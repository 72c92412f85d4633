#include "runner/startup_preload.h"

#include <QtGlobal>

#include <filesystem>
#include <system_error>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif
#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define NORVALE_HAS_FONTCONFIG 1
#endif

namespace norvale::runner {

StartupPreload::StartupPreload(std::string appLibrary)
    : m_thread([library = std::move(appLibrary)] {
#if defined(Q_OS_LINUX)
          if (!library.empty()) {
              // The flags of QLibrary's own load. The handle is kept: the library stays for the
              // program's life.
              (void)::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
          }
#else
          (void)library;
#endif
#ifdef NORVALE_HAS_FONTCONFIG
          // Fontconfig makes its configuration once, whichever thread asks first.
          FcInit();
#endif
      })
{
}

StartupPreload::~StartupPreload()
{
    wait();
}

void StartupPreload::wait()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::string StartupPreload::appLibraryBesideProgram()
{
#if defined(Q_OS_LINUX)
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        return {};
    }
    return (program.parent_path() / kAppLibraryInProgramFolder).string();
#else
    return {};
#endif
}

} // namespace norvale::runner

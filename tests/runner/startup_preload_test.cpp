// The host's start-up preload: the app library it names is loaded once the preload is waited for, a
// library that is not there is left to the host, and the library it names is the one beside the
// program.
#include "runner/startup_preload.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace startup_preload_test {

bool isLoaded(const char* library)
{
    void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle); // only the reference RTLD_NOLOAD took
    }
    return handle != nullptr;
}

TEST(StartupPreload, LoadsTheNamedLibraryAndLeavesAMissingOneToTheHost)
{
    // One the test program does not load otherwise: the app loads it only to write a Word file.
    constexpr auto library = "libzip.so.4";
    ASSERT_FALSE(isLoaded(library));
    {
        norvale::runner::StartupPreload preload(library);
        preload.wait();
        EXPECT_TRUE(isLoaded(library));
    }
    EXPECT_TRUE(isLoaded(library)); // kept when the preload goes

    norvale::runner::StartupPreload missing("/nonexistent/data/libapp.so");
    missing.wait();
    EXPECT_FALSE(isLoaded("/nonexistent/data/libapp.so"));

    norvale::runner::StartupPreload fontsOnly{std::string()}; // goes without being waited for
}

TEST(StartupPreload, TheAppLibraryIsTheOneInTheDataFolderBesideTheProgram)
{
    const QString expected =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/libapp.so"));
    EXPECT_EQ(QString::fromStdString(norvale::runner::StartupPreload::appLibraryBesideProgram()), expected);
}

} // namespace startup_preload_test

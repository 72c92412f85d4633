// Where the core library is looked for and how the way it was opened is described.
#include "bridge_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvale::core;
using namespace norvale::test;

namespace {

// Sets or clears the library-directory variable for one test and restores it afterwards.
class LibraryDirVariable {
public:
    LibraryDirVariable()
        : m_had(qEnvironmentVariableIsSet(kCoreLibraryDirVariable)), m_old(qgetenv(kCoreLibraryDirVariable))
    {
    }
    ~LibraryDirVariable()
    {
        if (m_had) {
            qputenv(kCoreLibraryDirVariable, m_old);
        } else {
            qunsetenv(kCoreLibraryDirVariable);
        }
    }
    void set(const QString& dir) { qputenv(kCoreLibraryDirVariable, QFile::encodeName(dir)); }
    void clear() { qunsetenv(kCoreLibraryDirVariable); }

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(BridgeLoader, LooksBesideTheProgramNeverInTheWorkingDirectory)
{
    LibraryDirVariable variable;
    variable.clear();
    QTemporaryDir planted;
    ASSERT_TRUE(planted.isValid());
    ASSERT_TRUE(QDir(planted.path()).mkpath(QStringLiteral("data")));
    QFile bait(planted.filePath(QStringLiteral("data/libqs_core.so")));
    ASSERT_TRUE(bait.open(QIODevice::WriteOnly));
    bait.close();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(planted.path()));

    const QString dir = coreLibraryDirectory();
    QDir::setCurrent(before);
    EXPECT_EQ(QDir::cleanPath(dir),
              QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/data")));
    EXPECT_FALSE(dir.startsWith(planted.path()));

    variable.set(QStringLiteral(NORVALE_DATA_DIR));
    EXPECT_EQ(coreLibraryDirectory(), QStringLiteral(NORVALE_DATA_DIR));
}

TEST(BridgeLoader, OpensTheLibraryFoundInTheDirectory)
{
    const auto library = openCoreLibrary(QStringLiteral(NORVALE_DATA_DIR));
    EXPECT_EQ(
        library->loadDescription(),
        QStringLiteral("by open(%1)").arg(QDir(QStringLiteral(NORVALE_DATA_DIR)).filePath("libqs_core.so")));
    std::string error;
    EXPECT_NE(library->lookup(core_symbols::buildDigest, error), nullptr) << error;
    EXPECT_EQ(library->lookup("no_such_entry", error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(BridgeLoader, BareNameFallbackNamesThePathItTriedFirst)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QString tried = QDir(empty.path()).filePath(QStringLiteral("libqs_core.so"));
    const QString expected =
        QStringLiteral("by open(libqs_core.so)(after trying %1 but it does not exist)").arg(tried);
    // The bare name goes through the system's search, which may or may not find a copy; either way
    // the description says what was tried.
    try {
        const auto library = openCoreLibrary(empty.path());
        EXPECT_EQ(library->loadDescription(), expected);
    } catch (const CoreLoadError& error) {
        EXPECT_NE(std::string(error.what()).find(expected.toStdString()), std::string::npos) << error.what();
    }
}

TEST(BridgeLoader, AFailedOpenIsTheInitialisationError)
{
    CoreBindings bindings;
    const std::string text = thrownText([&] {
        awaitTask(bindings.initialize([]() -> std::unique_ptr<CoreLibrary> {
            throw CoreLoadError(
                "Failed to load the native core by open(libqs_core.so)(after trying /x but it does "
                "not exist): not found");
        }));
    });
    EXPECT_NE(text.find("after trying /x"), std::string::npos) << text;
    EXPECT_FALSE(bindings.isInitialised());
}

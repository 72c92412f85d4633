// Where the core library is looked for and how the way it was opened is described.
#include "bridge_test_support.h"
#include "core/bridge/elf_image.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <vector>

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

    variable.set(norvale::test::dataDir());
    EXPECT_EQ(coreLibraryDirectory(), norvale::test::dataDir());
}

TEST(BridgeLoader, OpensTheLibraryFoundInTheDirectory)
{
    const auto library = openCoreLibrary(norvale::test::dataDir());
    EXPECT_EQ(library->loadDescription(),
              QStringLiteral("by open(%1)").arg(QDir(norvale::test::dataDir()).filePath("libqs_core.so")));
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

// A library file that is not a whole shared object for this machine is refused with a reason before
// the loader maps it: a truncated one would otherwise end the process with SIGBUS inside the loader.
TEST(BridgeLoader, APartialOrForeignLibraryIsRefusedBeforeLoading)
{
    QFile original(norvale::test::dataDir() + QStringLiteral("/libqs_core.so"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray whole = original.readAll();
    ASSERT_GT(whole.size(), 4096);
    const auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray copy = whole;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // The end of the last loadable segment in the file, for the case cut just before it.
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(whole.constData());
    qsizetype segmentsEnd = 0;
    for (int i = 0; i < header->e_phnum; ++i) {
        const auto* segment =
            reinterpret_cast<const ElfW(Phdr)*>(whole.constData() + header->e_phoff + i * sizeof(ElfW(Phdr)));
        if (segment->p_type == PT_LOAD) {
            segmentsEnd = std::max<qsizetype>(segmentsEnd, segment->p_offset + segment->p_filesz);
        }
    }
    ASSERT_GT(segmentsEnd, 0);
    struct Case {
        const char* name;
        QByteArray content;
        const char* reason; // empty: the library loads
    };
    const std::vector<Case> cases{
        {"whole", whole, ""},
        {"empty", QByteArray(), "too short for an ELF header"},
        {"cut inside the header", whole.left(20), "too short for an ELF header"},
        {"header only", whole.left(64), "program headers end past the end"},
        {"cut in half", whole.left(whole.size() / 2), "loadable segment"},
        {"last segment's final byte missing", whole.left(segmentsEnd - 1), "loadable segment"},
        {"not ELF",
         patched(0, "\x7f"
                    "ELG"),
         "not an ELF file"},
        {"32-bit", patched(EI_CLASS, QByteArray(1, ELFCLASS32)), "another word size"},
        {"a program, not a library", patched(offsetof(ElfW(Ehdr), e_type), QByteArray("\x02\x00", 2)),
         "not a shared library"},
        {"another machine", patched(offsetof(ElfW(Ehdr), e_machine), QByteArray("\x28\x00", 2)),
         "another machine"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("libqs_core.so"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.content), c.content.size());
        file.close();

        const QString problem = sharedObjectProblem(path);
        if (*c.reason == '\0') {
            EXPECT_EQ(problem, QString()); // loading it is the test above
            continue;
        }
        EXPECT_NE(problem.indexOf(QLatin1String(c.reason)), -1) << problem.toStdString();
        const std::string text = thrownText([&] { (void)openCoreLibrary(dir.path()); });
        EXPECT_NE(text.find("by open(" + path.toStdString() + ")"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

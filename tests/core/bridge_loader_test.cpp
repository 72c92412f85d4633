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
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

using namespace norvale::core;
using namespace norvale::test;

namespace {

// Sets or clears the library-directory variable for one test and restores it afterwards.
class LibraryDirVariable {
public:
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so m_had
    // keeps the two apart for the destructor.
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
    // Restores the variable on each way out, including a failed ASSERT, which returns from the
    // test at once.
    LibraryDirVariable variable;
    variable.clear();
    QTemporaryDir planted;
    ASSERT_TRUE(planted.isValid());
    ASSERT_TRUE(QDir(planted.path()).mkpath(QStringLiteral("data")));
    // The bait has the same relative path, data/libqs_core.so, that the library has under the
    // program's folder, so a lookup relative to the working directory would land on it.
    QFile bait(planted.filePath(QStringLiteral("data/libqs_core.so")));
    ASSERT_TRUE(bait.open(QIODevice::WriteOnly));
    bait.close();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(planted.path()));

    // The answer is taken while the working directory is the planted folder, and the old directory
    // is restored before the checks, well before planted removes its folder.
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

TEST(BridgeLoader, NoLibraryFileInTheDirectoryIsRefusedWithoutSearchingTheSystem)
{
    // Loaded once by its path, the library would also answer a search by its bare name.
    (void)openCoreLibrary(norvale::test::dataDir());
    struct Case {
        const char* name;
        // Puts something at the library's path and tells whether that worked, so a setup failure
        // is not mistaken for a refusal.
        std::function<bool(const QString&)> plant;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"nothing there", [](const QString&) { return true; }, "文件不存在"},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, "它不是普通文件"},
        {"a FIFO",
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "它不是普通文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("libqs_core.so"));
        // A plain blocking open of the FIFO would wait for a writer, so without a look at the
        // file's kind first this case could hang instead of failing.
        ASSERT_TRUE(c.plant(path));
        const std::string text = thrownText([&] { (void)openCoreLibrary(dir.path()); });
        EXPECT_NE(text.find("无法加载原生核心库 by open(" + path.toStdString() + ")"), std::string::npos)
            << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

TEST(BridgeLoader, AFailedOpenIsTheInitialisationError)
{
    // A separate object, not CoreBindings::instance(), so the failed start leaves the bindings
    // shared by other tests untouched.
    CoreBindings bindings;
    const std::string text = thrownText([&] {
        awaitTask(bindings.initialize([]() -> std::unique_ptr<CoreLibrary> {
            throw CoreLoadError("无法加载原生核心库 by open(/x/libqs_core.so)：文件不存在");
        }));
    });
    EXPECT_NE(text.find("by open(/x/libqs_core.so)"), std::string::npos) << text;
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
    // Overwrites as many bytes as it is given, so the copy keeps its size and offsets and differs
    // in just the field under test.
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
            // The furthest end wins, counted in file bytes (p_filesz) and not in memory size.
            // Segments at offset 0 with 4096 bytes and at 8192 with 1280 give 9472, and the cut
            // copy then has 9471 bytes. Cutting one byte off the file itself might hit only data
            // behind the segments.
            segmentsEnd = std::max<qsizetype>(segmentsEnd, segment->p_offset + segment->p_filesz);
        }
    }
    ASSERT_GT(segmentsEnd, 0);
    struct Case {
        const char* name;
        QByteArray content;
        const char* reason; // empty: the library loads
    };
    // A 64-bit ELF header takes 64 bytes, so 20 bytes cut into it, while 64 leave it whole with
    // the program headers it points to gone. The magic is written as two literals because E is a
    // hex digit and would join the \x7f escape. The type and machine fields hold two bytes, low
    // byte first, so 02 00 is ET_EXEC; the explicit length keeps the zero byte, which would end a
    // C string.
    const std::vector<Case> cases{
        {"whole", whole, ""},
        {"empty", QByteArray(), "不足一个 ELF 文件头"},
        {"cut inside the header", whole.left(20), "不足一个 ELF 文件头"},
        {"header only", whole.left(64), "程序头超出了文件"},
        {"cut in half", whole.left(whole.size() / 2), "可加载段超出了文件"},
        {"last segment's final byte missing", whole.left(segmentsEnd - 1), "可加载段超出了文件"},
        {"not ELF",
         patched(0, "\x7f"
                    "ELG"),
         "不是 ELF 文件"},
        {"32-bit", patched(EI_CLASS, QByteArray(1, ELFCLASS32)), "字长、字节序或版本不符"},
        {"a program, not a library", patched(offsetof(ElfW(Ehdr), e_type), QByteArray("\x02\x00", 2)),
         "不是共享库"},
        {"another machine", patched(offsetof(ElfW(Ehdr), e_machine), QByteArray("\x28\x00", 2)),
         "其他处理器"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("libqs_core.so"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.content), c.content.size());
        // Closing flushes QFile's buffer; until then a reader could see a shorter file than the
        // case means.
        file.close();

        const QString problem = sharedObjectProblem(path);
        if (*c.reason == '\0') {
            EXPECT_EQ(problem, QString()); // loading it is the test above
            continue;
        }
        // The reason is looked for twice, in the result of the check itself and in the error of
        // openCoreLibrary, which shows that opening runs the check and passes its words on.
        EXPECT_NE(problem.indexOf(QString::fromUtf8(c.reason)), -1) << problem.toStdString();
        const std::string text = thrownText([&] { (void)openCoreLibrary(dir.path()); });
        EXPECT_NE(text.find("by open(" + path.toStdString() + ")"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

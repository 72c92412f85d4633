#include "core/bridge/core_library.h"

#include "core/bridge/core_errors.h"
#include "core/bridge/core_interface.h"
#include "core/bridge/elf_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>

namespace norvale::core {

namespace {

class DynamicCoreLibrary final : public CoreLibrary {
public:
    DynamicCoreLibrary(void* handle, QString description)
        : m_handle(handle), m_description(std::move(description))
    {
    }
    // The library stays loaded for the life of the process: handles and callbacks point into it.
    ~DynamicCoreLibrary() override = default;

    void* lookup(const char* symbol, std::string& error) override
    {
        dlerror();
        void* address = dlsym(m_handle, symbol);
        if (address == nullptr) {
            const char* reason = dlerror();
            error = reason != nullptr ? reason : "symbol not found";
        }
        return address;
    }
    QString loadDescription() const override { return m_description; }

private:
    void* m_handle;
    QString m_description;
};

std::string currentStackTrace()
{
    void* frames[48];
    const int count = backtrace(frames, 48);
    char** symbols = backtrace_symbols(frames, count);
    std::string trace;
    for (int i = 0; i < count; ++i) {
        trace += "#" + std::to_string(i) + " " + (symbols != nullptr ? symbols[i] : "?") + "\n";
    }
    std::free(symbols);
    return trace;
}

constexpr std::array<const char*, 9> kSymbols = {
    core_symbols::dispatch,         core_symbols::buildDigest,     core_symbols::bufferAlloc,
    core_symbols::bufferResize,     core_symbols::registerPost,    core_symbols::initHostApi,
    core_symbols::shutdownCallback, core_symbols::handleIncrement, core_symbols::handleDecrement,
};

} // namespace

QString coreLibraryDirectory()
{
    if (qEnvironmentVariableIsSet(kCoreLibraryDirVariable)) {
        return qEnvironmentVariable(kCoreLibraryDirVariable);
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kCoreBuildOutputDir));
}

std::unique_ptr<CoreLibrary> openCoreLibrary(const QString& directory)
{
    const QString candidate = QDir(directory).filePath(QString::fromLatin1(kCoreLibraryFileName));
    const QString description = QStringLiteral("by open(%1)").arg(candidate);
    const auto refuse = [&](const QString& reason) {
        return CoreLoadError(
            QStringLiteral("无法加载原生核心库 %1：%2").arg(description, reason).toStdString());
    };
    // Only this file, by a path with a slash: a bare name would let the loader search the system's
    // library path.
    const QFileInfo file(candidate);
    if (!file.exists()) {
        throw refuse(QStringLiteral("文件不存在"));
    }
    if (!file.isFile()) {
        throw refuse(QStringLiteral("它不是普通文件"));
    }
    // The loader would read a truncated file's missing part as memory and die of SIGBUS.
    if (const QString problem = sharedObjectProblem(candidate); !problem.isEmpty()) {
        throw refuse(QStringLiteral("文件不是完整的共享库：") + problem);
    }
    dlerror();
    void* handle = dlopen(QFile::encodeName(file.absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw refuse(QStringLiteral("系统加载器拒绝了它（%1）")
                         .arg(QString::fromLocal8Bit(reason != nullptr ? reason : "unknown error")));
    }
    return std::make_unique<DynamicCoreLibrary>(handle, description);
}

std::unique_ptr<CoreLibrary> loadCoreLibrary()
{
    return openCoreLibrary(coreLibraryDirectory());
}

CoreEntries::CoreEntries(std::unique_ptr<CoreLibrary> library) : m_library(std::move(library)) {}

void* CoreEntries::lookup(Slot slot)
{
    void*& cached = m_cache.at(slot);
    if (cached != nullptr) {
        return cached;
    }
    std::string error;
    cached = m_library->lookup(kSymbols.at(slot), error);
    if (cached == nullptr) {
        throw CoreLookupError("Failed to look up the native entry " + std::string(kSymbols.at(slot)) + ": " +
                              error + "\nThe core library was loaded " +
                              m_library->loadDescription().toStdString() +
                              "\nStack trace of the failed lookup:\n" + currentStackTrace());
    }
    return cached;
}

} // namespace norvale::core

// Opening the core library on Linux: checked as a whole ELF shared object, then dlopen.
#include "core/bridge/core_errors.h"
#include "core/bridge/core_library.h"
#include "core/bridge/elf_image.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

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

} // namespace

std::unique_ptr<CoreLibrary> openCoreLibrary(const QString& directory)
{
    const QString fileName = QString::fromLatin1(kCoreLibraryFileName);
    const QString candidate = QDir(directory).filePath(fileName);
    QString description;
    QByteArray target;
    if (QFileInfo(candidate).isFile()) {
        description = QStringLiteral("by open(%1)").arg(candidate);
        target = QFile::encodeName(candidate);
        // The loader would read a truncated file's missing part as memory and die of SIGBUS.
        if (const QString problem = sharedObjectProblem(candidate); !problem.isEmpty()) {
            throw CoreLoadError(
                QStringLiteral("Failed to load the native core %1: %2")
                    .arg(description, QStringLiteral("the file is no whole shared library: ") + problem)
                    .toStdString());
        }
    } else {
        description =
            QStringLiteral("by open(%1)(after trying %2 but it does not exist)").arg(fileName, candidate);
        target = fileName.toLatin1();
    }
    dlerror();
    void* handle = dlopen(target.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw CoreLoadError(
            QStringLiteral("Failed to load the native core %1: %2")
                .arg(description, QString::fromLocal8Bit(reason != nullptr ? reason : "unknown error"))
                .toStdString());
    }
    return std::make_unique<DynamicCoreLibrary>(handle, description);
}

} // namespace norvale::core

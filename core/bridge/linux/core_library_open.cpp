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

} // namespace norvale::core

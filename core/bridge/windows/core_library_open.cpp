// Opening the core library on Windows: checked as a whole PE DLL, then LoadLibraryW. A library
// found by its bare name is searched only where the system keeps its own and beside the app, never
// in the working folder.
#include "core/bridge/core_errors.h"
#include "core/bridge/core_library.h"
#include "core/bridge/elf_image.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace norvale::core {

namespace {

QString lastErrorText()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    QString message =
        text != nullptr ? QString::fromWCharArray(text).trimmed() : QStringLiteral("unknown error");
    LocalFree(text);
    return QStringLiteral("%1 (error %2)").arg(message).arg(code);
}

class DynamicCoreLibrary final : public CoreLibrary {
public:
    DynamicCoreLibrary(HMODULE handle, QString description)
        : m_handle(handle), m_description(std::move(description))
    {
    }
    // The library stays loaded for the life of the process: handles and callbacks point into it.
    ~DynamicCoreLibrary() override = default;

    void* lookup(const char* symbol, std::string& error) override
    {
        void* address = reinterpret_cast<void*>(GetProcAddress(m_handle, symbol));
        if (address == nullptr) {
            error = lastErrorText().toStdString();
        }
        return address;
    }
    QString loadDescription() const override { return m_description; }

private:
    HMODULE m_handle;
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
    // Only this file, by its full path: a bare name would let the loader search the system's folders.
    const QFileInfo file(candidate);
    if (!file.exists()) {
        throw refuse(QStringLiteral("文件不存在"));
    }
    if (!file.isFile()) {
        throw refuse(QStringLiteral("它不是普通文件"));
    }
    if (const QString problem = sharedObjectProblem(candidate); !problem.isEmpty()) {
        throw refuse(QStringLiteral("文件不是完整的共享库：") + problem);
    }
    // Its own libraries are found beside it.
    HMODULE handle =
        LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(file.absoluteFilePath()).utf16()),
                       nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (handle == nullptr) {
        throw refuse(QStringLiteral("系统加载器拒绝了它（%1）").arg(lastErrorText()));
    }
    return std::make_unique<DynamicCoreLibrary>(handle, description);
}

} // namespace norvale::core

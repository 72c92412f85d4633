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
    const QString fileName = QString::fromLatin1(kCoreLibraryFileName);
    const QString candidate = QDir(directory).filePath(fileName);
    QString description;
    HMODULE handle = nullptr;
    if (QFileInfo(candidate).isFile()) {
        description = QStringLiteral("by open(%1)").arg(candidate);
        if (const QString problem = sharedObjectProblem(candidate); !problem.isEmpty()) {
            throw CoreLoadError(
                QStringLiteral("Failed to load the native core %1: %2")
                    .arg(description, QStringLiteral("the file is no whole shared library: ") + problem)
                    .toStdString());
        }
        // Its own libraries are found beside it.
        handle = LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(candidate).utf16()),
                                nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    } else {
        description =
            QStringLiteral("by open(%1)(after trying %2 but it does not exist)").arg(fileName, candidate);
        handle = LoadLibraryExW(reinterpret_cast<LPCWSTR>(fileName.utf16()), nullptr,
                                LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (handle == nullptr) {
        throw CoreLoadError(QStringLiteral("Failed to load the native core %1: %2")
                                .arg(description, lastErrorText())
                                .toStdString());
    }
    return std::make_unique<DynamicCoreLibrary>(handle, description);
}

} // namespace norvale::core

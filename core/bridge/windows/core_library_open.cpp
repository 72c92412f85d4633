// Loading the checked core library on Windows: LoadLibraryExW. What it needs in turn is searched
// only where the system keeps its own and beside the library, never in the working folder.
#include "core/bridge/elf_image.h"

#include <QDir>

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

std::unique_ptr<CoreLibrary> loadSharedObject(const QString& absolutePath, const QString& description,
                                              QString& reason)
{
    // Its own libraries are found beside it.
    HMODULE handle =
        LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(absolutePath).utf16()), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (handle == nullptr) {
        reason = lastErrorText();
        return nullptr;
    }
    return std::make_unique<DynamicCoreLibrary>(handle, description);
}

} // namespace norvale::core

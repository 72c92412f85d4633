// Loading the checked core library on Linux: dlopen.
#include "core/bridge/elf_image.h"

#include <QFile>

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
        // Clears any error left by an earlier call, so that the text read after dlsym belongs to
        // this lookup. dlsym can also give null without setting an error, hence the fixed text
        // below.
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

std::unique_ptr<CoreLibrary> loadSharedObject(const QString& absolutePath, const QString& description,
                                              QString& reason)
{
    dlerror();
    // RTLD_NOW binds every undefined function at once, so an unresolved one makes the load fail
    // here with a reason instead of ending the process at a later call. RTLD_LOCAL keeps the
    // library's symbols out of the resolution of libraries loaded afterwards.
    void* handle = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        reason = QString::fromLocal8Bit(text != nullptr ? text : "unknown error");
        return nullptr;
    }
    return std::make_unique<DynamicCoreLibrary>(handle, description);
}

} // namespace norvale::core

#include "core/bridge/core_library.h"

#include "core/bridge/core_errors.h"
#include "core/bridge/core_interface.h"
#include "platform/diagnostics/stack_frames.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>

namespace norvale::core {

namespace {

std::string currentStackTrace()
{
    const QStringList frames = platform::currentStackFrames(48);
    std::string trace;
    for (int i = 0; i < frames.size(); ++i) {
        trace += "#" + std::to_string(i) + " " + frames.at(i).toStdString() + "\n";
    }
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

/*
 * Finds the native core library, checks the file, has the system loader open it, and resolves its
 * entry points by name. A load runs from the folder choice through existence, file-type and
 * completeness checks to loadSharedObject, and each refusal on that path becomes a CoreLoadError.
 * The opened library then belongs to a CoreEntries, which looks up a symbol when it is first asked
 * for and keeps the address in a per-slot cache.
 */
#include "core/bridge/core_library.h"

#include "core/bridge/core_errors.h"
#include "core/bridge/core_interface.h"
#include "core/bridge/elf_image.h"
#include "platform/diagnostics/stack_frames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace norvale::core {

namespace {

// Puts one frame on each line, numbered from 0, so that the text can be appended as it is to a
// lookup error.
std::string currentStackTrace()
{
    const QStringList frames = platform::currentStackFrames(48);
    std::string trace;
    for (int i = 0; i < frames.size(); ++i) {
        trace += "#" + std::to_string(i) + " " + frames.at(i).toStdString() + "\n";
    }
    return trace;
}

// Indexed by CoreEntries::Slot, so the order here must match that enum: BufferAlloc is 2 and the
// third name is bufferAlloc. A name out of place would resolve to the wrong function and be cast
// to the wrong signature.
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
    // Builds two texts: the full one with path and reason, and a shorter one without the path for
    // the user.
    const auto refuse = [&](const QString& reason, const QString& userReason) {
        return CoreLoadError(
            QStringLiteral("无法加载原生核心库 %1：%2").arg(description, reason).toStdString(), userReason);
    };
    // Only this file, by its full path: a bare name would let the loader search the system's folders.
    const QFileInfo file(candidate);
    if (!file.exists()) {
        throw refuse(QStringLiteral("文件不存在"), QStringLiteral("文件不存在"));
    }
    if (!file.isFile()) {
        throw refuse(QStringLiteral("它不是普通文件"), QStringLiteral("它不是普通文件"));
    }
    // The loader would read a truncated file's missing part as memory and die of SIGBUS.
    if (const QString problem = sharedObjectProblem(candidate); !problem.isEmpty()) {
        throw refuse(QStringLiteral("文件不是完整的共享库：") + problem,
                     QStringLiteral("文件不完整或已损坏"));
    }
    QString reason;
    std::unique_ptr<CoreLibrary> library = loadSharedObject(file.absoluteFilePath(), description, reason);
    if (library == nullptr) {
        throw refuse(QStringLiteral("系统加载器拒绝了它（%1）").arg(reason),
                     QStringLiteral("系统无法加载它，它可能已损坏或缺少所需的文件"));
    }
    return library;
}

std::unique_ptr<CoreLibrary> loadCoreLibrary()
{
    return openCoreLibrary(coreLibraryDirectory());
}

CoreEntries::CoreEntries(std::unique_ptr<CoreLibrary> library) : m_library(std::move(library)) {}

void* CoreEntries::lookup(Slot slot)
{
    // A reference into the cache, so the assignment below fills the slot. A failed lookup leaves
    // it null, and the next call tries again.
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

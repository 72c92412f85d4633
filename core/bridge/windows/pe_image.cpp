// The check of elf_image.h for a Windows library: a whole PE DLL for x86-64. The loader maps a
// truncated DLL's missing sections as zeros or fails deep inside; this check names the problem first.
#include "core/bridge/elf_image.h"

#include <QFile>

#include <windows.h>

namespace norvale::core {

namespace {

template <typename T> bool readAt(QFile& file, quint64 offset, T& into)
{
    return file.seek(static_cast<qint64>(offset)) &&
           file.read(reinterpret_cast<char*>(&into), sizeof(T)) == static_cast<qint64>(sizeof(T));
}

} // namespace

QString sharedObjectProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    }
    const auto size = static_cast<quint64>(file.size());
    IMAGE_DOS_HEADER dos{};
    if (!readAt(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
        return QStringLiteral("it is not a PE file");
    }
    IMAGE_NT_HEADERS64 nt{};
    if (dos.e_lfanew <= 0 || !readAt(file, static_cast<quint64>(dos.e_lfanew), nt) ||
        nt.Signature != IMAGE_NT_SIGNATURE) {
        return QStringLiteral("its PE header is missing or cut off");
    }
    if (nt.FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        return QStringLiteral("it is not built for this machine");
    }
    if ((nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0) {
        return QStringLiteral("it is not a DLL");
    }
    const quint64 sections = static_cast<quint64>(dos.e_lfanew) +
                             offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                             nt.FileHeader.SizeOfOptionalHeader;
    for (int i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section{};
        if (!readAt(file, sections + static_cast<quint64>(i) * sizeof(section), section)) {
            return QStringLiteral("its section table is cut off");
        }
        if (static_cast<quint64>(section.PointerToRawData) + section.SizeOfRawData > size) {
            return QStringLiteral("section %1 ends past the end of the file (%2 bytes)").arg(i).arg(size);
        }
    }
    return {};
}

} // namespace norvale::core

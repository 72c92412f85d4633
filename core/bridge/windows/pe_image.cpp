// The check of elf_image.h for a Windows library: a whole PE DLL for x86-64. The loader maps a
// truncated DLL's missing sections as zeros or fails deep inside; this check names the problem first.
#include "core/bridge/elf_image.h"

#include <QFile>

#include <windows.h>

namespace norvale::core {

namespace {

template <typename T> bool readAt(QFile& file, quint64 offset, T& into)
{
    // False on a short read as well, which is how a header cut off by the file's end is noticed.
    return file.seek(static_cast<qint64>(offset)) &&
           file.read(reinterpret_cast<char*>(&into), sizeof(T)) == static_cast<qint64>(sizeof(T));
}

} // namespace

QString sharedObjectProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("无法读取该文件：%1").arg(file.errorString());
    }
    const auto size = static_cast<quint64>(file.size());
    IMAGE_DOS_HEADER dos{};
    if (!readAt(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
        return QStringLiteral("它不是 PE 文件");
    }
    IMAGE_NT_HEADERS64 nt{};
    // e_lfanew is signed, so zero and negative values are refused before the cast would turn them
    // into huge offsets.
    if (dos.e_lfanew <= 0 || !readAt(file, static_cast<quint64>(dos.e_lfanew), nt) ||
        nt.Signature != IMAGE_NT_SIGNATURE) {
        return QStringLiteral("它的 PE 文件头缺失或不完整");
    }
    if (nt.FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        return QStringLiteral("它是为其他处理器构建的");
    }
    if ((nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0) {
        return QStringLiteral("它不是 DLL");
    }
    // The section table follows the optional header, whose length is taken from the file instead
    // of from the struct. With e_lfanew 128, 24 bytes of signature and file header, and an
    // optional header of 240, it starts at 392.
    const quint64 sections = static_cast<quint64>(dos.e_lfanew) +
                             offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                             nt.FileHeader.SizeOfOptionalHeader;
    for (int i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section{};
        if (!readAt(file, sections + static_cast<quint64>(i) * sizeof(section), section)) {
            return QStringLiteral("它的节表不完整");
        }
        // Both fields are 32 bits wide; widening one first keeps the sum from wrapping. A section
        // with no data in the file has size 0 and passes if its offset is not beyond the end.
        if (static_cast<quint64>(section.PointerToRawData) + section.SizeOfRawData > size) {
            return QStringLiteral("它的第 %1 个节超出了文件的 %2 字节（文件不完整）").arg(i).arg(size);
        }
    }
    return {};
}

} // namespace norvale::core

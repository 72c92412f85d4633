/*
 * Decides from the headers alone whether a file is a complete ELF shared object that this process
 * could map. The checks go from the outside in: file header, identity, type and machine, program
 * header table, then each loadable segment, and the first failure is returned as text. Each step
 * relies on the ones before it, so their order matters.
 */
#include "core/bridge/elf_image.h"

#include <QFile>

#include <elf.h>
#include <link.h>

#include <cstring>

namespace norvale::core {

namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#elif defined(__arm__)
constexpr int kMachine = EM_ARM;
#elif defined(__riscv)
constexpr int kMachine = EM_RISCV;
#else
// A negative value switches the processor comparison in sharedObjectProblem off.
constexpr int kMachine = -1; // not checked
#endif

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// A short read counts as a failure, so `into` may be used only after true.
template <typename T> bool readAt(QFile& file, quint64 offset, T& into)
{
    return file.seek(static_cast<qint64>(offset)) &&
           file.read(reinterpret_cast<char*>(&into), sizeof(T)) == static_cast<qint64>(sizeof(T));
}

// Whether [offset, offset + length) lies inside a file of `size` bytes, without overflowing.
bool inside(quint64 offset, quint64 length, quint64 size)
{
    // Subtracting avoids the sum, which could wrap for a huge offset read from the file. With size
    // 100, offset 90 and length 20, 20 <= 10 is false and the range is refused.
    return offset <= size && length <= size - offset;
}

} // namespace

QString sharedObjectProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("无法读取该文件：%1").arg(file.errorString());
    }
    const auto size = static_cast<quint64>(file.size());
    ElfW(Ehdr) header;
    if (size < sizeof(header) || !readAt(file, 0, header)) {
        return QStringLiteral("文件只有 %1 字节，不足一个 ELF 文件头（文件不完整）").arg(size);
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return QStringLiteral("它不是 ELF 文件");
    }
    // Class and byte order come before the wider fields, because those can be read correctly only
    // if the file uses this process's own layout.
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
        return QStringLiteral("它是字长、字节序或版本不符的 ELF 文件");
    }
    if (header.e_type != ET_DYN) {
        return QStringLiteral("它不是共享库（ELF 类型 %1）").arg(header.e_type);
    }
    if (kMachine >= 0 && header.e_machine != kMachine) {
        return QStringLiteral("它是为其他处理器构建的（ELF 机器类型 %1）").arg(header.e_machine);
    }
    // The loop below steps by sizeof(ElfW(Phdr)), so the file's entry size must be the same.
    // PN_XNUM means that the real count is stored elsewhere, and such a file is refused.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum == PN_XNUM) {
        return QStringLiteral("它的程序头表格式有误");
    }
    if (!inside(header.e_phoff, quint64(header.e_phnum) * sizeof(ElfW(Phdr)), size)) {
        return QStringLiteral("它的程序头超出了文件的 %1 字节（文件不完整）").arg(size);
    }
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        if (!readAt(file, header.e_phoff + quint64(i) * sizeof(segment), segment)) {
            return QStringLiteral("无法读取它的第 %1 个程序头：%2").arg(i).arg(file.errorString());
        }
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        if (segment.p_filesz > segment.p_memsz) {
            return QStringLiteral("它的第 %1 个可加载段格式有误").arg(i);
        }
        // Only the bytes taken from the file must lie inside it; the rest of p_memsz is
        // zero-filled memory.
        if (!inside(segment.p_offset, segment.p_filesz, size)) {
            return QStringLiteral("它的第 %1 个可加载段超出了文件的 %2 字节（文件不完整）").arg(i).arg(size);
        }
    }
    return {};
}

} // namespace norvale::core

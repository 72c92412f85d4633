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
constexpr int kMachine = -1; // not checked
#endif

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

template <typename T> bool readAt(QFile& file, quint64 offset, T& into)
{
    return file.seek(static_cast<qint64>(offset)) &&
           file.read(reinterpret_cast<char*>(&into), sizeof(T)) == static_cast<qint64>(sizeof(T));
}

// Whether [offset, offset + length) lies inside a file of `size` bytes, without overflowing.
bool inside(quint64 offset, quint64 length, quint64 size)
{
    return offset <= size && length <= size - offset;
}

} // namespace

QString sharedObjectProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("it cannot be read: %1").arg(file.errorString());
    }
    const auto size = static_cast<quint64>(file.size());
    ElfW(Ehdr) header;
    if (size < sizeof(header) || !readAt(file, 0, header)) {
        return QStringLiteral("it is %1 bytes long, too short for an ELF header (the file is truncated)")
            .arg(size);
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return QStringLiteral("it is not an ELF file");
    }
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
        return QStringLiteral("it is an ELF file of another word size, byte order or version");
    }
    if (header.e_type != ET_DYN) {
        return QStringLiteral("it is not a shared library (ELF type %1)").arg(header.e_type);
    }
    if (kMachine >= 0 && header.e_machine != kMachine) {
        return QStringLiteral("it is built for another machine (ELF machine %1)").arg(header.e_machine);
    }
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum == PN_XNUM) {
        return QStringLiteral("its program header table is malformed");
    }
    if (!inside(header.e_phoff, quint64(header.e_phnum) * sizeof(ElfW(Phdr)), size)) {
        return QStringLiteral("its program headers end past the end of its %1 bytes (the file is truncated)")
            .arg(size);
    }
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        if (!readAt(file, header.e_phoff + quint64(i) * sizeof(segment), segment)) {
            return QStringLiteral("its program header %1 cannot be read: %2").arg(i).arg(file.errorString());
        }
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        if (segment.p_filesz > segment.p_memsz) {
            return QStringLiteral("its loadable segment %1 is malformed").arg(i);
        }
        if (!inside(segment.p_offset, segment.p_filesz, size)) {
            return QStringLiteral(
                       "its loadable segment %1 ends past the end of its %2 bytes (the file is truncated)")
                .arg(i)
                .arg(size);
        }
    }
    return {};
}

} // namespace norvale::core

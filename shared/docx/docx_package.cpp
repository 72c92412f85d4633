/*
 * Converts between zip bytes and a list of named parts, wholly in memory, through libzip calls
 * reached by zipLibrary(). openDocxPackage wraps the input in a buffer source, opens an archive on
 * it and copies out entry after entry with readEntry. zipDocxPackage builds an archive over an
 * empty buffer source, and only zip_close produces the bytes that readSource then fetches. The
 * smart pointers release libzip's handles when a step throws, so the release() and zip_source_keep
 * calls must stay exactly where ownership changes.
 */
#include "shared/docx/docx_package.h"

#include "shared/docx/zip_library.h"

#include <memory>
#include <string>

namespace norvale::shared {

namespace {

// Drops one reference; libzip frees the source when the last one goes.
struct SourceFree {
    void operator()(zip_source_t* source) const { zipLibrary().zip_source_free(source); }
};
// Closes without writing, which suits both the read-only archive and a write that failed midway.
struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zipLibrary().zip_discard(archive); }
};
struct FileClose {
    void operator()(zip_file_t* file) const { zipLibrary().zip_fclose(file); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;
using FilePtr = std::unique_ptr<zip_file_t, FileClose>;

// Holds a zip_error_t for the calls that report into one of their own.
class ZipError {
public:
    ZipError() { zipLibrary().zip_error_init(&m_error); }
    // The error may own the text that zip_error_strerror built, so messageOf copies it into a
    // QString before this runs.
    ~ZipError() { zipLibrary().zip_error_fini(&m_error); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;

    zip_error_t* get() { return &m_error; }

private:
    zip_error_t m_error;
};

[[noreturn]] void failWith(const QString& step, const QString& message)
{
    // Both places are filled in one pass, so a "%2" inside an entry name stays as it is instead of
    // taking the message.
    throw DocxPackageError(QStringLiteral("zip %1 failed: %2").arg(step, message).toStdString());
}

QString messageOf(zip_error_t* error)
{
    const char* message = error != nullptr ? zipLibrary().zip_error_strerror(error) : nullptr;
    return message != nullptr ? QString::fromUtf8(message) : QStringLiteral("unknown error");
}

[[noreturn]] void fail(const QString& step, zip_error_t* error)
{
    failWith(step, messageOf(error));
}

// For zip_fclose, which returns a bare error code and leaves no handle to ask: the code is put
// into a fresh zip_error_t to get its text.
[[noreturn]] void failWithCode(const QString& step, int code)
{
    ZipError error;
    zipLibrary().zip_error_set(error.get(), code, 0);
    fail(step, error.get());
}

QByteArray readEntry(zip_t* archive, zip_uint64_t index, const QString& name)
{
    zip_stat_t stat;
    zipLibrary().zip_stat_init(&stat);
    if (zipLibrary().zip_stat_index(archive, index, 0, &stat) != 0) {
        fail(QStringLiteral("stat of %1").arg(name), zipLibrary().zip_get_error(archive));
    }
    FilePtr file(zipLibrary().zip_fopen_index(archive, index, 0));
    if (!file) {
        fail(QStringLiteral("open of %1").arg(name), zipLibrary().zip_get_error(archive));
    }
    QByteArray bytes;
    // The declared size only saves reallocations, and only up to 1 GiB (1 << 30 bytes); an entry
    // with a larger or unknown size is still read, the array growing as chunks arrive.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size <= static_cast<zip_uint64_t>(1) << 30) {
        bytes.reserve(static_cast<qsizetype>(stat.size));
    }
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t read = zipLibrary().zip_fread(file.get(), chunk, sizeof chunk);
        if (read < 0) {
            fail(QStringLiteral("read of %1").arg(name), zipLibrary().zip_file_get_error(file.get()));
        }
        if (read == 0) {
            break;
        }
        bytes.append(chunk, static_cast<qsizetype>(read));
    }
    // A damaged entry shows only here, when its checksum is compared.
    if (const int closed = zipLibrary().zip_fclose(file.release()); closed != 0) {
        failWithCode(QStringLiteral("close of %1").arg(name), closed);
    }
    return bytes;
}

// The whole content of a buffer source that an archive was written into.
QByteArray readSource(zip_source_t* source)
{
    if (zipLibrary().zip_source_open(source) != 0) {
        fail(QStringLiteral("reopen of the written archive"), zipLibrary().zip_source_error(source));
    }
    QByteArray bytes;
    // The position at the end is the length; the seek back to 0 makes the reading start at the
    // first byte. Once a step fails, the later ones are skipped.
    bool ok = zipLibrary().zip_source_seek(source, 0, SEEK_END) == 0;
    const zip_int64_t length = ok ? zipLibrary().zip_source_tell(source) : -1;
    ok = ok && length >= 0 && zipLibrary().zip_source_seek(source, 0, SEEK_SET) == 0;
    QString problem = ok ? QString() : messageOf(zipLibrary().zip_source_error(source));
    if (ok) {
        bytes.resize(static_cast<qsizetype>(length));
        // A read may return less than asked: with 1000 bytes, a first read of 600 leaves 400 for
        // the next, at offset 600. Zero before the end counts as a failure, since the loop would
        // otherwise not advance.
        for (zip_int64_t done = 0; ok && done < length;) {
            const zip_int64_t read = zipLibrary().zip_source_read(source, bytes.data() + done,
                                                                  static_cast<zip_uint64_t>(length - done));
            if (read <= 0) {
                ok = false;
                problem = read < 0 ? messageOf(zipLibrary().zip_source_error(source))
                                   : QStringLiteral("unexpected end");
            }
            done += read;
        }
    }
    if (!ok) {
        // The message was taken before this close, so the close cannot change it.
        zipLibrary().zip_source_close(source);
        failWith(QStringLiteral("read of the written archive"), problem);
    }
    if (zipLibrary().zip_source_close(source) != 0) {
        fail(QStringLiteral("close of the written archive"), zipLibrary().zip_source_error(source));
    }
    return bytes;
}

} // namespace

DocxPackage openDocxPackage(const QByteArray& zipBytes)
{
    ZipError error;
    // The 0 leaves the buffer with the caller: libzip reads zipBytes in place, and readEntry
    // copies what is kept.
    SourcePtr source(zipLibrary().zip_source_buffer_create(
        zipBytes.constData(), static_cast<zip_uint64_t>(zipBytes.size()), 0, error.get()));
    if (!source) {
        fail(QStringLiteral("buffer"), error.get());
    }
    // ZIP_CHECKCONS adds stricter consistency checks on opening, and an archive that does not pass
    // them is refused. If the open fails, the source still belongs to SourcePtr alone.
    ArchivePtr archive(
        zipLibrary().zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, error.get()));
    if (!archive) {
        fail(QStringLiteral("open"), error.get());
    }
    zipLibrary().zip_source_keep(source.get()); // the archive holds a reference of its own now

    const zip_int64_t count = zipLibrary().zip_get_num_entries(archive.get(), 0);
    if (count < 0) {
        fail(QStringLiteral("entry count"), zipLibrary().zip_get_error(archive.get()));
    }
    DocxPackage package;
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto at = static_cast<zip_uint64_t>(index);
        // The guess flag lets libzip convert names not stored as UTF-8, which fromUtf8 below
        // relies on.
        const char* name = zipLibrary().zip_get_name(archive.get(), at, ZIP_FL_ENC_GUESS);
        if (name == nullptr) {
            fail(QStringLiteral("name of entry %1").arg(index), zipLibrary().zip_get_error(archive.get()));
        }
        const QString partName = QString::fromUtf8(name);
        package.parts.append(
            DocxPackagePart{.name = partName, .bytes = readEntry(archive.get(), at, partName)});
    }
    return package;
}

QByteArray zipDocxPackage(const DocxPackage& package)
{
    ZipError error;
    SourcePtr target(zipLibrary().zip_source_buffer_create(nullptr, 0, 0, error.get()));
    if (!target) {
        fail(QStringLiteral("buffer"), error.get());
    }
    ArchivePtr archive(zipLibrary().zip_open_from_source(target.get(), ZIP_TRUNCATE, error.get()));
    if (!archive) {
        fail(QStringLiteral("create"), error.get());
    }
    zipLibrary().zip_source_keep(target.get()); // read back below, after the archive has let go of it

    for (const DocxPackagePart& part : package.parts) {
        // The bytes are read at zip_close; the package outlives that call.
        SourcePtr data(zipLibrary().zip_source_buffer(archive.get(), part.bytes.constData(),
                                                      static_cast<zip_uint64_t>(part.bytes.size()), 0));
        if (!data) {
            fail(QStringLiteral("buffer of %1").arg(part.name), zipLibrary().zip_get_error(archive.get()));
        }
        const std::string name = part.name.toStdString();
        // Without the overwrite flag a second part of the same name is refused, so duplicate names
        // end in an exception here. Until the add succeeds, the SourcePtr still frees the data.
        const zip_int64_t index =
            zipLibrary().zip_file_add(archive.get(), name.c_str(), data.get(), ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            fail(QStringLiteral("add of %1").arg(part.name), zipLibrary().zip_get_error(archive.get()));
        }
        data.release(); // the archive owns it now
        if (zipLibrary().zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                                  ZIP_CM_DEFLATE, 0) != 0) {
            fail(QStringLiteral("compression of %1").arg(part.name),
                 zipLibrary().zip_get_error(archive.get()));
        }
    }
    // Deflates and writes everything into target. On failure the archive stays open, so its error
    // can be read and ArchivePtr discards it.
    if (zipLibrary().zip_close(archive.get()) != 0) {
        fail(QStringLiteral("write"), zipLibrary().zip_get_error(archive.get()));
    }
    archive.release(); // closed and freed by zip_close
    return readSource(target.get());
}

// Looping over the non-const list detaches it from copies of the package, which keep their old
// bytes.
void putPackagePart(DocxPackage& package, const QString& partName, QByteArray bytes)
{
    for (DocxPackagePart& part : package.parts) {
        if (part.name == partName) {
            part.bytes = std::move(bytes);
            return;
        }
    }
    package.parts.append(DocxPackagePart{.name = partName, .bytes = std::move(bytes)});
}

// Names compare exactly, case included; the first match wins.
const DocxPackagePart* findPackagePart(const DocxPackage& package, QStringView partName)
{
    for (const DocxPackagePart& part : package.parts) {
        if (part.name == partName) {
            return &part;
        }
    }
    return nullptr;
}

const DocxPackagePart* findContentTypesPart(const DocxPackage& package)
{
    return findPackagePart(package, u"[Content_Types].xml");
}

} // namespace norvale::shared

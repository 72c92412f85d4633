#include "shared/docx/zip_library.h"

#include "shared/docx/docx_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace norvale::shared {

namespace {

template <typename Fn> void resolveInto(QLibrary& library, const char* name, Fn& into)
{
    into = reinterpret_cast<Fn>(library.resolve(name));
    if (into == nullptr) {
        throw DocxPackageError(QStringLiteral("zip library lacks %1: %2")
                                   .arg(QLatin1String(name), library.errorString())
                                   .toStdString());
    }
}

ZipLibrary loadZipLibrary()
{
    // Kept loaded for the rest of the process: QLibrary does not unload on destruction.
#ifdef Q_OS_WIN
    // The bundle's own copy beside the app, by its full path: a search by name would look in the
    // working folder and PATH first.
    QLibrary library(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/libzip.dll")));
#else
    QLibrary library(QStringLiteral("zip"), 4);
#endif
    if (!library.load()) {
        throw DocxPackageError(
            QStringLiteral("zip library could not be loaded: %1").arg(library.errorString()).toStdString());
    }
    ZipLibrary zip{};
#define NORVALE_RESOLVE_ZIP(name) resolveInto(library, #name, zip.name)
    NORVALE_RESOLVE_ZIP(zip_close);
    NORVALE_RESOLVE_ZIP(zip_discard);
    NORVALE_RESOLVE_ZIP(zip_error_fini);
    NORVALE_RESOLVE_ZIP(zip_error_init);
    NORVALE_RESOLVE_ZIP(zip_error_set);
    NORVALE_RESOLVE_ZIP(zip_error_strerror);
    NORVALE_RESOLVE_ZIP(zip_fclose);
    NORVALE_RESOLVE_ZIP(zip_file_add);
    NORVALE_RESOLVE_ZIP(zip_file_get_error);
    NORVALE_RESOLVE_ZIP(zip_fopen_index);
    NORVALE_RESOLVE_ZIP(zip_fread);
    NORVALE_RESOLVE_ZIP(zip_get_error);
    NORVALE_RESOLVE_ZIP(zip_get_name);
    NORVALE_RESOLVE_ZIP(zip_get_num_entries);
    NORVALE_RESOLVE_ZIP(zip_open_from_source);
    NORVALE_RESOLVE_ZIP(zip_set_file_compression);
    NORVALE_RESOLVE_ZIP(zip_source_buffer);
    NORVALE_RESOLVE_ZIP(zip_source_buffer_create);
    NORVALE_RESOLVE_ZIP(zip_source_close);
    NORVALE_RESOLVE_ZIP(zip_source_error);
    NORVALE_RESOLVE_ZIP(zip_source_free);
    NORVALE_RESOLVE_ZIP(zip_source_keep);
    NORVALE_RESOLVE_ZIP(zip_source_open);
    NORVALE_RESOLVE_ZIP(zip_source_read);
    NORVALE_RESOLVE_ZIP(zip_source_seek);
    NORVALE_RESOLVE_ZIP(zip_source_tell);
    NORVALE_RESOLVE_ZIP(zip_stat_index);
    NORVALE_RESOLVE_ZIP(zip_stat_init);
#undef NORVALE_RESOLVE_ZIP
    return zip;
}

} // namespace

const ZipLibrary& zipLibrary()
{
    // A throwing initialiser leaves the static unset: the next call loads again.
    static const ZipLibrary zip = loadZipLibrary();
    return zip;
}

} // namespace norvale::shared

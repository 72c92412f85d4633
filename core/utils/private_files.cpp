#include "core/utils/private_files.h"

#include "core/utils/native_files.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace norvale::core {

namespace {

namespace fs = std::filesystem;

fs::path nativePath(const QString& path)
{
    return nativeFsPath(path);
}

// Owner-only, and never through a link: a link's target is not ours to change. On Windows a folder
// takes the rights of the one it is made in, and Norvale's live in the user's own profile, which
// only the user (and the system) may open: there is no mode to set.
void restrictFolder(const fs::path& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
#else
    std::error_code error;
    if (entryStatus(folder, error).type() == fs::file_type::directory) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
#endif
}

} // namespace

bool makePrivateFolders(const QString& folder)
{
    std::error_code error;
    const fs::path target = fs::absolute(nativePath(folder), error).lexically_normal();
    if (error) {
        return false;
    }
    fs::path current;
    for (const fs::path& part : target) {
        current /= part;
        // A drive or the server of a network path ("C:", "\\server") is never made here, whether or not it
        // reads as a folder.
        if (part.empty() || current == target.root_name() || current == target.root_path() ||
            fs::is_directory(current, error)) {
            continue;
        }
        if (!fs::create_directory(current, error)) {
            if (fs::is_directory(current, error)) {
                continue; // made by someone else in the meantime
            }
            return false;
        }
#ifndef Q_OS_WIN
        // The umask only ever takes rights away; replacing them makes the mode exact.
        fs::permissions(current, fs::perms::owner_all, fs::perm_options::replace, error);
        if (error) {
            return false;
        }
#endif
    }
    return fs::is_directory(target, error);
}

QString misplacedNorvaleFolder(const QString& base, const QString& relative)
{
    QString current = base + QStringLiteral("/Norvale");
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = -1; i < parts.size(); ++i) {
        if (i >= 0) {
            current += QLatin1Char('/') + parts[i];
        }
        std::error_code error;
        const fs::file_type type = entryStatus(nativePath(current), error).type();
        if (type == fs::file_type::not_found || error) {
            return {}; // what is missing below it is made by us; what cannot be seen fails later
        }
        if (type != fs::file_type::directory) {
            return current;
        }
    }
    return {};
}

bool makeNorvaleFolder(const QString& base, const QString& relative)
{
    if (!misplacedNorvaleFolder(base, relative).isEmpty()) {
        return false;
    }
    QString current = base + QStringLiteral("/Norvale");
    if (!makePrivateFolders(relative.isEmpty() ? current : current + QLatin1Char('/') + relative)) {
        return false;
    }
    restrictFolder(nativePath(current));
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + part;
        restrictFolder(nativePath(current));
    }
    return true;
}

bool openPrivateFile(QFile& file, QIODevice::OpenMode mode)
{
    const bool existed = QFileInfo::exists(file.fileName());
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(mode, ownerOnly)) {
        return false;
    }
    if (!existed) {
        file.setPermissions(ownerOnly); // exact, whatever the umask took away
    }
    return true;
}

} // namespace norvale::core

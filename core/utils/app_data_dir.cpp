/*
 * Finds the per-user data folder by trying environment variables in order, through a reader that
 * can be swapped. nonEmpty turns an empty value into an absent one, so both move on to the next
 * choice.
 */
#include "core/utils/app_data_dir.h"

#include <QDir>
#include <QtGlobal>

namespace norvale::core {

namespace {

std::optional<QString> nonEmpty(const EnvReader& readEnv, const QString& name)
{
    std::optional<QString> value = readEnv(name);
    if (value && value->isEmpty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<QString> readProcessEnv(const QString& name)
{
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData())) {
        return std::nullopt;
    }
    return qEnvironmentVariable(key.constData());
}

QString appDataDir()
{
    return appDataDirFrom(readProcessEnv);
}

QString appDataDirFrom(const EnvReader& readEnv)
{
    // Tried on every platform, so a non-empty APPDATA wins over XDG_DATA_HOME outside Windows too.
    if (auto appData = nonEmpty(readEnv, QStringLiteral("APPDATA"))) {
        return *appData;
    }
#ifdef Q_OS_WIN
    return {};
#else
    if (auto dataHome = nonEmpty(readEnv, QStringLiteral("XDG_DATA_HOME"))) {
        return *dataHome;
    }
    return QDir::homePath() + QStringLiteral("/.local/share");
#endif
}

} // namespace norvale::core

#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace norvale::core {

// Reads one environment variable: nothing when it is unset or cannot be read.
using EnvReader = std::function<std::optional<QString>(const QString& name)>;

// The process environment as an EnvReader.
std::optional<QString> readProcessEnv(const QString& name);

// The per-user application data folder under which "Norvale/" lives: APPDATA when it is set and
// not empty; elsewhere than on Windows, XDG_DATA_HOME when set and not empty, else ~/.local/share.
// On Windows an unset or empty APPDATA gives an empty text (no such folder).
QString appDataDir();

// The same rule over the given environment (tests, and the logger's injected environment).
QString appDataDirFrom(const EnvReader& readEnv);

} // namespace norvale::core

#pragma once

// The configuration store of the native core: text values under text keys, and the user's common
// terms as one list. Every operation is a guarded call under the tag `config`: failures come back as
// Err (already logged), never thrown.

#include "core/api/api_providers.h"
#include "core/errors/result.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvale::core {

class ConfigService {
public:
    explicit ConfigService(std::shared_ptr<ApiPort> port) : m_port(std::move(port)) {}

    // The stored text, or nothing when the key was never written. Guarded as "get <key>".
    QCoro::Task<Result<std::optional<QString>>> get(const QString& key) const;
    // Guarded as "set <key>"; logs "set <key>" once stored (never the value).
    QCoro::Task<Result<void>> set(const QString& key, const QString& value) const;
    // The common terms, or nothing when they were never saved.
    QCoro::Task<Result<std::optional<QStringList>>> getWorkBackground() const;
    QCoro::Task<Result<void>> setWorkBackground(const QStringList& terms) const;

private:
    std::shared_ptr<ApiPort> m_port;
};

inline const platform::Provider<std::shared_ptr<ConfigService>> configServiceProvider{
    QStringLiteral("configServiceProvider"), &serviceOverPort<ConfigService>};

} // namespace norvale::core

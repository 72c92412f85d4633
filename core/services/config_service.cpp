/*
 * Forwards each configuration operation to the port through guardApi, which turns failures into an
 * Err. The lambdas capture the port and the arguments by value, because the task may still be
 * running after the caller's references, or this service, are gone.
 */
#include "core/services/config_service.h"

#include "core/errors/guard_api.h"
#include "core/services/service_calls.h"

namespace norvale::core {

namespace {
const QString kTag = QStringLiteral("config");
}

QCoro::Task<Result<std::optional<QString>>> ConfigService::get(const QString& key) const
{
    return guardApi(kTag, QStringLiteral("get ") + key,
                    [port = m_port, key] { return port->configGet(key); });
}

QCoro::Task<Result<void>> ConfigService::set(const QString& key, const QString& value) const
{
    return guardApi(kTag, QStringLiteral("set ") + key, [port = m_port, key, value] {
        // The logging wraps the port's task inside the guarded lambda, so a failed write reaches
        // the guard and is not logged as stored.
        return detail::logAfterSuccess(port->configSet(key, value), kTag, QStringLiteral("set ") + key);
    });
}

QCoro::Task<Result<std::optional<QStringList>>> ConfigService::getWorkBackground() const
{
    return guardApi(kTag, QStringLiteral("getWorkBackground"),
                    [port = m_port] { return port->getWorkBackground(); });
}

QCoro::Task<Result<void>> ConfigService::setWorkBackground(const QStringList& terms) const
{
    return guardApi(kTag, QStringLiteral("setWorkBackground"),
                    [port = m_port, terms] { return port->setWorkBackground(terms); });
}

} // namespace norvale::core

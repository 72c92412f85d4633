/*
 * Logs the failures that runGuarded catches and, for those that are no ApiError, also builds the
 * QsException it returns.
 */
#include "core/errors/guard_api.h"

namespace norvale::core::detail {

void logGuardedApiError(const QString& tag, const QString& op, const ApiError& error)
{
    logWarn(tag, op + QStringLiteral(" failed: ") + error.code() + QLatin1Char(' ') + error.message(),
            QString::fromUtf8(error.what()));
}

QsException logGuardedUnexpected(const QString& tag, const QString& op, std::exception_ptr error)
{
    const QString text = platform::describeException(error);
    logWarn(tag, op + QStringLiteral(" unexpected: ") + text, text);
    // errorMessageFor shows this text only if an internalError pass-through rule matches.
    return QsException(QsErrorCode::internalError, text);
}

} // namespace norvale::core::detail

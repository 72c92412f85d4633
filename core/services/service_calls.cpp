/*
 * Logs a success line after an awaited call; a throw from the call skips the logging.
 */
#include "core/services/service_calls.h"

namespace norvale::core::detail {

QCoro::Task<void> logAfterSuccess(QCoro::Task<void> call, QString tag, QString line)
{
    co_await std::move(call);
    logInfo(tag, line);
}

} // namespace norvale::core::detail

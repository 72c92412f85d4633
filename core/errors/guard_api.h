#pragma once

// The guarded call: awaits a native call and turns every failure into an Err, logged once as a
// warning under the caller's tag. It never throws.
//
//     QCoro::Task<Result<void>> MeetingService::pause(QString meetingId)
//     {
//         return guardApi(QStringLiteral("meeting"), QStringLiteral("pause"),
//                         [port = m_port, meetingId] { return port->pause(meetingId); });
//     }
//
// The body is called inside the guard, so a call that fails at once (it throws before returning
// its task) is caught just like one whose reply fails later.
// - An ApiError: "<op> failed: <code> <message>", Err(QsException::fromApiError(error)).
// - Anything else (a panic, a decoding failure, a state error, ...): "<op> unexpected: <text>",
//   Err(QsException(internalError, <text>)) without a raw code.

#include "core/errors/result.h"
#include "core/log/logger.h"
#include "platform/async/uncaught.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <type_traits>

namespace norvale::core {

namespace detail {

template <typename Task> struct TaskValue;
template <typename T> struct TaskValue<QCoro::Task<T>> {
    using type = T;
};

void logGuardedApiError(const QString& tag, const QString& op, const ApiError& error);
QsException logGuardedUnexpected(const QString& tag, const QString& op, std::exception_ptr error);

template <typename T>
QCoro::Task<Result<T>> runGuarded(QString tag, QString op, std::function<QCoro::Task<T>()> body)
{
    try {
        QCoro::Task<T> call = body();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return Result<T>(Ok<void>{});
        } else {
            T value = co_await std::move(call);
            co_return Result<T>(Ok<T>{std::move(value)});
        }
    } catch (const ApiError& error) {
        logGuardedApiError(tag, op, error);
        co_return Result<T>(Err{QsException::fromApiError(error)});
    } catch (...) {
        co_return Result<T>(Err{logGuardedUnexpected(tag, op, std::current_exception())});
    }
}

} // namespace detail

// `body` returns the QCoro::Task of one native call (typically a port operation).
template <typename Body>
auto guardApi(QString tag, QString op, Body body)
    -> QCoro::Task<Result<typename detail::TaskValue<std::invoke_result_t<Body&>>::type>>
{
    using T = typename detail::TaskValue<std::invoke_result_t<Body&>>::type;
    return detail::runGuarded<T>(std::move(tag), std::move(op),
                                 std::function<QCoro::Task<T>()>(std::move(body)));
}

} // namespace norvale::core

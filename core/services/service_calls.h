#pragma once

// Small pieces the domain services share.

#include "core/log/logger.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace norvale::core::detail {

// Awaits `call` and, once it has succeeded, logs `line` at info under `tag`. A failure passes
// through unlogged (the guard around it logs it).
QCoro::Task<void> logAfterSuccess(QCoro::Task<void> call, QString tag, QString line);

// The same for a call with a result; the line is made from the result.
template <typename T>
QCoro::Task<T> logAfterSuccess(QCoro::Task<T> call, QString tag, std::function<QString(const T&)> line)
{
    T value = co_await std::move(call);
    logInfo(tag, line(value));
    co_return value;
}

} // namespace norvale::core::detail

#pragma once

#include "platform/async/uncaught.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <utility>

namespace norvale::platform {

namespace detail {

template <typename T> QCoro::Task<> runDetached(QString origin, QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(origin, std::current_exception());
    }
}

} // namespace detail

// Lets `task` run to its end without anyone awaiting it. Whatever it throws goes to the
// uncaught-error hook under `origin`, never lost silently. The task has started already (tasks
// start eagerly); the objects it uses must outlive it or be checked after each of its awaits.
template <typename T> void detach(const QString& origin, QCoro::Task<T> task)
{
    // The returned task is dropped at once; its frame frees itself when it finishes.
    detail::runDetached<T>(origin, std::move(task));
}

} // namespace norvale::platform

#pragma once

// A call to the port made directly, inside the caller's own error handling: its value, or the
// ordinary failure it ended with (a native error, a failure before dispatch, a lost core). A defect
// of the program (a std::logic_error) is no ordinary failure and goes on up.
//
//     QCoro::Task<Attempt<bool>> call = attempt<bool>([api] { return api->isDriverAlive(); });
//     const Attempt<bool> alive = co_await std::move(call);
//     if (!alive.ok()) {
//         logWarn(kTag, QStringLiteral("driver check failed"), alive.error);
//     }

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

namespace norvale::core {

template <typename T> struct Attempt {
    std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>> value{};
    std::exception_ptr error;
    bool ok() const { return !error; }
};

// Throws `error` again when it is a defect of the program; returns for any other failure.
void rethrowDefect(std::exception_ptr error);

template <typename T> QCoro::Task<Attempt<T>> attempt(std::function<QCoro::Task<T>()> call)
{
    Attempt<T> out;
    try {
        QCoro::Task<T> running = call();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(running);
        } else {
            out.value = co_await std::move(running);
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    if (out.error) {
        rethrowDefect(out.error);
    }
    co_return out;
}

} // namespace norvale::core

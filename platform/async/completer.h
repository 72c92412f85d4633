#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace norvale::platform {

namespace detail {

template <typename T> struct CompleterState {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        auto pending = std::move(waiters);
        waiters.clear();
        for (auto handle : pending) {
            handle.resume();
        }
    }
};

template <typename T> struct CompleterAwaiter {
    std::shared_ptr<CompleterState<T>> state;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    T await_resume()
    {
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            // Every waiter gets the value: copy it where it can be copied.
            if constexpr (std::is_copy_constructible_v<T>) {
                return *state->value;
            } else {
                return std::move(*state->value);
            }
        }
    }
};

} // namespace detail

// A one-shot result that some code completes and other code awaits, like a promise/future pair.
// Completing or failing a second time is ignored (the first outcome stands), which makes races
// between a reply and a time-out simple to write. Waiters resume inside complete()/fail().
template <typename T = void> class Completer {
public:
    Completer() : m_state(std::make_shared<detail::CompleterState<T>>()) {}

    bool isCompleted() const { return m_state->done; }

    template <typename U = T>
    requires(!std::is_void_v<U>) bool complete(U value)
    {
        if (m_state->done) {
            return false;
        }
        m_state->value.emplace(std::move(value));
        m_state->finish();
        return true;
    }

    template <typename U = T>
    requires std::is_void_v<U>
    bool complete()
    {
        if (m_state->done) {
            return false;
        }
        m_state->value.emplace();
        m_state->finish();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (m_state->done) {
            return false;
        }
        m_state->error = std::move(error);
        m_state->finish();
        return true;
    }

    // Awaitable directly: `co_await completer.wait();`
    detail::CompleterAwaiter<T> wait() const { return detail::CompleterAwaiter<T>{m_state}; }

    // The outcome as a task (for APIs that hand out QCoro::Task<T>).
    QCoro::Task<T> future() const { return awaitState(m_state); }

private:
    static QCoro::Task<T> awaitState(std::shared_ptr<detail::CompleterState<T>> state)
    {
        // The awaiter lives in a named local: g++ 12 frees a braced temporary awaiter too early.
        detail::CompleterAwaiter<T> awaiter{std::move(state)};
        if constexpr (std::is_void_v<T>) {
            co_await awaiter;
        } else {
            co_return co_await awaiter;
        }
    }

    std::shared_ptr<detail::CompleterState<T>> m_state;
};

} // namespace norvale::platform

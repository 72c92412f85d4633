#pragma once

// The outcome of a guarded native call: Ok with the value, or Err with a QsException.
//
//     Result<QList<MeetingSummary>> listed = co_await meetings->listMeetings();
//     if (!listed.isOk()) {
//         showAppError(this, errorMessageFor(listed.error()));
//         co_return;
//     }
//     show(listed.value());
//
// or, with both branches as functions, `listed.when(onMeetings, onError)`.

#include "core/errors/qs_exception.h"

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace norvale::core {

template <typename T> struct Ok {
    T value;
    bool operator==(const Ok&) const = default;
};
template <> struct Ok<void> {
    bool operator==(const Ok&) const = default;
};
template <typename T> Ok(T) -> Ok<T>;
Ok()->Ok<void>;

struct Err {
    QsException error;
    bool operator==(const Err&) const = default;
};

template <typename T> class [[nodiscard]] Result {
public:
    using Value = T;

    Result(Ok<T> ok) : m_outcome(std::move(ok)) {}
    template <typename U>
    requires(!std::is_void_v<T> && !std::is_same_v<U, T> && std::is_convertible_v<U, T>) Result(Ok<U> ok)
        : m_outcome(Ok<T>{T(std::move(ok.value))})
    {
    }
    Result(Err err) : m_outcome(std::move(err)) {}

    bool isOk() const { return m_outcome.index() == 0; }
    bool isErr() const { return m_outcome.index() == 1; }

    // The value of an Ok; an Err throws its QsException.
    template <typename U = T>
    requires(!std::is_void_v<U>) const U& value() const
    {
        if (isErr()) {
            throw std::get<1>(m_outcome).error;
        }
        return std::get<0>(m_outcome).value;
    }

    // The error of an Err; asking an Ok for its error is a programming fault.
    const QsException& error() const
    {
        if (isOk()) {
            throw std::logic_error("Result::error() called on Ok");
        }
        return std::get<1>(m_outcome).error;
    }

    // Calls `onOk` with the value of an Ok (with nothing for Result<void>) or `onErr` with the error
    // of an Err, and returns what the branch returns.
    template <typename OnOk, typename OnErr> decltype(auto) when(OnOk&& onOk, OnErr&& onErr) const
    {
        if (isErr()) {
            return std::forward<OnErr>(onErr)(std::get<1>(m_outcome).error);
        }
        if constexpr (std::is_void_v<T>) {
            return std::forward<OnOk>(onOk)();
        } else {
            return std::forward<OnOk>(onOk)(std::get<0>(m_outcome).value);
        }
    }

    bool operator==(const Result&) const = default;

private:
    std::variant<Ok<T>, Err> m_outcome;
};

} // namespace norvale::core

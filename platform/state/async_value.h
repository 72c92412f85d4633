#pragma once

#include "platform/async/uncaught.h"

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace norvale::platform {

// The value of an asynchronous provider: loading, data or error.
//
// A provider that is loading again after a refresh (ProviderContainer::invalidate) keeps the outcome
// of its previous run, so `isLoading()` can be true while `hasValue()` or `hasError()` also holds:
// a screen may go on showing the old list, or the old failure, until the new run settles. A settled
// value has exactly one of data or error and is never loading.
template <typename T> class AsyncValue {
public:
    // `void` providers complete without a value; their data is an empty marker.
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static AsyncValue loading() { return AsyncValue(); }

    template <typename U = T>
    requires(!std::is_void_v<U>) static AsyncValue data(U value)
    {
        AsyncValue result;
        result.m_loading = false;
        result.m_value.emplace(std::move(value));
        return result;
    }

    template <typename U = T>
    requires std::is_void_v<U>
    static AsyncValue data()
    {
        AsyncValue result;
        result.m_loading = false;
        result.m_value.emplace();
        return result;
    }

    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue result;
        result.m_loading = false;
        result.m_errorText = describeException(error);
        result.m_error = std::move(error);
        return result;
    }

    // This outcome as the previous one of a new run: loading, keeping data or error.
    AsyncValue reloading() const
    {
        AsyncValue result = *this;
        result.m_loading = true;
        return result;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return static_cast<bool>(m_error); }

    // The data. Without data it rethrows the error, or throws std::logic_error while loading.
    const Stored& value() const
    {
        if (!m_value) {
            if (m_error) {
                std::rethrow_exception(m_error);
            }
            throw std::logic_error("AsyncValue has no value yet");
        }
        return *m_value;
    }

    std::exception_ptr error() const { return m_error; }
    // A readable one-line form of the error (empty without one), for logs and error pages.
    const QString& errorText() const { return m_errorText; }

private:
    AsyncValue() = default;

    bool m_loading = true;
    std::optional<Stored> m_value;
    std::exception_ptr m_error;
    QString m_errorText;
};

} // namespace norvale::platform

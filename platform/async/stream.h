#pragma once

#include "platform/async/uncaught.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace norvale::platform {

// An RAII listener registration: dropping it (or cancel()) stops delivery at once, also when it
// happens while an item is being delivered.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto cancelNow = std::exchange(m_cancel, nullptr)) {
            cancelNow();
        }
    }
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

namespace detail {

template <typename T> struct StreamCore {
    struct Listener {
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
        bool active = true;
    };

    std::vector<std::shared_ptr<Listener>> listeners;
    bool closed = false;
    QString name;
    std::function<void()> onLastCancel;

    // Delivery goes over a snapshot, and each listener's flag is checked right before its call,
    // so a listener may cancel itself or others, or add new ones, while an item is delivered.
    template <typename Fn> void forEach(Fn&& fn)
    {
        const auto snapshot = listeners;
        for (const auto& listener : snapshot) {
            if (listener->active) {
                fn(*listener);
            }
        }
    }

    void remove(const std::shared_ptr<Listener>& listener)
    {
        listener->active = false;
        std::erase(listeners, listener);
        if (listeners.empty() && onLastCancel) {
            onLastCancel();
        }
    }
};

} // namespace detail

// The listening side of a broadcast stream of T with data, error and end items. An error item
// does not end the stream. Copies share one stream. Late listeners of an ended stream are told
// at once that it ended.
template <typename T> class Stream {
public:
    Stream() = default;

    Subscription listen(std::function<void(const T&)> onData,
                        std::function<void(std::exception_ptr)> onError = {},
                        std::function<void()> onDone = {}) const
    {
        if (!m_core) {
            return {};
        }
        auto listener = std::make_shared<typename detail::StreamCore<T>::Listener>();
        listener->onData = std::move(onData);
        listener->onError = std::move(onError);
        listener->onDone = std::move(onDone);
        if (m_core->closed) {
            if (listener->onDone) {
                listener->onDone();
            }
            return {};
        }
        m_core->listeners.push_back(listener);
        std::weak_ptr<detail::StreamCore<T>> weakCore = m_core;
        return Subscription([weakCore, listener] {
            if (auto core = weakCore.lock()) {
                core->remove(listener);
            } else {
                listener->active = false;
            }
        });
    }

    bool isValid() const { return static_cast<bool>(m_core); }
    bool isClosed() const { return !m_core || m_core->closed; }
    int listenerCount() const { return m_core ? static_cast<int>(m_core->listeners.size()) : 0; }

private:
    template <typename> friend class StreamController;
    explicit Stream(std::shared_ptr<detail::StreamCore<T>> core) : m_core(std::move(core)) {}
    std::shared_ptr<detail::StreamCore<T>> m_core;
};

// The sending side of a broadcast stream.
template <typename T> class StreamController {
public:
    explicit StreamController(QString name = QStringLiteral("stream"))
        : m_core(std::make_shared<detail::StreamCore<T>>())
    {
        m_core->name = std::move(name);
    }

    Stream<T> stream() const { return Stream<T>(m_core); }

    void add(const T& value)
    {
        if (m_core->closed) {
            return;
        }
        auto core = m_core; // keep alive while listeners run
        core->forEach([&](auto& listener) {
            if (listener.onData) {
                listener.onData(value);
            }
        });
    }

    // Delivers an error item; the stream goes on. When there are listeners but none of them takes
    // errors, the error is reported as uncaught so that it is not lost; with no listener it is dropped
    // like any other item.
    void addError(std::exception_ptr error)
    {
        if (m_core->closed) {
            return;
        }
        auto core = m_core;
        const bool anyListener = !core->listeners.empty();
        bool handled = false;
        core->forEach([&](auto& listener) {
            if (listener.onError) {
                handled = true;
                listener.onError(error);
            }
        });
        if (anyListener && !handled) {
            reportUncaught(core->name, error);
        }
    }

    void close()
    {
        if (m_core->closed) {
            return;
        }
        auto core = m_core;
        core->closed = true;
        core->forEach([&](auto& listener) {
            listener.active = false;
            if (listener.onDone) {
                listener.onDone();
            }
        });
        core->listeners.clear();
    }

    bool isClosed() const { return m_core->closed; }
    bool hasListeners() const { return !m_core->listeners.empty(); }
    // Called when the last listener cancels (a native stream can then stop its sink).
    void setOnLastCancel(std::function<void()> callback) { m_core->onLastCancel = std::move(callback); }

private:
    std::shared_ptr<detail::StreamCore<T>> m_core;
};

} // namespace norvale::platform

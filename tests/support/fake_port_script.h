#pragma once

// The scripting core of the fake port (fake_api_port.h): how one operation's calls are answered
// and recorded (CallScript), and the streams a stream operation hands out (StreamScript).

#include "core/bridge/core_bindings.h"
#include "core/bridge/core_errors.h"
#include "platform/async/completer.h"
#include "platform/async/stream.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace norvale::test {

// The failure of a call that was still waiting when its FakeApiPort went away.
class FakeApiPortGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ReplyTiming { nextTurn, immediate };

class FakeApiPort;

namespace fake_port_detail {

// What every script shares with its port.
class ScriptBase {
public:
    ScriptBase(FakeApiPort& port, const core::CoreFunction& function) : m_port(port), m_function(function) {}
    virtual ~ScriptBase() = default;
    // Fails every call still waiting (the port is going away, or drops what waits); `why` ends the
    // failure's text: "was destroyed", "dropped the call".
    virtual void abandon(const char* why) = 0;
    // Calls without an outcome yet: replies still on their way, held calls, calls that never settle.
    virtual std::size_t waitingCount() const = 0;
    QString name() const { return QString::fromLatin1(m_function.name); }

protected:
    void schedule(std::function<void()> settle) const;
    bool isStrict() const;
    std::exception_ptr unscriptedError() const;

    FakeApiPort& m_port;
    core::CoreFunction m_function;
};

// What an operation was called with, in call order.
template <typename... A> class RecordedCalls : public ScriptBase {
public:
    using ScriptBase::ScriptBase;

    const std::vector<std::tuple<A...>>& calls() const { return m_calls; }
    std::size_t callCount() const { return m_calls.size(); }
    const std::tuple<A...>& lastCall() const
    {
        if (m_calls.empty()) {
            throw std::logic_error(("FakeApiPort: " + name() + " was never called").toStdString());
        }
        return m_calls.back();
    }

protected:
    void record(const A&... args) { m_calls.emplace_back(args...); }

private:
    std::vector<std::tuple<A...>> m_calls;
};

template <typename... A> QStringList argumentTexts(const A&... args)
{
    QStringList texts;
    (texts.append(platform::toText(args)), ...);
    return texts;
}

} // namespace fake_port_detail

// The script of one request operation: how its calls are answered, and what they were called with.
template <typename R, typename... A> class CallScript final : public fake_port_detail::RecordedCalls<A...> {
public:
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    using Handler = std::function<R(const A&...)>;

    using fake_port_detail::RecordedCalls<A...>::RecordedCalls;
    using fake_port_detail::ScriptBase::name;

    // ---- the standing answer ----
    template <typename U = R>
    requires(!std::is_void_v<U>) CallScript& reply(Value value)
    {
        return standing(Action::ofValue(std::move(value)));
    }
    template <typename U = R>
    requires std::is_void_v<U> CallScript& reply() { return standing(Action::ofValue(std::monostate{})); }
    CallScript& fail(std::exception_ptr error)
    {
        return standing(Action::ofKind(Kind::error, std::move(error)));
    }
    // Fails with ApiError(code, message).
    CallScript& fail(const QString& code, const QString& message) { return fail(apiError(code, message)); }
    // Fails with CorePanicError(message).
    CallScript& panic(const QString& message)
    {
        return fail(std::make_exception_ptr(core::CorePanicError(message)));
    }
    CallScript& throwAtCall(std::exception_ptr error)
    {
        return standing(Action::ofKind(Kind::throwAtCall, std::move(error)));
    }
    CallScript& never() { return standing(Action::ofKind(Kind::never)); }
    CallScript& hold() { return standing(Action::ofKind(Kind::hold)); }
    CallScript& handle(Handler handler)
    {
        Action action = Action::ofKind(Kind::handler);
        action.handler = std::move(handler);
        return standing(std::move(action));
    }

    // ---- one-shot answers, used in order before the standing one ----
    template <typename U = R>
    requires(!std::is_void_v<U>) CallScript& replyOnce(Value value)
    {
        return once(Action::ofValue(std::move(value)));
    }
    template <typename U = R>
    requires std::is_void_v<U> CallScript& replyOnce() { return once(Action::ofValue(std::monostate{})); }
    CallScript& failOnce(std::exception_ptr error)
    {
        return once(Action::ofKind(Kind::error, std::move(error)));
    }
    CallScript& failOnce(const QString& code, const QString& message)
    {
        return failOnce(apiError(code, message));
    }
    CallScript& throwOnce(std::exception_ptr error)
    {
        return once(Action::ofKind(Kind::throwAtCall, std::move(error)));
    }
    CallScript& neverOnce() { return once(Action::ofKind(Kind::never)); }
    CallScript& holdOnce() { return once(Action::ofKind(Kind::hold)); }

    // ---- held calls, released in any order ----
    // Held calls not yet released, in call order; release and releaseError take that index.
    std::size_t heldCount() const { return m_held.size(); }
    template <typename U = R>
    requires(!std::is_void_v<U>) void release(std::size_t index, Value value)
    {
        takeHeld(index).complete(std::move(value));
    }
    template <typename U = R>
    requires std::is_void_v<U>
    void release(std::size_t index) { takeHeld(index).complete(); }
    void releaseError(std::size_t index, std::exception_ptr error) { takeHeld(index).fail(std::move(error)); }

    // Used by FakeApiPort for each call.
    QCoro::Task<R> answer(const A&... args)
    {
        this->record(args...);
        Action action = nextAction();
        if (action.kind == Kind::throwAtCall) {
            std::rethrow_exception(action.error);
        }
        platform::Completer<R> completer;
        m_waiting.push_back(completer);
        switch (action.kind) {
        case Kind::value:
            settleLater(completer, std::move(*action.value), nullptr);
            break;
        case Kind::error:
            settleLater(completer, std::nullopt, action.error);
            break;
        case Kind::handler:
            try {
                if constexpr (std::is_void_v<R>) {
                    action.handler(args...);
                    settleLater(completer, std::monostate{}, nullptr);
                } else {
                    settleLater(completer, action.handler(args...), nullptr);
                }
            } catch (...) {
                settleLater(completer, std::nullopt, std::current_exception());
            }
            break;
        case Kind::hold:
            m_held.push_back(completer);
            break;
        case Kind::never:
        case Kind::throwAtCall:
            break;
        }
        return core::detail::awaitReply<R>(std::move(completer));
    }

    void abandon(const char* why) override
    {
        // Failing a call resumes its caller, which may call again: only the calls waiting now go.
        std::vector<platform::Completer<R>> waiting = std::move(m_waiting);
        m_waiting.clear();
        m_held.clear();
        for (auto& completer : waiting) {
            completer.fail(std::make_exception_ptr(FakeApiPortGone(
                ("FakeApiPort " + QString::fromLatin1(why) + " before " + name() + " was answered")
                    .toStdString())));
        }
    }
    std::size_t waitingCount() const override
    {
        return static_cast<std::size_t>(std::count_if(m_waiting.cbegin(), m_waiting.cend(),
                                                      [](const auto& c) { return !c.isCompleted(); }));
    }

private:
    enum class Kind { value, error, throwAtCall, never, hold, handler };
    struct Action {
        Kind kind = Kind::value;
        std::optional<Value> value;
        std::exception_ptr error;
        Handler handler;

        static Action ofValue(Value value)
        {
            Action action;
            action.value.emplace(std::move(value));
            return action;
        }
        static Action ofKind(Kind kind, std::exception_ptr error = nullptr)
        {
            Action action;
            action.kind = kind;
            action.error = std::move(error);
            return action;
        }
    };

    static std::exception_ptr apiError(const QString& code, const QString& message)
    {
        return std::make_exception_ptr(core::ApiError(code, message));
    }

    CallScript& standing(Action action)
    {
        m_standing = std::move(action);
        return *this;
    }
    CallScript& once(Action action)
    {
        m_once.push_back(std::move(action));
        return *this;
    }

    Action nextAction()
    {
        if (!m_once.empty()) {
            Action action = std::move(m_once.front());
            m_once.pop_front();
            return action;
        }
        if (m_standing) {
            return *m_standing;
        }
        if (this->isStrict()) {
            return Action::ofKind(Kind::error, this->unscriptedError());
        }
        return Action::ofValue(Value{});
    }

    void settleLater(platform::Completer<R> completer, std::optional<Value> value, std::exception_ptr error)
    {
        this->schedule([completer, value = std::move(value), error]() mutable {
            if (error) {
                completer.fail(error);
            } else if constexpr (std::is_void_v<R>) {
                completer.complete();
            } else {
                completer.complete(std::move(*value));
            }
        });
    }

    platform::Completer<R> takeHeld(std::size_t index)
    {
        if (index >= m_held.size()) {
            throw std::out_of_range(
                ("FakeApiPort: no held call " + QString::number(index) + " of " + name()).toStdString());
        }
        platform::Completer<R> completer = m_held[index];
        m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(index));
        return completer;
    }

    std::optional<Action> m_standing;
    std::deque<Action> m_once;
    std::vector<platform::Completer<R>>
        m_waiting; // every call's completer; settled ones ignore a second outcome
    std::vector<platform::Completer<R>> m_held;
};

// The script of one stream operation: the streams it opened, driven by the test.
template <typename T, typename... A> class StreamScript final : public fake_port_detail::RecordedCalls<A...> {
public:
    using fake_port_detail::RecordedCalls<A...>::RecordedCalls;
    using fake_port_detail::ScriptBase::name;

    // ---- the streams handed out, one per call ----
    std::size_t openCount() const { return m_streams.size(); }
    platform::StreamController<T>& at(std::size_t index)
    {
        if (index >= m_streams.size()) {
            throw std::out_of_range(
                ("FakeApiPort: " + name() + " has no stream " + QString::number(index)).toStdString());
        }
        return *m_streams[index];
    }
    platform::StreamController<T>& latest()
    {
        if (m_streams.empty()) {
            throw std::logic_error(("FakeApiPort: " + name() + " was never opened").toStdString());
        }
        return *m_streams.back();
    }

    // To the latest stream: an item, an error item (the stream goes on), a CoreStreamError item with
    // the core's message, the end of the stream.
    void add(const T& item) { latest().add(item); }
    void addError(std::exception_ptr error) { latest().addError(std::move(error)); }
    void error(const QString& message) { addError(std::make_exception_ptr(core::CoreStreamError(message))); }
    void end() { latest().close(); }
    bool hasListeners() const { return !m_streams.empty() && m_streams.back()->hasListeners(); }

    // ---- how calls go ----
    StreamScript& throwAtCall(std::exception_ptr error)
    {
        m_throwAtCall = std::move(error);
        return *this;
    }
    StreamScript& throwOnce(std::exception_ptr error)
    {
        m_throwOnce.push_back(std::move(error));
        return *this;
    }
    // The set-up of each later call fails with ApiError(code, message), reported as uncaught and as
    // an error item of the stream.
    StreamScript& failSetup(const QString& code, const QString& message)
    {
        m_setupFailure = std::make_exception_ptr(core::ApiError(code, message));
        return *this;
    }

    // Used by FakeApiPort for each call.
    platform::Stream<T> open(const A&... args)
    {
        this->record(args...);
        if (!m_throwOnce.empty()) {
            std::exception_ptr error = m_throwOnce.front();
            m_throwOnce.pop_front();
            std::rethrow_exception(error);
        }
        if (m_throwAtCall) {
            std::rethrow_exception(m_throwAtCall);
        }
        auto controller = std::make_shared<platform::StreamController<T>>(QStringLiteral("fake ") + name());
        std::weak_ptr<platform::StreamController<T>> weak = controller;
        controller->setOnLastCancel([weak] {
            if (auto alive = weak.lock()) {
                alive->close();
            }
        });
        m_streams.push_back(controller);
        if (m_setupFailure) {
            const QString origin = QStringLiteral("core.") + name();
            std::weak_ptr<platform::StreamController<T>> failing = controller;
            this->schedule([origin, error = m_setupFailure, failing] {
                platform::reportUncaught(origin, error);
                if (auto alive = failing.lock()) {
                    alive->addError(error);
                }
            });
        }
        return controller->stream();
    }

    void abandon(const char*) override {}
    std::size_t waitingCount() const override { return 0; }

private:
    std::vector<std::shared_ptr<platform::StreamController<T>>> m_streams;
    std::exception_ptr m_throwAtCall;
    std::deque<std::exception_ptr> m_throwOnce;
    std::exception_ptr m_setupFailure;
};

} // namespace norvale::test

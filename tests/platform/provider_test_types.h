#pragma once

// Small notifiers and helpers shared by the provider and notifier tests.

#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace norvale::test {

struct Count {
    int n = 0;
    bool operator==(const Count&) const = default;
};

class CountNotifier : public platform::StateNotifier<Count> {
public:
    explicit CountNotifier(int start = 0) : StateNotifier(Count{start}) {}
    void bump() { setState(Count{state().n + 1}); }
    void keep() { setState(state()); }
};

inline std::unique_ptr<CountNotifier> makeCountNotifier(platform::Ref)
{
    return std::make_unique<CountNotifier>();
}

// Captures what reaches the uncaught-error hook while alive, as "origin: message".
class HookCapture {
public:
    HookCapture()
    {
        m_previous = platform::setUncaughtErrorHook([this](const QString& origin, std::exception_ptr error) {
            reports.push_back(origin + QStringLiteral(": ") + platform::describeException(error));
        });
    }
    ~HookCapture() { platform::setUncaughtErrorHook(m_previous); }
    HookCapture(const HookCapture&) = delete;
    HookCapture& operator=(const HookCapture&) = delete;

    std::vector<QString> reports;

private:
    platform::UncaughtErrorHook m_previous;
};

// What an awaited task ended with.
template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    QString error;
};

template <typename T> QCoro::Task<> captureInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        T value = co_await std::move(task);
        out->value = std::move(value);
    } catch (...) {
        out->error = platform::describeException(std::current_exception());
    }
    out->done = true;
}

// Starts `task` and returns where its outcome will appear.
template <typename T> std::shared_ptr<Outcome<T>> capture(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    platform::detach(QStringLiteral("test"), captureInto<T>(std::move(task), out));
    return out;
}

// A create function's body that waits for `reply`.
template <typename T> QCoro::Task<T> awaitReply(platform::Completer<T> reply)
{
    T value = co_await reply.wait();
    co_return value;
}

} // namespace norvale::test

/*
 * Replaces the direct native calls for as long as it lives and puts the former ones back when it
 * goes. Each overridden call first appends its text to the call list, then looks up the script
 * stored under its bare operation name and replies, fails, throws or is parked in a queue. A
 * parked call ends when the test releases it or when the whole queue is failed. A script is read
 * once, at the moment of the call, so it has to be set beforehand.
 */
#pragma once

// Scripted direct native calls (init, usage events, hard exit) for tests of the start-up and the
// usage events. Installed for the lifetime of the object; every call is recorded as text.
//
//     test::FakeDirectCore core;
//     core.script("init").answer = test::FakeDirectCore::Answer::hold;   // release later
//     core.script("telemetryTrack").answer = test::FakeDirectCore::Answer::fail;
//     ...
//     core.release("init");
//     EXPECT_EQ(core.calls, QStringList({"init(https://g/api/v1, /d/quastel.db)", ...}));
//
// Calls still held when the fake goes fail with "FakeDirectCore gone", so no coroutine hangs.

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/usage/direct_core_calls.h"
#include "platform/async/completer.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <functional>
#include <stdexcept>

namespace norvale::test {

class FakeDirectCore final : public core::DirectCoreCalls {
public:
    // With fail the caller gets a task that throws when awaited. With throwAtCall the exception
    // leaves the call itself and there is no task at all.
    enum class Answer { reply, fail, throwAtCall, hold };
    struct Script {
        Answer answer = Answer::reply;
        // Used by fail and throwAtCall only; a held call gets its error from releaseError.
        core::ApiError error{QStringLiteral("INTERNAL_ERROR"), QStringLiteral("injected")};
    };

    FakeDirectCore() : m_previous(core::setDirectCoreCalls(this)) {}
    ~FakeDirectCore() override
    {
        // The former calls come back before the held ones are failed, so code woken by a failure
        // that makes another direct call no longer reaches this dying object.
        core::setDirectCoreCalls(m_previous);
        failAllHeld();
        // Clears the shared handle so that one made here does not stay in place for the next test.
        core::setCoreApiHandle(std::nullopt);
    }

    // Fails every call still held with "FakeDirectCore gone" (done by the destructor too).
    void failAllHeld()
    {
        // Each call leaves the queue before it is failed, so the queue is consistent if the
        // failure resumes code that uses this fake. A call held during the loop is failed too, as
        // the queue is tested again each time.
        while (!m_held.empty()) {
            Held held = std::move(m_held.front());
            m_held.pop_front();
            held.fail(std::make_exception_ptr(std::runtime_error("FakeDirectCore gone")));
        }
    }

    // An operation without a script gets a default one here, which replies.
    Script& script(const QString& op) { return m_scripts[op]; }
    void failWith(const QString& op, const QString& code, const QString& message)
    {
        m_scripts[op] = Script{Answer::fail, core::ApiError(code, message)};
    }

    // Answers the oldest held call of `op` with success; returns whether there was one.
    bool release(const QString& op) { return settleHeld(op, nullptr); }
    // A null error counts as no error: the call then completes with success, as with release.
    bool releaseError(const QString& op, std::exception_ptr error) { return settleHeld(op, error); }
    int heldCount(const QString& op) const
    {
        int count = 0;
        for (const Held& held : m_held) {
            count += held.op == op ? 1 : 0;
        }
        return count;
    }
    // Counts calls made, whatever their answer. The bracket is part of the match, so
    // count("telemetry") is 0 even after telemetryInit(...) was recorded.
    int count(const QString& op) const
    {
        int n = 0;
        for (const QString& call : calls) {
            n += call.startsWith(op + QLatin1Char('(')) ? 1 : 0;
        }
        return n;
    }

    // Oldest first. The text goes in before the script is looked at, so calls that throw are
    // listed too.
    QStringList calls;
    // The handles init handed out, newest last.
    QList<core::QuastelApi> handles;

    QCoro::Task<core::QuastelApi> init(const QString& gatewayBaseUrl, const QString& databasePath) override
    {
        calls << QStringLiteral("init(%1, %2)").arg(gatewayBaseUrl, databasePath);
        // This runs when the call succeeds, not when it is made. A held init takes its number on
        // release, and a failed one uses up no number and adds no handle.
        return answer<core::QuastelApi>(QStringLiteral("init"), [this] {
            core::QuastelApi api(++m_nextPointer, 0, &ignoreCount);
            handles << api;
            return api;
        });
    }
    QCoro::Task<void> telemetryInit(const core::QuastelApi& api, const QString& appVersion) override
    {
        calls << QStringLiteral("telemetryInit(%1, %2)").arg(handleText(api), appVersion);
        return answerVoid(QStringLiteral("telemetryInit"));
    }
    QCoro::Task<void> telemetryTrack(const core::QuastelApi& api, const QString& name,
                                     const QList<core::EventProp>& props, qint32 constant) override
    {
        QStringList pairs;
        for (const core::EventProp& prop : props) {
            pairs << prop.key + QLatin1Char('=') + prop.value;
        }
        // The three texts are filled in together, and the number then takes the one place left.
        // Two properties give "telemetryTrack(api#1, name, [a=1,b=2], 5)", none gives "[]".
        calls << QStringLiteral("telemetryTrack(%1, %2, [%3], %4)")
                     .arg(handleText(api), name, pairs.join(QLatin1Char(',')))
                     .arg(constant);
        return answerVoid(QStringLiteral("telemetryTrack"));
    }
    QCoro::Task<void> telemetryFlush(const core::QuastelApi& api, bool flag) override
    {
        calls << QStringLiteral("telemetryFlush(%1, %2)").arg(handleText(api), flag ? "true" : "false");
        return answerVoid(QStringLiteral("telemetryFlush"));
    }
    QCoro::Task<void> hardExit(const QString& reason) override
    {
        calls << QStringLiteral("hardExit(%1)").arg(reason);
        return answerVoid(QStringLiteral("hardExit"));
    }

    // "api#<n>" for the n-th handle init handed out.
    static QString handleText(const core::QuastelApi& api)
    {
        return QStringLiteral("api#%1").arg(api.pointer());
    }

private:
    struct Held {
        QString op;
        std::function<void()> complete;
        std::function<void(std::exception_ptr)> fail;
    };

    // The handles carry plain numbers in place of addresses, so the argument must not be
    // dereferenced.
    static void ignoreCount(const void*) {}

    // The completer is taken by value so that the coroutine's frame owns a copy for as long as it
    // waits.
    template <typename T> static QCoro::Task<T> awaitCompleter(platform::Completer<T> completer)
    {
        auto waiter = completer.wait();
        if constexpr (std::is_void_v<T>) {
            co_await waiter;
        } else {
            T value = co_await waiter;
            co_return value;
        }
    }

    // Must stay an ordinary function: as a coroutine it would store the throwAtCall exception in
    // the task instead of throwing it at the caller. The waiting is therefore left to
    // awaitCompleter.
    template <typename T, typename Make> QCoro::Task<T> answer(const QString& op, Make make)
    {
        // A copy, so changing the script later does not affect this call. An operation never
        // scripted gives a default Script, which replies.
        const Script script = m_scripts.value(op);
        platform::Completer<T> completer;
        switch (script.answer) {
        case Answer::throwAtCall:
            throw script.error;
        case Answer::fail:
            completer.fail(std::make_exception_ptr(script.error));
            break;
        case Answer::hold:
            // Both lambdas and the returned task hold copies of one completer and rely on the
            // copies sharing their state. The lambdas are mutable because a captured copy is const
            // otherwise.
            m_held.push_back(Held{op,
                                  [completer, make]() mutable {
                                      if constexpr (std::is_void_v<T>) {
                                          completer.complete();
                                      } else {
                                          completer.complete(make());
                                      }
                                  },
                                  [completer](std::exception_ptr error) mutable { completer.fail(error); }});
            break;
        case Answer::reply:
            if constexpr (std::is_void_v<T>) {
                completer.complete();
            } else {
                completer.complete(make());
            }
            break;
        }
        return awaitCompleter<T>(completer);
    }

    QCoro::Task<void> answerVoid(const QString& op)
    {
        return answer<void>(op, [] {});
    }

    bool settleHeld(const QString& op, std::exception_ptr error)
    {
        // Searches from the front, so the oldest call of this operation is settled and those of
        // other operations keep their order.
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (it->op == op) {
                Held held = std::move(*it);
                // Taken out before it is settled, because the resumed code may hold a new call and
                // change the queue. The iterator is invalid from here on, hence the return right
                // after.
                m_held.erase(it);
                if (error) {
                    held.fail(error);
                } else {
                    held.complete();
                }
                return true;
            }
        }
        return false;
    }

    core::DirectCoreCalls* m_previous;
    QMap<QString, Script> m_scripts;
    std::deque<Held> m_held;
    // Raised before use, so the first handle is api#1.
    std::uint64_t m_nextPointer = 0;
};

} // namespace norvale::test

/*
 * Exercises streams, completers, detached coroutines, app timers and timeouts without running an
 * event loop. Delivery happens inside the call that triggers it: add, addError, close, complete,
 * fail and the fake clock's advance run listeners or resume waiters before they return, so
 * expectations can follow directly. Time-based tests install a ScopedFakeClock before starting a
 * timer or sleep and then move virtual time by hand. Errors that nobody handles are observed
 * through a process-wide hook, which a local recorder swaps in and puts back.
 */
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/stream.h"
#include "platform/async/timeout.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace norvale::platform;

namespace {

// Captures what reaches the uncaught-error hook while alive.
class UncaughtRecord {
public:
    UncaughtRecord()
    {
        // The lambda holds this object's address, so the record must stay where it was built while
        // the hook is installed. Nested records have to end in reverse order, because each puts
        // back the hook it found.
        m_previous = setUncaughtErrorHook([this](const QString& origin, std::exception_ptr error) {
            origins.push_back(origin);
            messages.push_back(describeException(error));
        });
    }
    ~UncaughtRecord() { setUncaughtErrorHook(m_previous); }
    std::vector<QString> origins;
    std::vector<QString> messages;

private:
    UncaughtErrorHook m_previous;
};

} // namespace

TEST(Stream, ListenerThatCancelsDuringDispatchGetsNothingMoreAndOthersStillDo)
{
    StreamController<int> controller;
    std::vector<int> first, second, third;
    // Declared ahead of the lambdas that capture them by reference. The handles are filled when
    // listen returns, which is before the first add runs a listener.
    Subscription subFirst, subThird;
    subFirst = controller.stream().listen([&](const int& v) {
        first.push_back(v);
        subFirst.cancel(); // cancels itself mid-dispatch
    });
    auto subSecond = controller.stream().listen([&](const int& v) {
        second.push_back(v);
        subThird.cancel(); // cancels a listener that has not been called yet for this item
    });
    subThird = controller.stream().listen([&](const int& v) { third.push_back(v); });

    // Item 1 reaches the first listener, which drops out, then the second, which removes the third
    // before its turn. Item 2 therefore finds only the second, giving {1}, {1, 2} and nothing.
    controller.add(1);
    controller.add(2);

    EXPECT_EQ(first, std::vector<int>{1});
    EXPECT_EQ(second, (std::vector<int>{1, 2}));
    EXPECT_TRUE(third.empty());
    EXPECT_EQ(controller.stream().listenerCount(), 1);
}

TEST(Stream, ErrorItemKeepsTheStreamOpenAndEndIsDeliveredOnce)
{
    StreamController<QString> controller;
    std::vector<QString> items, errors;
    int done = 0;
    auto sub = controller.stream().listen(
        [&](const QString& v) { items.push_back(v); },
        [&](std::exception_ptr e) { errors.push_back(describeException(e)); }, [&] { ++done; });
    controller.add(QStringLiteral("a"));
    controller.addError(std::make_exception_ptr(std::runtime_error("glitch")));
    controller.add(QStringLiteral("b"));
    controller.close();
    // A repeated close must not run the done handler again, and the add after it is dropped rather
    // than delivered.
    controller.close();
    controller.add(QStringLiteral("after end"));

    EXPECT_EQ(items, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("glitch")});
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(sub.isActive() && controller.stream().listenerCount() > 0);

    int lateDone = 0;
    // Subscribing to a stream that has already ended runs the done handler during listen itself,
    // so a late subscriber is not left waiting for an end that has passed.
    auto late = controller.stream().listen([](const QString&) {}, {}, [&] { ++lateDone; });
    EXPECT_EQ(lateDone, 1);
}

TEST(Stream, ErrorWithoutAnyErrorListenerIsReportedNotLost)
{
    UncaughtRecord hook;
    StreamController<int> controller(QStringLiteral("meeting-state"));
    // Only an item handler is given, so the error has no taker and goes to the hook, with the
    // controller's name as its origin.
    auto sub = controller.stream().listen([](const int&) {});
    controller.addError(std::make_exception_ptr(std::runtime_error("boom")));
    // ASSERT rather than EXPECT, since the lines below index element 0 and must not run on an
    // empty vector.
    ASSERT_EQ(hook.origins.size(), 1u);
    EXPECT_EQ(hook.origins[0], QStringLiteral("meeting-state"));
    EXPECT_EQ(hook.messages[0], QStringLiteral("boom"));
}

TEST(Stream, DroppedSubscriptionAndDestroyedControllerAreSafe)
{
    std::vector<int> got;
    Subscription outlives;
    {
        StreamController<int> controller;
        {
            // The handle's scope is the subscription's lifetime: leaving the block unsubscribes,
            // so 2 finds no listener. The next listener multiplies by ten, which makes 3 arrive as
            // 30 and shows who received it.
            auto sub = controller.stream().listen([&](const int& v) { got.push_back(v); });
            controller.add(1);
        }
        controller.add(2);
        outlives = controller.stream().listen([&](const int& v) { got.push_back(v * 10); });
        controller.add(3);
    }
    outlives.cancel(); // the controller is gone: cancelling must not touch it
    EXPECT_EQ(got, (std::vector<int>{1, 30}));
}

namespace {

// The gate is taken by value so that the coroutine frame keeps its own copy across the suspension;
// copies share one outcome.
QCoro::Task<> throwsAfterAwait(Completer<> gate)
{
    co_await gate.wait();
    throw std::runtime_error("escaped after await");
}

QCoro::Task<int> throwsAtOnce()
{
    throw std::logic_error("escaped at once");
    // Never reached, but co_return is what makes this function a coroutine. Without it the
    // exception would leave the plain call before detach had a task to watch.
    co_return 0;
}

} // namespace

TEST(Detach, EscapedExceptionsReachTheHookWithTheirOrigin)
{
    UncaughtRecord hook;
    Completer<> gate;
    detach(QStringLiteral("later"), throwsAfterAwait(gate));
    detach(QStringLiteral("at-once"), throwsAtOnce());
    // Only the second task has failed so far, as the first is still suspended on the gate.
    // Completing the gate resumes it, and its exception is reported before complete returns.
    ASSERT_EQ(hook.origins.size(), 1u);
    EXPECT_EQ(hook.origins[0], QStringLiteral("at-once"));
    gate.complete();
    ASSERT_EQ(hook.origins.size(), 2u);
    EXPECT_EQ(hook.origins[1], QStringLiteral("later"));
    EXPECT_EQ(hook.messages[1], QStringLiteral("escaped after await"));
}

TEST(Completer, FirstOutcomeWinsAndEveryWaiterSeesIt)
{
    Completer<QString> completer;
    std::vector<QString> seen;
    // State comes in as parameters because a coroutine frame copies those, whereas captures would
    // stay in the lambda object and be reached through it.
    auto waiter = [](Completer<QString> c, std::vector<QString>* out) -> QCoro::Task<> {
        QString value = co_await c.wait();
        out->push_back(value);
    };
    detach(QStringLiteral("w1"), waiter(completer, &seen));
    detach(QStringLiteral("w2"), waiter(completer, &seen));
    EXPECT_TRUE(completer.complete(QStringLiteral("seven")));
    EXPECT_FALSE(completer.complete(QStringLiteral("eight")));
    // A value and a failure compete for the same single outcome, so failing after a completion is
    // rejected as well.
    EXPECT_FALSE(completer.fail(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("seven"), QStringLiteral("seven")}));
}

TEST(Completer, FutureTaskDeliversValueAndFailure)
{
    Completer<QString> good;
    Completer<QString> bad;
    QString value;
    QString error;
    auto take = [](QCoro::Task<QString> task, QString* out, QString* err) -> QCoro::Task<> {
        try {
            // A failure is rethrown at this co_await, so the assignment below is skipped. That is
            // why both tasks can share one value variable without the failed one overwriting it.
            QString v = co_await std::move(task);
            *out = v;
        } catch (const std::exception& e) {
            *err = QString::fromUtf8(e.what());
        }
    };
    detach(QStringLiteral("good"), take(good.future(), &value, &error));
    detach(QStringLiteral("bad"), take(bad.future(), &value, &error));
    good.complete(QStringLiteral("会议"));
    bad.fail(std::make_exception_ptr(std::runtime_error("no reply")));
    EXPECT_EQ(value, QStringLiteral("会议"));
    EXPECT_EQ(error, QStringLiteral("no reply"));
}

TEST(FakeClock, TimersFireInVirtualTimeOrderIncludingOnesStartedWhileFiring)
{
    ScopedFakeClock fake;
    std::vector<QString> fired;
    auto a = appClock().startTimer(300, [&] { fired.push_back(QStringLiteral("a@300")); });
    auto b = appClock().startTimer(100, [&] { fired.push_back(QStringLiteral("b@100")); });
    // Kept outside the callback because destroying a handle cancels its timer, as the reset below
    // relies on. A handle local to the callback would cancel the chained timer as soon as the
    // callback ended.
    std::unique_ptr<TimerHandle> chained;
    auto c = appClock().startTimer(100, [&] {
        fired.push_back(QStringLiteral("c@100"));
        chained = appClock().startTimer(50, [&] { fired.push_back(QStringLiteral("chained@150")); });
    });
    auto cancelled = appClock().startTimer(200, [&] { fired.push_back(QStringLiteral("cancelled")); });
    cancelled.reset();

    // Stops between the two timers due at 100 and the later ones. Timers due at the same moment
    // fire in the order they were started, so b comes before c.
    fake->advance(120);
    EXPECT_EQ(fired, (std::vector<QString>{QStringLiteral("b@100"), QStringLiteral("c@100")}));
    fake->advance(1000);
    EXPECT_EQ(fired, (std::vector<QString>{QStringLiteral("b@100"), QStringLiteral("c@100"),
                                           QStringLiteral("chained@150"), QStringLiteral("a@300")}));
    // The clock lands on the full distance advanced, 120 + 1000, not on the due time of the last
    // timer fired.
    EXPECT_EQ(fake->nowMs(), 1120);
}

TEST(AppTimer, RepeatingTimerStopsWhenItsOwnerIsDestroyed)
{
    ScopedFakeClock fake;
    int ticks = 0;
    auto* owner = new QObject;
    auto* timer = new AppTimer(owner);
    QObject::connect(timer, &AppTimer::timeout, [&] { ++ticks; });
    timer->start(1000, true);
    // Ticks fall at 1000, 2000 and 3000; the remaining 500 is short of a fourth.
    fake->advance(3500);
    EXPECT_EQ(ticks, 3);
    // Deleting the parent QObject deletes the timer with it, which must also withdraw its pending
    // entry from the clock, or the next advance would call into a destroyed timer.
    delete owner;
    fake->advance(5000);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(fake->pendingTimers(), 0);
}

namespace {

QCoro::Task<int> valueAfter(qint64 ms, int value)
{
    co_await sleepFor(ms);
    co_return value;
}

// Turns either result into text so the cases can be compared as strings. Only TimeoutError is
// caught; another exception would escape to detach. The string behind out must outlive the task.
QCoro::Task<> recordOutcome(QCoro::Task<int> task, QString* out)
{
    try {
        const int v = co_await std::move(task);
        *out = QString::number(v);
    } catch (const TimeoutError& e) {
        *out = QStringLiteral("timeout ") + QString::number(e.milliseconds());
    }
}

} // namespace

TEST(WithTimeout, ResultBeforeTheLimitAndTimeoutAfterIt)
{
    struct Case {
        qint64 workMs;
        qint64 limitMs;
        QString expected;
    };
    const Case cases[] = {
        {1000, 4000, QStringLiteral("42")},
        {5000, 4000, QStringLiteral("timeout 4000")},
        {0, 4000, QStringLiteral("42")},
    };
    for (const auto& c : cases) {
        // A fresh clock per case starts time from zero, and it has to be in place before detach,
        // which runs the task up to its first sleep.
        ScopedFakeClock fake;
        QString outcome;
        detach(QStringLiteral("timeout-test"),
               recordOutcome(withTimeout(valueAfter(c.workMs, 42), c.limitMs), &outcome));
        // Goes past both the work and the limit in each case. With work 5000 and limit 4000 the
        // timeout is recorded first, and the work coming due later must not replace it.
        fake->advance(10000);
        EXPECT_EQ(outcome, c.expected) << "work " << c.workMs << " limit " << c.limitMs;
    }
}

/*
 * Drives notifiers through a ProviderContainer to pin down three rules: an equal state reaches no
 * listener, disposal ends the timer and stream a notifier owns, and a coroutine resuming after
 * disposal must not touch the new state. Small notifiers defined here supply the timer, the stream
 * subscription and the await. The tests control time with a fake clock and asynchronous replies
 * with completers, so the order of disposal and completion is fixed by the test body.
 */
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"
#include "provider_test_types.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace norvale::platform;
using norvale::test::Count;
using norvale::test::CountNotifier;
using norvale::test::makeCountNotifier;

namespace {

// Counts up on its own timer and mirrors a stream, both owned by the notifier.
class TickingNotifier : public StateNotifier<Count> {
public:
    explicit TickingNotifier(Stream<int> source) : StateNotifier(Count{})
    {
        auto* timer = new AppTimer(this);
        // Counts on from whatever state is current, so a value mirrored from the stream becomes
        // the base of the next tick.
        QObject::connect(timer, &AppTimer::timeout, this, [this] { setState(Count{state().n + 1}); });
        timer->start(1000, true);
        // Handing the subscription to own() ties it to the notifier's life; the callback captures
        // this and must not outlive it.
        own(source.listen([this](const int& value) { setState(Count{value}); }));
    }
};

struct Loaded {
    QString text;
    int loads = 0;
    bool operator==(const Loaded&) const = default;
};

// Loads a text through its Ref's reply provider; `checkAlive` false plays the operation that
// forgot its check after the await.
class LoadingNotifier : public StateNotifier<Loaded> {
public:
    LoadingNotifier(Ref ref, const Provider<Completer<QString>>* reply)
        : StateNotifier(Loaded{}), m_ref(std::move(ref)), m_reply(reply)
    {
    }

    QCoro::Task<> load(bool checkAlive)
    {
        // Token and completer are locals of the coroutine frame, so they are still usable after
        // the await even if the notifier has been disposed. The token has to be taken before
        // suspending, while the notifier is known to be alive.
        const auto alive = aliveToken();
        const Completer<QString> reply = m_ref.read(*m_reply);
        QString text = co_await reply.wait();
        if (checkAlive && !alive) {
            co_return;
        }
        setState(Loaded{text, state().loads + 1});
        m_ref.read(*m_reply); // a disposed notifier's Ref refuses
    }

private:
    Ref m_ref;
    const Provider<Completer<QString>>* m_reply;
};

} // namespace

TEST(StateNotifier, AnEqualStateTellsNoOneAndRebuildsNothing)
{
    const NotifierProvider<CountNotifier> count{QStringLiteral("count"), &makeCountNotifier};
    const auto flag = stateProvider<std::optional<bool>>(QStringLiteral("flag"), std::nullopt);
    int derivedBuilds = 0;
    const Provider<int> derived{QStringLiteral("derived"), [&](Ref ref) {
                                    ++derivedBuilds;
                                    // After one bump and a flag of true this gives 1 + 100 = 101;
                                    // an unset flag counts as false.
                                    return ref.watch(count).n + (ref.watch(flag).value_or(false) ? 100 : 0);
                                }};
    ProviderContainer container;
    int countCalls = 0, flagCalls = 0;
    auto subCount = container.watch(count, [&](const Count&) { ++countCalls; });
    auto subFlag = container.watch(flag, [&](const std::optional<bool>&) { ++flagCalls; });
    // This first read builds the derived value once and registers its dependencies, which sets the
    // baseline of 1 for the build count below.
    container.read(derived);

    container.notifier(count).keep();
    container.notifier(flag).set(std::nullopt);
    EXPECT_EQ(countCalls, 0);
    EXPECT_EQ(flagCalls, 0);
    EXPECT_EQ(derivedBuilds, 1);

    container.notifier(count).bump();
    container.notifier(flag).set(true);
    // Repeats the value just set, so flagCalls stays at 1.
    container.notifier(flag).set(true);
    EXPECT_EQ(countCalls, 1);
    EXPECT_EQ(flagCalls, 1);
    EXPECT_EQ(container.read(derived), 101);
    EXPECT_EQ(derivedBuilds, 2); // disposed twice, rebuilt once on the read
}

TEST(StateNotifier, DisposalStopsItsTimerAndItsSubscription)
{
    // Declared before the container, and therefore destroyed after it, so the notifier's timer
    // goes while the fake clock is still in place.
    ScopedFakeClock clock;
    StreamController<int> source;
    int created = 0;
    const NotifierProvider<TickingNotifier> ticking{QStringLiteral("ticking"), [&](Ref) {
                                                        ++created;
                                                        return std::make_unique<TickingNotifier>(
                                                            source.stream());
                                                    }};
    ProviderContainer container;
    container.read(ticking);
    // 3000 ms at one tick per 1000 ms takes the count from 0 to 3.
    clock->advance(3000);
    EXPECT_EQ(container.read(ticking).n, 3);
    source.add(10);
    EXPECT_EQ(container.read(ticking).n, 10);

    container.invalidate(ticking);
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_FALSE(source.hasListeners());
    clock->advance(5000);
    source.add(20);
    EXPECT_EQ(created, 1); // nothing of the old one ran into a new instance

    // The read builds a second instance from Count{}: neither the old count of 10 nor the 20 sent
    // while nobody listened carries over.
    EXPECT_EQ(container.read(ticking).n, 0);
    clock->advance(1000);
    EXPECT_EQ(container.read(ticking).n, 1);
}

TEST(StateNotifier, ADisposedNotifiersOperationStopsAfterItsAwaitAndLeavesTheNewStateAlone)
{
    for (const bool checkAlive : {true, false}) {
        SCOPED_TRACE(checkAlive ? "checks its token" : "forgot the check");
        // One completer per build of the reply provider: the first load waits on replies[0], the
        // second on replies[1]. A third build would make at() throw.
        std::vector<Completer<QString>> replies(2);
        int next = 0;
        const Provider<Completer<QString>> reply{QStringLiteral("reply"),
                                                 [&](Ref) { return replies.at(next++); }};
        const NotifierProvider<LoadingNotifier> loader{
            QStringLiteral("loader"), [&](Ref ref) { return std::make_unique<LoadingNotifier>(ref, &reply); },
            ProviderScope::user};
        norvale::test::HookCapture hook;
        ProviderContainer container;
        std::vector<Loaded> seen;
        auto sub = container.watch(loader, [&](const Loaded& s) { seen.push_back(s); });

        detach(QStringLiteral("load"), container.notifier(loader).load(checkAlive));
        container.invalidateUserScope(); // sign-out while the load waits
        // Without this the second load would read the cached first completer, which is already
        // complete.
        container.invalidate(reply);
        norvale::test::drainEvents(); // the container lets go of the old notifier meanwhile
        replies[0].complete(QStringLiteral("old user's minutes"));

        EXPECT_EQ(container.read(loader), Loaded{});
        ASSERT_EQ(seen.size(), 1u); // only the new instance's initial state
        EXPECT_EQ(seen[0], Loaded{});
        if (checkAlive) {
            EXPECT_TRUE(hook.reports.empty());
        } else {
            // The exception leaves the detached coroutine and reaches the hook, prefixed with the
            // label given to detach.
            ASSERT_EQ(hook.reports.size(), 1u);
            EXPECT_EQ(hook.reports[0], QStringLiteral("load: loader was disposed"));
        }

        detach(QStringLiteral("load"), container.notifier(loader).load(checkAlive));
        replies[1].complete(QStringLiteral("new user's minutes"));
        EXPECT_EQ(container.read(loader), (Loaded{QStringLiteral("new user's minutes"), 1}));
    }
}

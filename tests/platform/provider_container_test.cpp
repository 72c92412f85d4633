/*
 * Drives the provider container through creation, caching, invalidation and failure, and checks
 * which values are rebuilt and which listeners hear of it. Creation functions count their runs or
 * build on changing inputs, so a rebuild shows up as a number. ref.watch links a provider to the
 * one it uses, and changes travel along that link to dependents and their watchers; ref.read takes
 * the value without a link. The locals captured by creation functions are declared before the
 * container, so they outlive it and its dispose callbacks.
 */
#include "platform/state/provider_container.h"
#include "provider_test_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

using namespace norvale::platform;
using norvale::test::Count;
using norvale::test::CountNotifier;
using norvale::test::HookCapture;
using norvale::test::makeCountNotifier;

namespace {

// Turns whatever is thrown into text. When nothing is thrown it returns a fixed text, so a missing
// error shows up as a failed comparison.
QString errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (...) {
        return describeException(std::current_exception());
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(ProviderContainer, InvalidateDisposesRecreatesAndTellsWatchersWhileUnwatchedOnesWaitForTheNextRead)
{
    int created = 0;
    std::vector<int> disposed;
    const Provider<int> counter{QStringLiteral("counter"), [&](Ref ref) {
                                    // The runs yield 10, 20, 30, so a value tells which instance
                                    // it came from. The dispose callback copies the value, and
                                    // therefore records the instance being disposed and not the
                                    // newest one.
                                    const int value = ++created * 10;
                                    ref.onDispose([&disposed, value] { disposed.push_back(value); });
                                    return value;
                                }};
    const Provider<int> doubled{QStringLiteral("doubled"), [&](Ref ref) { return ref.watch(counter) * 2; }};
    ProviderContainer container;

    EXPECT_EQ(container.read(counter), 10);
    EXPECT_EQ(container.read(counter), 10);
    EXPECT_EQ(created, 1);

    std::vector<int> seenCounter, seenDoubled;
    // Watching does not deliver the current value: the lists below start with 20 and 40, not with
    // 10 and 20.
    auto subCounter = container.watch(counter, [&](const int& v) { seenCounter.push_back(v); });
    auto subDoubled = container.watch(doubled, [&](const int& v) { seenDoubled.push_back(v); });

    // The instance with 10 is disposed, the second run gives 20, and doubled follows with 20 * 2 =
    // 40.
    container.invalidate(counter);
    EXPECT_EQ(disposed, std::vector<int>{10});
    EXPECT_EQ(created, 2); // watched: rebuilt at once
    EXPECT_EQ(seenCounter, std::vector<int>{20});
    EXPECT_EQ(seenDoubled, std::vector<int>{40}); // the dependent was rebuilt and its watchers told

    // Without these subscriptions nobody outside watches either provider. The link from doubled to
    // counter alone does not count as a reason to rebuild at once.
    subCounter.cancel();
    subDoubled.cancel();
    container.invalidate(counter);
    EXPECT_EQ(disposed, (std::vector<int>{10, 20}));
    EXPECT_FALSE(container.exists(counter));
    EXPECT_FALSE(container.exists(doubled));
    EXPECT_EQ(created, 2); // nobody watches: nothing made until it is read
    // Reading doubled creates counter for the third time: 3 * 10 * 2 = 60. The cancelled
    // subscription hears nothing of the 30.
    EXPECT_EQ(container.read(doubled), 60);
    EXPECT_EQ(seenCounter, std::vector<int>{20});
}

TEST(ProviderContainer, DependentIsRebuiltWhenTheStateItWatchesChangesButNotWhenItOnlyReadIt)
{
    const NotifierProvider<CountNotifier> count{QStringLiteral("count"), &makeCountNotifier};
    int labelBuilds = 0;
    const Provider<QString> label{QStringLiteral("label"), [&](Ref ref) {
                                      ++labelBuilds;
                                      return QString::number(ref.watch(count).n);
                                  }};
    // Differs from label only in using read, so later changes of count must not reach it.
    const Provider<QString> snapshot{QStringLiteral("snapshot"),
                                     [&](Ref ref) { return QString::number(ref.read(count).n); }};
    // As n goes 0, 1, 2 this yields false, true, true, so its watchers are told once, at the first
    // bump.
    const Provider<bool> positive{QStringLiteral("positive"),
                                  [&](Ref ref) { return ref.watch(count).n > 0; }};
    ProviderContainer container;

    std::vector<QString> labels;
    std::vector<bool> signs;
    auto subLabel = container.watch(label, [&](const QString& v) { labels.push_back(v); });
    auto subSign = container.watch(positive, [&](const bool& v) { signs.push_back(v); });
    // This read creates snapshot while n is still 0; made after the bumps it would hold another
    // value and prove nothing.
    EXPECT_EQ(container.read(snapshot), QStringLiteral("0"));

    container.notifier(count).bump();
    container.notifier(count).bump();
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));
    // One build when the watch began and one for each bump.
    EXPECT_EQ(labelBuilds, 3);
    // Rebuilt each time, but its watchers hear only of a value that differs.
    EXPECT_EQ(signs, std::vector<bool>{true});
    // Still the value from its creation although n is now 2.
    EXPECT_EQ(container.read(snapshot), QStringLiteral("0"));

    // The count falls from 2 to 0, which label and positive both see as a change: "2" becomes "0"
    // and true becomes false.
    container.invalidate(count); // a new notifier in its initial state
    EXPECT_EQ(labels.back(), QStringLiteral("0"));
    EXPECT_EQ(signs, (std::vector<bool>{true, false}));
    EXPECT_EQ(container.read(snapshot), QStringLiteral("0"));
}

TEST(ProviderContainer, UserScopeDiscardDropsUserStateKeepsAppStateAndRebuildsDependents)
{
    int appBuilds = 0;
    // Returns its own build number, so the "/1" in the badge text shows that the instance survived
    // the discard.
    const Provider<int> appWide{QStringLiteral("appWide"), [&](Ref) { return ++appBuilds; }};
    const NotifierProvider<CountNotifier> meetings{QStringLiteral("meetings"), &makeCountNotifier,
                                                   ProviderScope::user};
    // Not in the user scope itself; it is rebuilt because it watches meetings, which is.
    const Provider<QString> badge{
        QStringLiteral("badge"),
        [&](Ref ref) { return QStringLiteral("%1/%2").arg(ref.watch(meetings).n).arg(ref.read(appWide)); }};
    // One completer for each possible run, taken in order through runs. A fourth run would make
    // at() throw instead of passing unnoticed.
    std::vector<Completer<QString>> replies(3);
    int runs = 0;
    const FutureProvider<QString> profile{QStringLiteral("profile"),
                                          [&](Ref) { return norvale::test::awaitReply(replies.at(runs++)); },
                                          ProviderScope::user};
    ProviderContainer container;

    container.notifier(meetings).bump();
    container.notifier(meetings).bump();
    // The first read starts the run that waits for replies[0]. Once that is completed, the next
    // read already has the value, without events being processed in between.
    container.read(profile);
    replies[0].complete(QStringLiteral("first user"));
    ASSERT_TRUE(container.read(profile).hasValue());
    std::vector<QString> badges;
    auto sub = container.watch(badge, [&](const QString& v) { badges.push_back(v); });
    EXPECT_EQ(container.read(badge), QStringLiteral("2/1"));
    // A refresh keeps the old outcome for the next run; the discard must drop it.
    container.invalidate(profile);

    container.invalidateUserScope();

    EXPECT_EQ(container.read(meetings), Count{0});
    // Told once: meetings is back at 0 while appWide is still on build 1.
    EXPECT_EQ(badges, std::vector<QString>{QStringLiteral("0/1")});
    EXPECT_EQ(appBuilds, 1);
    EXPECT_TRUE(container.exists(appWide));
    EXPECT_FALSE(container.exists(profile));
    // The new run waits for a reply not yet given, so a value here could only be the one left over
    // from the first user.
    const auto fresh = container.read(profile);
    EXPECT_TRUE(fresh.isLoading());
    EXPECT_FALSE(fresh.hasValue());
    for (auto& reply : replies) {
        reply.complete(QString()); // lets the runs still waiting end
    }
}

TEST(ProviderContainer, ProviderOwnedSubscriptionAndCallbacksEndWithTheInstance)
{
    StreamController<int> source;
    std::vector<int> received;
    std::vector<QString> order;
    const Provider<int> listener{
        QStringLiteral("listener"), [&](Ref ref) {
            // Handing the subscription to ref.own ties it to this instance, so it ends on
            // invalidation and the 2 added later is not received.
            ref.own(source.stream().listen([&](const int& v) { received.push_back(v); }));
            ref.onDispose([&] { order.push_back(QStringLiteral("first")); });
            ref.onDispose([&] { order.push_back(QStringLiteral("second")); });
            return 0;
        }};
    ProviderContainer container;
    container.read(listener);
    source.add(1);
    // Nobody watches listener, so it is not created again, but its cleanup runs now and does not
    // wait for the next read.
    container.invalidate(listener);
    source.add(2);

    EXPECT_EQ(received, std::vector<int>{1});
    EXPECT_FALSE(source.hasListeners());
    // Dispose callbacks run in reverse order of registration, so what was set up last is taken
    // down first.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("second"), QStringLiteral("first")}));
}

TEST(ProviderContainer, FailedCreationIsKeptUntilWhatItWatchedChanges)
{
    const auto holder = stateProvider<std::optional<int>>(QStringLiteral("holder"), std::nullopt);
    int portBuilds = 0;
    const Provider<int> port{QStringLiteral("port"), [&](Ref ref) {
                                 ++portBuilds;
                                 // The watch comes before the throw, so the failed creation is
                                 // already linked to holder; that link is what lets a later change
                                 // clear the failure.
                                 const auto handle = ref.watch(holder);
                                 if (!handle) {
                                     throw std::logic_error("port: bootstrap 未完成（holder=null）");
                                 }
                                 return *handle;
                             }};
    const Provider<QString> service{QStringLiteral("service"), [&](Ref ref) {
                                        // The failure of port comes through this watch, so service
                                        // fails with the same text.
                                        return QStringLiteral("service on %1").arg(ref.watch(port));
                                    }};
    ProviderContainer container;

    const QString expected = QStringLiteral("port: bootstrap 未完成（holder=null）");
    // Two failing reads but one build: the exception is kept and thrown again, and the creation
    // function is not retried.
    EXPECT_EQ(errorOf([&] { container.read(service); }), expected);
    EXPECT_EQ(errorOf([&] { container.read(service); }), expected);
    EXPECT_EQ(portBuilds, 1);

    // Setting holder drops the kept failures of port and, through it, of service. The next read
    // builds port a second time and succeeds.
    container.notifier(holder).set(7);
    EXPECT_EQ(container.read(service), QStringLiteral("service on 7"));
    EXPECT_EQ(container.read(port), 7);
    EXPECT_EQ(portBuilds, 2);

    container.notifier(holder).set(8);
    EXPECT_EQ(container.read(service), QStringLiteral("service on 8"));
}

TEST(ProviderContainer, ReadingAProviderFromItsOwnCreationFailsWithTheCycle)
{
    // The providers refer to each other before they all exist, so they go through pointers, which
    // must be set before the first read.
    const Provider<int>* secondRef = nullptr;
    const Provider<int>* itselfRef = nullptr;
    const Provider<int> first{QStringLiteral("first"), [&](Ref ref) { return ref.watch(*secondRef) + 1; }};
    const Provider<int> second{QStringLiteral("second"), [&](Ref ref) { return ref.watch(first) + 1; }};
    const Provider<int> itself{QStringLiteral("itself"), [&](Ref ref) { return ref.read(*itselfRef); }};
    secondRef = &second;
    itselfRef = &itself;
    ProviderContainer container;

    // The order of the cases matters: reading first also runs second and leaves it failed, so the
    // second case gets a path that starts at first.
    const struct {
        const Provider<int>& provider;
        QString error;
    } cases[] = {
        {first, QStringLiteral("provider cycle: first -> second -> first")},
        {second, QStringLiteral("provider cycle: first -> second -> first")}, // kept from the first read
        {itself, QStringLiteral("provider cycle: itself -> itself")},
    };
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) { // kept, never retried into a recursion
            try {
                container.read(c.provider);
                // ADD_FAILURE lets the test go on, so the remaining attempts and cases still run.
                ADD_FAILURE() << qPrintable(c.provider.name()) << ": no error";
            } catch (const ProviderCycleError& error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), c.error);
            }
        }
    }
}

TEST(ProviderContainer, ListenersMayChangeTheGraphWhileBeingTold)
{
    HookCapture hook;
    const NotifierProvider<CountNotifier> count{QStringLiteral("count"), &makeCountNotifier};
    int otherBuilds = 0;
    const Provider<int> other{QStringLiteral("other"), [&](Ref) { return ++otherBuilds; }};
    ProviderContainer container;

    std::vector<int> otherSeen;
    auto otherSub = container.watch(other, [&](const int& v) { otherSeen.push_back(v); });
    // Declared before it is assigned so that the listener can cancel its own subscription through
    // the reference.
    Subscription first;
    std::vector<int> firstSeen, secondSeen;
    first = container.watch(count, [&](const Count& c) {
        firstSeen.push_back(c.n);
        first.cancel();
        // Another provider changes in the middle of the round. It is watched, so it is rebuilt at
        // once, and otherSeen gets the 2.
        container.invalidate(other);
        if (c.n == 1) {
            // This sets n to 2 before the second listener has heard of 1. The new state has to
            // wait its turn, or the second listener would see 2 before 1.
            container.notifier(count).bump(); // a change while the first one is being told
        }
    });
    auto second = container.watch(count, [&](const Count& c) {
        secondSeen.push_back(c.n);
        // The exception must stop neither the delivery nor the bump() that caused it; it goes to
        // the hook, one report for each of the two states.
        throw std::runtime_error("listener failed");
    });

    container.notifier(count).bump();

    // The listener cancelled itself before the nested bump, so it does not hear of 2.
    EXPECT_EQ(firstSeen, std::vector<int>{1});
    // Every listener hears every delivered state in order, the later one after the earlier one.
    EXPECT_EQ(secondSeen, (std::vector<int>{1, 2}));
    EXPECT_EQ(otherSeen, std::vector<int>{2});
    EXPECT_EQ(container.read(count).n, 2);
    // Fatal on failure because the next line indexes into the list.
    ASSERT_EQ(hook.reports.size(), 2u);
    EXPECT_EQ(hook.reports[0], QStringLiteral("count: listener failed"));
    EXPECT_EQ(otherBuilds, 2);
}

namespace norvale::test {
// Declared the way the application declares its providers.
inline const Provider<int> answerProvider{QStringLiteral("answerProvider"), [](Ref) { return 42; }};
inline const StateProvider<bool> switchProvider = stateProvider(QStringLiteral("switchProvider"), false);
} // namespace norvale::test

TEST(ProviderContainer, ScopedProvidersReplaceTheApplicationContainerForTheirLifetime)
{
    // Kept as an address, to check at the end that the very same container is back and not a new
    // one.
    ProviderContainer* before = &providers();
    {
        ScopedProviders scoped;
        EXPECT_EQ(&providers(), &scoped.get());
        // The change lands in the scoped container alone; the last check finds no instance of this
        // provider in the outer one.
        providers().notifier(norvale::test::switchProvider).set(true);
        EXPECT_EQ(providers().read(norvale::test::answerProvider), 42);
        // Reads through the scope object what was set through providers(), so both lead to the
        // same container.
        EXPECT_TRUE(scoped->read(norvale::test::switchProvider));
    }
    EXPECT_EQ(&providers(), before);
    EXPECT_FALSE(providers().exists(norvale::test::switchProvider));
}

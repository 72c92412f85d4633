#pragma once

// The provider container: one holder per piece of application state, created on first use and
// kept until it is invalidated.
//
// A provider is declared once, as a global definition with a debug name, a create function and a
// scope. The create function receives a Ref, through which it watches or reads other providers and
// registers what must be released when its instance goes:
//
//     inline const Provider<std::shared_ptr<ApiPort>> apiPortProvider{
//         QStringLiteral("apiPortProvider"), [](Ref ref) -> std::shared_ptr<ApiPort> {
//             const auto holder = ref.watch(apiHolderProvider);  // rebuilt when the holder changes
//             if (!holder) {
//                 throw std::logic_error("apiPortProvider: bootstrap 未完成（apiHolderProvider=null）");
//             }
//             return std::make_shared<CoreApiPort>(*holder);
//         }};
//
//     inline const FutureProvider<AuthSessionOrNone> authInitProvider{
//         QStringLiteral("authInitProvider"), &runAuthInit};  // runAuthInit: QCoro::Task<...>(Ref)
//
//     inline const NotifierProvider<MeetingsListNotifier> meetingsListProvider{
//         QStringLiteral("meetingsListProvider"),
//         [](Ref ref) { return std::make_unique<MeetingsListNotifier>(ref); }, ProviderScope::user};
//
//     inline const StateProvider<std::optional<bool>> authedProvider =
//         stateProvider<std::optional<bool>>(QStringLiteral("authedProvider"), std::nullopt);
//
// and used through a container, usually the process-wide one:
//
//     auto port = providers().read(apiPortProvider);
//     m_sub = providers().watch(meetingsListProvider, [this](const MeetingsListState& s) { show(s); });
//     detach(QStringLiteral("meetings"), providers().notifier(meetingsListProvider).refresh());
//     co_await providers().future(bootstrapProvider);
//     providers().invalidate(bootstrapProvider);  // retry: the bootstrap runs again
//     providers().invalidateUserScope();          // sign-out: every user-scoped provider starts afresh
//
// The rules:
// - Values are created lazily, on the first read, watch or await, and kept until invalidated.
// - `ref.watch(other)` inside a create function makes the instance depend on `other`'s value: when
//   `other` changes (a notifier's new state, a future provider settling, a rebuild) or is
//   invalidated, the dependent instance is disposed. `ref.future(other)` depends only on `other`'s
//   instance: a rebuild of `other` disposes the dependent, `other` settling does not.
// - A disposed provider is recreated at once when someone watches it (its listeners, registered
//   with ProviderContainer::watch, are then called with the new value) and otherwise on its next
//   read. Listeners therefore survive invalidation: they are told, not dropped.
// - Disposal runs the instance's Ref::onDispose callbacks (latest first) and, for a notifier,
//   disposes the notifier (see NotifierBase). Dependents are disposed before what they depend on.
// - A create function that throws: what it registered is disposed at once, the error is kept and
//   every read rethrows it until the provider is invalidated or something it watched changes.
//   Watchers are not called with errors of plain providers; those go to the uncaught-error hook.
//   Use a FutureProvider where failure is an expected outcome.
// - Reading a provider from its own creation, directly or through others, throws ProviderCycleError.
//   (Providers that await each other's futures after suspending are not detected; they wait forever.)
// - A future provider's result that arrives after its instance was disposed is dropped.
// - Listeners are told synchronously, in order, once the change that caused it is complete (never
//   in the middle of a creation); a listener may read, watch, invalidate or drop subscriptions.
// - Everything runs on the UI thread. Never keep a notifier reference or a value across an
//   invalidation; go through the container (or the Ref) again.

#include "platform/async/stream.h"
#include "platform/state/async_value.h"
#include "platform/state/state_notifier.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace norvale::platform {

class ProviderContainer;
class Ref;

namespace detail {
class Node;
struct Instance;
template <typename T> class ValueNode;
template <typename T> class FutureNode;
template <typename N> class NotifierNode;

// How a dependent depends on a provider: on its value, or only on its instance (awaiting its future).
enum class EdgeKind { value, instance };
// Why an instance is disposed: its own invalidation, a dependency's, the user-scope discard, or the
// container going away.
enum class DisposeReason { refresh, cascade, discard, teardown };
} // namespace detail

// App-wide providers live as long as the container; user-scoped ones are discarded together by
// ProviderContainer::invalidateUserScope (sign-out, account switch).
enum class ProviderScope { app, user };

// A provider was read from its own creation.
class ProviderCycleError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A Ref, or an await on a provider, was used after its instance or its container was disposed.
class ProviderDisposedError : public std::runtime_error {
public:
    explicit ProviderDisposedError(const QString& provider);
};

// What all provider definitions share. A definition's identity is its address: declare each one
// once (a global or a function-local static) and never copy it.
class ProviderBase {
public:
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const QString& name() const { return m_name; }
    ProviderScope scope() const { return m_scope; }

protected:
    ProviderBase(QString name, ProviderScope scope) : m_name(std::move(name)), m_scope(scope) {}

private:
    friend class ProviderContainer;
    virtual std::unique_ptr<detail::Node> makeNode(ProviderContainer& container) const = 0;

    QString m_name;
    ProviderScope m_scope;
};

namespace detail {
// What the three kinds of definition share: the value type seen by readers, the node type that
// keeps an instance, and the create function.
template <typename V, typename N, typename Create> class TypedProvider : public ProviderBase {
public:
    using Value = V;
    using NodeType = N;

    TypedProvider(QString name, Create create, ProviderScope scope = ProviderScope::app)
        : ProviderBase(std::move(name), scope), m_create(std::move(create))
    {
    }

private:
    std::unique_ptr<Node> makeNode(ProviderContainer& container) const override;
    Create m_create;
};
} // namespace detail

// A provider of a plain value, made synchronously. Reads return copies; T is typically small or a
// shared pointer. Listeners are called only when a rebuilt value differs from the one they knew
// (for T with operator==; otherwise on every rebuild).
template <typename T>
class Provider final : public detail::TypedProvider<T, detail::ValueNode<T>, std::function<T(Ref)>> {
public:
    using Provider::TypedProvider::TypedProvider;
};

// A provider whose create function is a coroutine. Its value goes loading -> data or error; await
// the outcome with ProviderContainer::future or Ref::future.
//
// A run whose instance is disposed cannot be stopped: it goes on until it returns, and what it
// returns is dropped. It stops by itself at an await on Ref::future and at any use of its Ref
// (both throw ProviderDisposedError); before other side effects after a co_await, check
// `ref.isAlive()` (or an AliveToken taken from the Ref) and return when it is false.
template <typename T>
class FutureProvider final
    : public detail::TypedProvider<AsyncValue<T>, detail::FutureNode<T>, std::function<QCoro::Task<T>(Ref)>> {
public:
    using FutureProvider::TypedProvider::TypedProvider;
};

template <typename N>
concept Notifier = std::derived_from<N, NotifierBase> && requires(const N& notifier)
{
    typename N::State;
    {
        notifier.state()
        } -> std::convertible_to<const typename N::State&>;
};

// A provider of a notifier (a StateNotifier subclass). Its value, for read and watch, is the
// notifier's state; ProviderContainer::notifier gives the notifier itself, for its operations.
template <Notifier N>
class NotifierProvider final : public detail::TypedProvider<typename N::State, detail::NotifierNode<N>,
                                                            std::function<std::unique_ptr<N>(Ref)>> {
public:
    using NotifierProvider::TypedProvider::TypedProvider;
};

template <typename P>
concept ProviderDefinition = std::derived_from<P, ProviderBase> && requires
{
    typename P::Value;
    typename P::NodeType;
};

// A provider instance's handle on the container. It is cheap to copy; take it by value (also into
// coroutines) and keep it in a notifier that needs to reach other providers. Once its instance is
// disposed, watch/read/notifier/future/container throw ProviderDisposedError and onDispose runs
// the callback at once.
class Ref {
public:
    Ref() = default;

    // The current value of `provider`; this instance is disposed when that value changes.
    template <ProviderDefinition P> typename P::Value watch(const P& provider) const;

    // The current value of `provider`, without depending on it.
    template <ProviderDefinition P> typename P::Value read(const P& provider) const;

    // The notifier of `provider`, without depending on it. Use it at once; do not keep it.
    template <Notifier N> N& notifier(const NotifierProvider<N>& provider) const;

    // Awaits `provider`'s outcome (throws its error); this instance is disposed when `provider` is
    // rebuilt. Call it before the first co_await of a create function so the dependency is known.
    template <typename T> QCoro::Task<T> future(const FutureProvider<T>& provider) const;

    // Runs `callback` when this instance is disposed (at once when it already is).
    void onDispose(std::function<void()> callback) const;
    // Keeps `subscription` until this instance is disposed.
    void own(Subscription subscription) const;

    bool isAlive() const;
    AliveToken aliveToken() const;

    // The container, for invalidating providers from a provider's action.
    ProviderContainer& container() const;

private:
    friend class ProviderContainer;
    Ref(ProviderContainer* container, detail::Node* node, std::shared_ptr<detail::Instance> instance);
    detail::Node& liveNode() const;

    ProviderContainer* m_container = nullptr;
    detail::Node* m_node = nullptr;
    std::shared_ptr<detail::Instance> m_instance;
};

// A provider of a single settable value (flags, holders): set it with `notifier(p).set(value)`.
template <typename T> using StateProvider = NotifierProvider<ValueNotifier<T>>;

template <typename T>
StateProvider<T> stateProvider(QString name, T initial, ProviderScope scope = ProviderScope::app)
{
    return StateProvider<T>(
        std::move(name), [initial](Ref) { return std::make_unique<ValueNotifier<T>>(initial); }, scope);
}

// Holds the instances of providers and the links between them. Tests make their own; the
// application uses providers().
class ProviderContainer {
public:
    ProviderContainer();
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // The value of `provider` (a copy), created when needed. Rethrows a failed creation.
    template <ProviderDefinition P> typename P::Value read(const P& provider);

    // Calls `listener` with the new value whenever `provider`'s value changes, until the
    // subscription is dropped; creates the value first (and throws as read does). The listener is
    // not called for the current value.
    template <ProviderDefinition P, typename F>
    [[nodiscard]] Subscription watch(const P& provider, F listener);

    // The notifier of `provider`, created when needed. Use it at once; do not keep it.
    template <Notifier N> N& notifier(const NotifierProvider<N>& provider);

    // The outcome of `provider`: its value, or its error thrown. When the run being awaited is
    // disposed before it settles, the await goes on with the provider's next run (creating it if
    // nobody else does), so the result is never that of a discarded run. Throws
    // ProviderDisposedError when the container goes away first.
    template <typename T> QCoro::Task<T> future(const FutureProvider<T>& provider);

    // Disposes `provider`'s instance and, first, everything that depends on it. Watched providers
    // are rebuilt at once; the rest on their next read. A future provider's new run keeps the
    // outcome of the last one as its previous value while it loads (see AsyncValue).
    void invalidate(const ProviderBase& provider);

    // Disposes every user-scoped provider (in the order they were first used) and what depends on
    // them; nothing is kept of them, not even a previous value.
    void invalidateUserScope();

    // Whether `provider` has an instance (a value, or a kept creation error).
    bool exists(const ProviderBase& provider) const;

private:
    friend class Ref;
    friend class detail::Node;
    using EdgeKind = detail::EdgeKind;
    using DisposeReason = detail::DisposeReason;

    detail::Node& node(const ProviderBase& provider);
    template <ProviderDefinition P> typename P::NodeType& nodeFor(const P& provider)
    {
        return static_cast<typename P::NodeType&>(node(provider));
    }
    template <ProviderDefinition P> typename P::Value valueOf(const P& provider);

    void ensureBuilt(detail::Node& node);
    void link(detail::Node& dependent, detail::Node& dependency, EdgeKind kind);
    void changed(detail::Node& node);
    void enqueue(std::function<void()> job);
    void bury(std::unique_ptr<NotifierBase> notifier);
    std::weak_ptr<bool> life() const { return m_life; }

    template <typename T>
    static QCoro::Task<T> awaitFuture(ProviderContainer* container, const FutureProvider<T>* provider,
                                      std::weak_ptr<bool> life, std::shared_ptr<detail::Instance> owner);

    void dispose(detail::Node& node, DisposeReason reason);
    void retire(detail::Node& node, DisposeReason reason);
    void deliver(detail::Node& node);
    void scheduleDelivery(detail::Node& node);
    void flush();
    void reap();
    QString cycleText(const detail::Node& node) const;

    std::shared_ptr<bool> m_life;
    std::unordered_map<const ProviderBase*, std::unique_ptr<detail::Node>> m_nodes;
    std::vector<detail::Node*> m_order;    // in order of first use
    std::vector<detail::Node*> m_building; // creations under way, innermost last
    std::deque<std::function<void()>> m_jobs;
    bool m_flushing = false;
    std::vector<std::unique_ptr<NotifierBase>> m_graveyard;
    std::unique_ptr<QObject> m_reaper;
};

// The application's container: the one installed with setProviders, else a default created on
// first use and destroyed with the QCoreApplication.
ProviderContainer& providers();
// Installs `replacement` as the application's container (not owned; nullptr restores the default).
// Returns the previous one.
ProviderContainer* setProviders(ProviderContainer* replacement);

// A fresh container installed as the application's for the lifetime of the object (tests).
class ScopedProviders {
public:
    ScopedProviders() : m_previous(setProviders(&m_container)) {}
    ~ScopedProviders() { setProviders(m_previous); }
    ScopedProviders(const ScopedProviders&) = delete;
    ScopedProviders& operator=(const ScopedProviders&) = delete;

    ProviderContainer& get() { return m_container; }
    ProviderContainer* operator->() { return &m_container; }

private:
    ProviderContainer m_container;
    ProviderContainer* m_previous;
};

} // namespace norvale::platform

#include "platform/state/provider_node.h" // IWYU pragma: export

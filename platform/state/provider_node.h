#pragma once

// The container's per-provider bookkeeping and the template bodies of provider_container.h. Include
// provider_container.h, not this file.

#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "platform/state/provider_container.h"

#include <coroutine>
#include <optional>
#include <type_traits>

namespace norvale::platform {

namespace detail {

// One instance of a provider. Refs and in-flight work of the instance share it; `alive` turns false
// when the instance is disposed, and never back.
struct Instance {
    bool alive = true;
};

// A provider's entry in one container. It outlives the provider's instances: it keeps the
// listeners, and the links of the current instance to what it depends on and what depends on it.
class Node {
public:
    Node(ProviderContainer& container, const ProviderBase& provider)
        : m_container(container), m_provider(provider)
    {
    }
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const ProviderBase& provider() const { return m_provider; }
    const QString& name() const { return m_provider.name(); }

protected:
    // Makes the value of a new instance; may throw.
    virtual void create(Ref ref) = 0;
    // Lets go of the instance's value.
    virtual void release(DisposeReason reason) = 0;
    // Tells the listeners the current value.
    virtual void deliver() = 0;
    virtual bool hasListeners() const = 0;
    // Forgets what was kept of earlier instances.
    virtual void forgetPrevious() {}

    // The live instance's value changed.
    void changed() { m_container.changed(*this); }
    bool isCreating() const { return m_status == Status::creating; }
    const std::shared_ptr<Instance>& instance() const { return m_instance; }
    std::weak_ptr<bool> containerLife() const { return m_container.life(); }
    void enqueue(std::function<void()> job) { m_container.enqueue(std::move(job)); }
    void bury(std::unique_ptr<NotifierBase> notifier) { m_container.bury(std::move(notifier)); }

    // Runs `fn`, sending what it throws to the uncaught-error hook under this provider's name.
    template <typename Fn> void guarded(Fn&& fn)
    {
        try {
            fn();
        } catch (...) {
            reportUncaught(name(), std::current_exception());
        }
    }

private:
    friend class platform::ProviderContainer;
    friend class platform::Ref;
    enum class Status { empty, creating, ready, failed };

    ProviderContainer& m_container;
    const ProviderBase& m_provider;
    Status m_status = Status::empty;
    bool m_invalidatedWhileCreating = false;
    bool m_deliveryQueued = false;
    std::shared_ptr<Instance> m_instance;
    std::exception_ptr m_failure;
    std::vector<std::function<void()>> m_disposers;
    std::vector<Node*> m_dependencies;
    std::vector<std::pair<Node*, EdgeKind>> m_dependents;
};

// A node whose value, as read and watched, is a V.
template <typename V> class TypedNode : public Node {
public:
    using Node::Node;

    virtual V current() const = 0;

    Subscription listen(std::function<void(const V&)> listener)
    {
        auto slot = std::make_shared<Slot>(Slot{std::move(listener), true});
        m_slots.push_back(slot);
        return Subscription([this, life = containerLife(), slot] {
            slot->active = false;
            if (life.lock()) {
                std::erase(m_slots, slot);
            }
        });
    }

protected:
    bool hasListeners() const override { return !m_slots.empty(); }

    // Whether listeners may be spared `value` (they know it already).
    virtual bool alreadyKnown(const V& value)
    {
        Q_UNUSED(value);
        return false;
    }

    void deliver() override
    {
        const V value = current();
        if (alreadyKnown(value)) {
            return;
        }
        // Over a snapshot: a listener may drop its own or another subscription, or add one.
        const auto snapshot = m_slots;
        for (const auto& slot : snapshot) {
            if (slot->active) {
                guarded([&] { slot->listener(value); });
            }
        }
    }

private:
    struct Slot {
        std::function<void(const V&)> listener;
        bool active;
    };
    std::vector<std::shared_ptr<Slot>> m_slots;
};

template <typename T> class ValueNode final : public TypedNode<T> {
public:
    using Create = std::function<T(Ref)>;
    ValueNode(ProviderContainer& container, const ProviderBase& provider, const Create& create)
        : TypedNode<T>(container, provider), m_create(create)
    {
    }

    T current() const override { return *m_value; }

protected:
    void create(Ref ref) override { m_value.emplace(m_create(std::move(ref))); }

    void release(DisposeReason reason) override
    {
        Q_UNUSED(reason);
        if (m_value && !m_known && this->hasListeners()) {
            m_known = std::move(m_value);
        }
        m_value.reset();
    }

    bool alreadyKnown(const T& value) override
    {
        const auto known = std::exchange(m_known, std::nullopt);
        if constexpr (std::equality_comparable<T>) {
            return known && *known == value;
        } else {
            return false;
        }
    }

private:
    const Create& m_create;
    std::optional<T> m_value;
    std::optional<T> m_known; // what the listeners last saw, kept across a rebuild
};

// The outcome of one run of a future provider, awaited by any number of readers. No outcome means
// the run was disposed before it settled.
template <typename T> class Settlement {
public:
    using Outcome = std::optional<AsyncValue<T>>;

    bool isDone() const { return m_state->done; }

    void finish(Outcome outcome)
    {
        if (m_state->done) {
            return;
        }
        m_state->done = true;
        m_state->outcome = std::move(outcome);
        const auto waiters = std::exchange(m_state->waiters, {});
        for (auto waiter : waiters) {
            waiter.resume();
        }
    }

    auto wait() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            Outcome await_resume() const { return state->outcome; } // a copy: every waiter gets it
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        bool done = false;
        Outcome outcome;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

template <typename T> class FutureNode final : public TypedNode<AsyncValue<T>> {
public:
    using Create = std::function<QCoro::Task<T>(Ref)>;
    FutureNode(ProviderContainer& container, const ProviderBase& provider, const Create& create)
        : TypedNode<AsyncValue<T>>(container, provider), m_create(create)
    {
    }

    AsyncValue<T> current() const override { return m_value; }
    Settlement<T> settlement() const { return m_settlement; }

protected:
    void create(Ref ref) override
    {
        m_settlement = Settlement<T>();
        m_value = m_previous ? m_previous->reloading() : AsyncValue<T>::loading();
        m_previous.reset();
        // Runs the create function up to its first suspension, here and now.
        detach(this->name(), run(this, this->instance(), std::move(ref)));
    }

    void release(DisposeReason reason) override
    {
        if (reason == DisposeReason::refresh && (m_value.hasValue() || m_value.hasError())) {
            m_previous = m_value;
        } else {
            m_previous.reset();
        }
        m_value = AsyncValue<T>::loading();
        auto settlement = m_settlement;
        if (reason == DisposeReason::teardown) {
            settlement.finish(std::nullopt);
        } else {
            // Later, not from inside the disposal: the waiters go on with the next run.
            this->enqueue([settlement]() mutable { settlement.finish(std::nullopt); });
        }
    }

    void forgetPrevious() override { m_previous.reset(); }

private:
    static QCoro::Task<> run(FutureNode* node, std::shared_ptr<Instance> instance, Ref ref)
    {
        auto outcome = AsyncValue<T>::loading();
        try {
            QCoro::Task<T> task = node->m_create(ref);
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome = AsyncValue<T>::data();
            } else {
                T value = co_await std::move(task);
                outcome = AsyncValue<T>::data(std::move(value));
            }
        } catch (...) {
            outcome = AsyncValue<T>::error(std::current_exception());
        }
        if (instance->alive) {
            node->settle(std::move(outcome));
        }
    }

    void settle(AsyncValue<T> outcome)
    {
        m_value = outcome;
        auto settlement = m_settlement;
        if (this->isCreating()) {
            // Settled without suspending: the read under way returns it, no one is waiting yet.
            settlement.finish(std::move(outcome));
            return;
        }
        this->enqueue([settlement, outcome]() mutable { settlement.finish(std::move(outcome)); });
        this->changed();
    }

    const Create& m_create;
    AsyncValue<T> m_value = AsyncValue<T>::loading();
    std::optional<AsyncValue<T>> m_previous; // the last outcome, kept across a refresh
    Settlement<T> m_settlement;
};

template <typename N> class NotifierNode final : public TypedNode<typename N::State> {
public:
    using Create = std::function<std::unique_ptr<N>(Ref)>;
    NotifierNode(ProviderContainer& container, const ProviderBase& provider, const Create& create)
        : TypedNode<typename N::State>(container, provider), m_create(create)
    {
    }

    typename N::State current() const override { return m_notifier->state(); }
    N& notifier() const { return *m_notifier; }

protected:
    void create(Ref ref) override
    {
        std::unique_ptr<N> made = m_create(std::move(ref));
        if (!made) {
            throw std::logic_error(this->name().toStdString() + " created no notifier");
        }
        NotifierAccess::setOnChanged(*made, [this] { this->changed(); });
        m_notifier = std::move(made);
    }

    void release(DisposeReason reason) override
    {
        Q_UNUSED(reason);
        if (!m_notifier) {
            return;
        }
        std::unique_ptr<NotifierBase> gone = std::move(m_notifier);
        this->guarded([&] { NotifierAccess::dispose(*gone); });
        this->bury(std::move(gone));
    }

private:
    const Create& m_create;
    std::unique_ptr<N> m_notifier;
};

} // namespace detail

// ---- definitions -----------------------------------------------------------------------------------

template <typename V, typename N, typename Create>
std::unique_ptr<detail::Node>
detail::TypedProvider<V, N, Create>::makeNode(ProviderContainer& container) const
{
    return std::make_unique<N>(container, *this, m_create);
}

// ---- Ref -------------------------------------------------------------------------------------------

template <ProviderDefinition P> typename P::Value Ref::watch(const P& provider) const
{
    detail::Node& self = liveNode();
    auto& dependency = m_container->nodeFor(provider);
    // Linked before the read, so that a dependency that fails still rebuilds this one when it changes.
    m_container->link(self, dependency, detail::EdgeKind::value);
    return m_container->valueOf(provider);
}

template <ProviderDefinition P> typename P::Value Ref::read(const P& provider) const
{
    liveNode();
    return m_container->valueOf(provider);
}

template <Notifier N> N& Ref::notifier(const NotifierProvider<N>& provider) const
{
    liveNode();
    return m_container->notifier(provider);
}

template <typename T> QCoro::Task<T> Ref::future(const FutureProvider<T>& provider) const
{
    detail::Node& self = liveNode();
    m_container->link(self, m_container->nodeFor(provider), detail::EdgeKind::instance);
    return ProviderContainer::awaitFuture<T>(m_container, &provider, m_container->life(), m_instance);
}

// ---- ProviderContainer -----------------------------------------------------------------------------

template <ProviderDefinition P> typename P::Value ProviderContainer::valueOf(const P& provider)
{
    auto& entry = nodeFor(provider);
    ensureBuilt(entry);
    return entry.current();
}

template <ProviderDefinition P> typename P::Value ProviderContainer::read(const P& provider)
{
    return valueOf(provider);
}

template <ProviderDefinition P, typename F>
Subscription ProviderContainer::watch(const P& provider, F listener)
{
    auto& entry = nodeFor(provider);
    ensureBuilt(entry);
    return entry.listen(std::function<void(const typename P::Value&)>(std::move(listener)));
}

template <Notifier N> N& ProviderContainer::notifier(const NotifierProvider<N>& provider)
{
    auto& entry = nodeFor(provider);
    ensureBuilt(entry);
    return entry.notifier();
}

template <typename T> QCoro::Task<T> ProviderContainer::future(const FutureProvider<T>& provider)
{
    return awaitFuture<T>(this, &provider, m_life, nullptr);
}

template <typename T>
QCoro::Task<T> ProviderContainer::awaitFuture(ProviderContainer* container, const FutureProvider<T>* provider,
                                              std::weak_ptr<bool> life,
                                              std::shared_ptr<detail::Instance> owner)
{
    for (;;) {
        if (life.expired() || (owner && !owner->alive)) {
            throw ProviderDisposedError(provider->name());
        }
        auto& entry = container->nodeFor(*provider);
        container->ensureBuilt(entry);
        const auto settlement = entry.settlement();
        const auto outcome = co_await settlement.wait();
        if (owner && !owner->alive) {
            throw ProviderDisposedError(provider->name()); // the awaiting run was disposed meanwhile
        }
        if (!outcome) {
            continue; // that run was disposed; await the next one
        }
        if (outcome->hasError()) {
            std::rethrow_exception(outcome->error());
        }
        if constexpr (std::is_void_v<T>) {
            co_return;
        } else {
            co_return outcome->value();
        }
    }
}

} // namespace norvale::platform

/*
 * Keeps one node per provider definition and moves it between empty, creating, ready and failed.
 * ensureBuilt fills a node, link records who depends on it, and dispose follows those links to
 * empty it together with its dependents. Listeners are not called from within a change: deliveries
 * are queued in m_jobs, and flush runs them once no creation is under way. Resetting m_life marks
 * the container as going away, after which nothing is built, queued or flushed.
 */
#include "platform/state/provider_container.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>

namespace norvale::platform {

using detail::Node;

ProviderDisposedError::ProviderDisposedError(const QString& provider)
    : std::runtime_error((provider + QStringLiteral(" was disposed")).toStdString())
{
}

// ---- Ref -------------------------------------------------------------------------------------------

Ref::Ref(ProviderContainer* container, Node* node, std::shared_ptr<detail::Instance> instance)
    : m_container(container), m_node(node), m_instance(std::move(instance))
{
}

Node& Ref::liveNode() const
{
    if (!isAlive()) {
        throw ProviderDisposedError(m_node != nullptr ? m_node->name() : QStringLiteral("(no provider)"));
    }
    return *m_node;
}

bool Ref::isAlive() const
{
    return m_instance && m_instance->alive;
}

AliveToken Ref::aliveToken() const
{
    if (!m_instance) {
        return AliveToken();
    }
    // The aliasing constructor points at the flag but shares ownership of the whole Instance, so
    // the token stays readable after the node has replaced its instance.
    return AliveToken(std::shared_ptr<const bool>(m_instance, &m_instance->alive));
}

void Ref::onDispose(std::function<void()> callback) const
{
    if (!callback) {
        return;
    }
    // retire clears the alive flag before it runs the disposers, so a callback registered during
    // or after disposal runs here instead of waiting in a list nobody will process.
    if (!isAlive()) {
        callback();
        return;
    }
    m_node->m_disposers.push_back(std::move(callback));
}

void Ref::own(Subscription subscription) const
{
    // std::function needs a copyable callable, so the lambda shares the subscription through a
    // pointer.
    auto kept = std::make_shared<Subscription>(std::move(subscription));
    onDispose([kept] { kept->cancel(); });
}

ProviderContainer& Ref::container() const
{
    liveNode();
    return *m_container;
}

// ---- ProviderContainer -----------------------------------------------------------------------------

ProviderContainer::ProviderContainer()
    : m_life(std::make_shared<bool>(true)), m_reaper(std::make_unique<QObject>())
{
}

ProviderContainer::~ProviderContainer()
{
    // From here on subscriptions and awaits see the container gone, and nothing is rebuilt.
    m_life.reset();
    m_jobs.clear();
    const auto nodes = m_order;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        dispose(**it, DisposeReason::teardown);
    }
    m_jobs.clear();
    // bury posts no reap once m_life is reset, so notifiers still in the graveyard are freed here.
    reap();
}

Node& ProviderContainer::node(const ProviderBase& provider)
{
    if (auto it = m_nodes.find(&provider); it != m_nodes.end()) {
        return *it->second;
    }
    // Nodes live on the heap, so the plain pointers kept in m_order and in the dependency lists
    // stay valid when m_nodes rehashes.
    auto made = provider.makeNode(*this);
    Node& entry = *made;
    m_nodes.emplace(&provider, std::move(made));
    m_order.push_back(&entry);
    return entry;
}

bool ProviderContainer::exists(const ProviderBase& provider) const
{
    const auto it = m_nodes.find(&provider);
    // A node stays in the map after its instance is disposed, so the status decides; a creation
    // under way also counts.
    return it != m_nodes.end() && it->second->m_status != Node::Status::empty;
}

// Only an empty node runs its create function. A failed one rethrows the kept exception, and one
// found in creating has been reached again from its own creation.
void ProviderContainer::ensureBuilt(Node& entry)
{
    switch (entry.m_status) {
    case Node::Status::ready:
        return;
    case Node::Status::failed:
        std::rethrow_exception(entry.m_failure);
    case Node::Status::creating:
        throw ProviderCycleError(cycleText(entry).toStdString());
    case Node::Status::empty:
        break;
    }
    if (!m_life) {
        throw ProviderDisposedError(entry.name());
    }

    entry.m_status = Node::Status::creating;
    entry.m_invalidatedWhileCreating = false;
    // Each build gets a new Instance, so Refs and tokens from an earlier run stay dead when the
    // provider is rebuilt.
    entry.m_instance = std::make_shared<detail::Instance>();
    m_building.push_back(&entry);
    std::exception_ptr failure;
    try {
        entry.create(Ref(this, &entry, entry.m_instance));
    } catch (...) {
        // Held back until m_building is popped, the registered callbacks have run and the status
        // is set; only then does the caller see it.
        failure = std::current_exception();
    }
    m_building.pop_back();

    if (entry.m_invalidatedWhileCreating && !failure) {
        // Rebuilding here could loop for ever; the error names the fault instead.
        failure = std::make_exception_ptr(std::logic_error(
            (entry.name() + QStringLiteral(" was invalidated while it was being created")).toStdString()));
        retire(entry, DisposeReason::cascade);
    } else if (failure) {
        retire(entry, DisposeReason::cascade);
    }
    // A failed node keeps its dependency links, so a change in something it watched disposes it
    // and the next read tries again.
    entry.m_status = failure ? Node::Status::failed : Node::Status::ready;
    entry.m_failure = failure;

    // Does nothing while an outer creation is still in m_building: if a reads b, the jobs queued
    // while building b wait until a is done.
    flush();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Lists the creations from the first occurrence of the node to the innermost, then the node again:
// with a and b being built and a read once more, the text ends in "a -> b -> a".
QString ProviderContainer::cycleText(const Node& entry) const
{
    QStringList chain;
    auto start = std::find(m_building.begin(), m_building.end(), &entry);
    for (auto it = start; it != m_building.end(); ++it) {
        chain << (*it)->name();
    }
    chain << entry.name();
    return QStringLiteral("provider cycle: ") + chain.join(QStringLiteral(" -> "));
}

void ProviderContainer::link(Node& dependent, Node& dependency, EdgeKind kind)
{
    if (&dependent == &dependency) {
        throw ProviderCycleError(cycleText(dependency).toStdString());
    }
    auto& dependents = dependency.m_dependents;
    auto it = std::find_if(dependents.begin(), dependents.end(),
                           [&](const auto& edge) { return edge.first == &dependent; });
    // A pair of nodes has one edge at most. Watching after awaiting raises it from instance to
    // value; awaiting after watching never lowers it.
    if (it == dependents.end()) {
        dependents.emplace_back(&dependent, kind);
        dependent.m_dependencies.push_back(&dependency);
    } else if (kind == EdgeKind::value) {
        it->second = EdgeKind::value;
    }
}

void ProviderContainer::dispose(Node& entry, DisposeReason reason)
{
    // The create function is still on the stack, so the node is only flagged; ensureBuilt then
    // turns the result into a failure.
    if (entry.m_status == Node::Status::creating) {
        entry.m_invalidatedWhileCreating = true;
        return;
    }
    if (entry.m_status == Node::Status::empty) {
        return;
    }
    // ensureBuilt has already retired a failed node, so only a ready one is retired below.
    const bool live = entry.m_status == Node::Status::ready;
    entry.m_status = Node::Status::empty;
    entry.m_failure = nullptr;

    for (Node* dependency : std::exchange(entry.m_dependencies, {})) {
        std::erase_if(dependency->m_dependents, [&](const auto& edge) { return edge.first == &entry; });
    }
    const auto cascade = reason == DisposeReason::teardown ? DisposeReason::teardown : DisposeReason::cascade;
    // The list is moved out first because each dependent's own dispose erases its edge from
    // m_dependents, which would upset the iteration.
    for (const auto& edge : std::exchange(entry.m_dependents, {})) {
        dispose(*edge.first, cascade);
    }
    if (live) {
        retire(entry, reason);
    }
    // Queuing a delivery is what rebuilds a watched provider, since deliver calls ensureBuilt.
    // Teardown skips it.
    if (reason != DisposeReason::teardown && entry.hasListeners()) {
        scheduleDelivery(entry);
    }
}

void ProviderContainer::retire(Node& entry, DisposeReason reason)
{
    entry.m_instance->alive = false;
    entry.guarded([&] { entry.release(reason); });
    auto disposers = std::exchange(entry.m_disposers, {});
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
        entry.guarded(*it);
    }
}

void ProviderContainer::changed(Node& entry)
{
    if (!m_life) {
        return;
    }
    scheduleDelivery(entry);
    // Iterates over a copy, as disposing a dependent removes its edge from the original. Edges of
    // kind instance are left alone, so awaiting a future does not restart the dependent when it
    // settles.
    const auto dependents = entry.m_dependents;
    for (const auto& [dependent, kind] : dependents) {
        if (kind == EdgeKind::value) {
            dispose(*dependent, DisposeReason::cascade);
        }
    }
    flush();
}

// Several changes before the job runs lead to one delivery. The flag is cleared before delivering,
// so a change made by a listener queues another.
void ProviderContainer::scheduleDelivery(Node& entry)
{
    if (entry.m_deliveryQueued) {
        return;
    }
    entry.m_deliveryQueued = true;
    enqueue([this, &entry] {
        entry.m_deliveryQueued = false;
        deliver(entry);
    });
}

void ProviderContainer::deliver(Node& entry)
{
    if (!entry.hasListeners()) {
        return;
    }
    try {
        ensureBuilt(entry);
    } catch (...) {
        reportUncaught(entry.name(), std::current_exception());
        return;
    }
    entry.deliver();
}

void ProviderContainer::enqueue(std::function<void()> job)
{
    if (m_life) {
        m_jobs.push_back(std::move(job));
    }
}

// Runs queued deliveries and completions one after another, never inside a creation and never
// nested: what a job queues runs after it, from the same loop.
void ProviderContainer::flush()
{
    if (m_flushing || !m_building.empty() || !m_life) {
        return;
    }
    m_flushing = true;
    while (!m_jobs.empty() && m_life) {
        // Taken off the queue before it runs, because the job may push more; an exception is
        // reported and the loop goes on with the next job.
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        try {
            job();
        } catch (...) {
            reportUncaught(QStringLiteral("providers"), std::current_exception());
        }
    }
    m_flushing = false;
}

void ProviderContainer::invalidate(const ProviderBase& provider)
{
    if (auto it = m_nodes.find(&provider); it != m_nodes.end()) {
        dispose(*it->second, DisposeReason::refresh);
        flush();
    }
}

void ProviderContainer::invalidateUserScope()
{
    const auto nodes = m_order;
    // Every node forgets its previous outcome, app-scoped ones included, before the first
    // disposal. The loops use a copy of m_order because callbacks may add nodes.
    for (Node* entry : nodes) {
        entry->forgetPrevious();
    }
    for (Node* entry : nodes) {
        if (entry->provider().scope() == ProviderScope::user) {
            dispose(*entry, DisposeReason::discard);
        }
    }
    // dispose only queues deliveries, so flushing after the loop keeps this call from rebuilding
    // watched providers halfway through the discard.
    flush();
}

void ProviderContainer::bury(std::unique_ptr<NotifierBase> notifier)
{
    // Freed on a later turn of the event loop: its own code may still be on the stack.
    const bool first = m_graveyard.empty();
    m_graveyard.push_back(std::move(notifier));
    // Only the first burial posts a reap, which empties the whole graveyard. With m_reaper as the
    // context object, destroying the container drops a pending call.
    if (first && m_life) {
        QMetaObject::invokeMethod(
            m_reaper.get(), [this] { reap(); }, Qt::QueuedConnection);
    }
}

void ProviderContainer::reap()
{
    // Moved out first, so a notifier buried while these are released finds an empty graveyard and
    // posts a reap of its own.
    auto dead = std::exchange(m_graveyard, {});
    for (auto& notifier : dead) {
        detail::NotifierAccess::release(std::move(notifier));
    }
}

// ---- the application's container -------------------------------------------------------------------

namespace {

ProviderContainer*& installedSlot()
{
    static ProviderContainer* installed = nullptr;
    return installed;
}

ProviderContainer*& defaultSlot()
{
    static ProviderContainer* fallback = nullptr;
    return fallback;
}

void destroyDefault()
{
    // The slot is emptied before the delete starts, so providers() cannot hand out the container
    // being destroyed.
    delete std::exchange(defaultSlot(), nullptr);
}

} // namespace

ProviderContainer& providers()
{
    if (ProviderContainer* installed = installedSlot()) {
        return *installed;
    }
    ProviderContainer*& fallback = defaultSlot();
    if (fallback == nullptr) {
        fallback = new ProviderContainer;
        qAddPostRoutine(destroyDefault);
    }
    return *fallback;
}

ProviderContainer* setProviders(ProviderContainer* replacement)
{
    return std::exchange(installedSlot(), replacement);
}

} // namespace norvale::platform

/*
 * Ends a notifier's life in two steps. dispose() marks it dead, drops its hook, cancels what it
 * owns, runs onDispose() and deletes its children; release() then frees the object or parks it in
 * the block its tokens share. own() and notifyChanged() test that block's flag first.
 */
#include "platform/state/state_notifier.h"

namespace norvale::platform {

namespace detail {

NotifierLife::NotifierLife() = default;
NotifierLife::~NotifierLife() = default;

void NotifierAccess::setOnChanged(NotifierBase& notifier, std::function<void()> onChanged)
{
    notifier.m_onChanged = std::move(onChanged);
}

void NotifierAccess::dispose(NotifierBase& notifier)
{
    if (notifier.isDisposed()) {
        return;
    }
    // Cleared before any callback below runs, so a nested dispose() returns at once.
    notifier.m_life->alive = false;
    notifier.m_onChanged = nullptr;
    {
        auto owned = std::move(notifier.m_owned);
        notifier.m_owned.clear();
    } // cancelled here
    notifier.onDispose();
    const auto children = notifier.children();
    for (QObject* child : children) {
        delete child;
    }
}

void NotifierAccess::release(std::unique_ptr<NotifierBase> notifier)
{
    if (!notifier) {
        return;
    }
    // Detached first: a corpse stored in a block it still owns would be a cycle, never freed. A
    // count above 1 means a token shares the block.
    auto life = std::exchange(notifier->m_life, nullptr);
    if (life && life.use_count() > 1) {
        life->corpse = std::move(notifier);
    }
}

} // namespace detail

NotifierBase::NotifierBase() : m_life(std::make_shared<detail::NotifierLife>()) {}

NotifierBase::~NotifierBase() = default;

AliveToken NotifierBase::aliveToken() const
{
    if (!m_life) {
        return AliveToken();
    }
    return AliveToken(std::shared_ptr<const bool>(m_life, &m_life->alive));
}

void NotifierBase::own(Subscription subscription)
{
    if (isDisposed()) {
        subscription.cancel();
        return;
    }
    m_owned.push_back(std::move(subscription));
}

void NotifierBase::notifyChanged()
{
    if (isDisposed() || !m_onChanged) {
        return;
    }
    // A copy: a listener may dispose this notifier, which drops the hook while it runs.
    const auto hook = m_onChanged;
    hook();
}

} // namespace norvale::platform

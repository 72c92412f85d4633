#pragma once

#include "platform/async/stream.h"

#include <QObject>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace norvale::platform {

class NotifierBase;

namespace detail {
struct NotifierAccess;

// What a notifier's alive tokens share. Once the container has let go of a disposed notifier, the
// last token frees it, so a coroutine holding a token never finds the object freed under it.
struct NotifierLife {
    NotifierLife();
    ~NotifierLife();
    bool alive = true;
    std::unique_ptr<NotifierBase> corpse;
};
} // namespace detail

// Tells whether the object it was taken from is still alive (not disposed). Copy it into a local
// before an await and test it right after; see StateNotifier for the pattern.
class [[nodiscard]] AliveToken {
public:
    AliveToken() = default;
    explicit AliveToken(std::shared_ptr<const bool> alive) : m_alive(std::move(alive)) {}
    explicit operator bool() const { return m_alive && *m_alive; }

private:
    std::shared_ptr<const bool> m_alive;
};

// The part of every notifier that does not depend on its state type: lifetime and ownership.
//
// A notifier owns what it starts: QObject children (AppTimer and the like) and the Subscriptions
// handed to own(). When its provider is invalidated the container disposes it: from then on
// isDisposed() is true, its tokens read false, owned subscriptions are cancelled, onDispose() runs
// and its QObject children are deleted (which stops their timers), all at once. The object itself
// is freed later, on a following event-loop turn once no AliveToken of it remains, so code of the
// notifier that is still on the stack, or a coroutine that holds a token, never runs on freed memory.
class NotifierBase : public QObject {
    Q_OBJECT
public:
    ~NotifierBase() override;

    bool isDisposed() const { return !m_life || !m_life->alive; }

    // Hold a copy across every co_await of an operation; see StateNotifier.
    AliveToken aliveToken() const;

protected:
    NotifierBase();

    // Keeps `subscription` until this notifier is disposed.
    void own(Subscription subscription);

    // Called once when disposed, after the owned subscriptions were cancelled and before the
    // children are deleted. Stop here what is neither a child nor an owned subscription.
    virtual void onDispose() {}

    // Tells the container that the state changed.
    void notifyChanged();

private:
    friend struct detail::NotifierAccess;

    std::shared_ptr<detail::NotifierLife> m_life;
    std::vector<Subscription> m_owned;
    std::function<void()> m_onChanged;
};

namespace detail {
// The container's side door into notifiers: wiring, disposal and freeing.
struct NotifierAccess {
    static void setOnChanged(NotifierBase& notifier, std::function<void()> onChanged);
    static void dispose(NotifierBase& notifier);
    // Lets go of a disposed notifier: frees it now when none of its tokens is held, otherwise its
    // last token does.
    static void release(std::unique_ptr<NotifierBase> notifier);
};
} // namespace detail

// A notifier owning one immutable state record `S`, a plain struct with a defaulted operator==.
// Operations build a new record and hand it to setState; listeners are told only when it differs.
//
// The rule for operations that await: take an AliveToken into a local before the first co_await
// and test it after every co_await. When it reads false the notifier was disposed (its provider
// was invalidated, for example at sign-out) and a new one may already serve the provider: return
// at once and touch nothing of `this`.
//
//     QCoro::Task<> MeetingsListNotifier::refresh()
//     {
//         const auto alive = aliveToken();
//         auto port = m_ref.read(apiPortProvider);
//         auto meetings = co_await port->listMeetings();
//         if (!alive) {
//             co_return;
//         }
//         setState(MeetingsListState{.meetings = std::move(meetings), .loading = false});
//     }
//
// The token also keeps the disposed object's memory, so a late step of the coroutine finds it still
// there: setState on a disposed notifier is ignored and its Ref throws ProviderDisposedError, and the
// new instance's state is never touched.
template <std::equality_comparable S> class StateNotifier : public NotifierBase {
public:
    using State = S;

    const S& state() const { return m_state; }

protected:
    explicit StateNotifier(S initial) : m_state(std::move(initial)) {}

    // Replaces the state and tells the listeners, unless `next` equals the current state or this
    // notifier has been disposed.
    void setState(S next)
    {
        if (isDisposed() || next == m_state) {
            return;
        }
        m_state = std::move(next);
        notifyChanged();
    }

private:
    S m_state;
};

// A notifier for a single value that anyone may set: the state providers of flags and holders.
template <std::equality_comparable T> class ValueNotifier final : public StateNotifier<T> {
public:
    explicit ValueNotifier(T initial) : StateNotifier<T>(std::move(initial)) {}
    void set(T value) { this->setState(std::move(value)); }
};

} // namespace norvale::platform

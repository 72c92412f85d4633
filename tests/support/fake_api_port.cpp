/*
 * Keeps the books of the scripted port: it logs the calls that reach it, delivers replies inside
 * the call or from a zero-length timer, and turns the event loop until callers are done.
 * schedule() raises m_repliesOnTheirWay, each timer lowers it, and settle() waits for zero.
 * Scripts come back to the port through ScriptBase, while waitingCount(), drain() and the
 * destructor walk m_scripts. ScopedFakePort installs a factory that returns the fake and later
 * restores the one it found, so nested instances must go in reverse order.
 */
#include "support/fake_api_port.h"

#include "support/harness.h"

#include <QDeadlineTimer>
#include <QTimer>

namespace norvale::test {

namespace fake_port_detail {

void ScriptBase::schedule(std::function<void()> settle) const
{
    m_port.schedule(std::move(settle));
}

bool ScriptBase::isStrict() const
{
    // Read from the port on each query, so setStrict() also reaches scripts that already exist.
    return m_port.isStrict();
}

std::exception_ptr ScriptBase::unscriptedError() const
{
    return std::make_exception_ptr(core::ApiError(QStringLiteral("INTERNAL_ERROR"),
                                                  QStringLiteral("FakeApiPort: no answer for ") + name()));
}

} // namespace fake_port_detail

QString FakeApiPort::Call::text() const
{
    return name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

FakeApiPort::FakeApiPort() : m_timerContext(std::make_unique<QObject>()) {}

FakeApiPort::~FakeApiPort()
{
    // Replies not delivered yet are dropped with their timers; their calls fail below instead.
    m_timerContext.reset();
    for (auto& [id, script] : m_scripts) {
        script->abandon("was destroyed");
    }
}

QStringList FakeApiPort::callNames() const
{
    QStringList names;
    for (const Call& call : m_calls) {
        names << call.name;
    }
    return names;
}

void FakeApiPort::schedule(std::function<void()> settle)
{
    if (m_timing == ReplyTiming::immediate) {
        settle();
        return;
    }
    ++m_repliesOnTheirWay;
    // The timer goes with m_timerContext, before the port: `this` is alive whenever it fires.
    QTimer::singleShot(0, m_timerContext.get(), [this, settle = std::move(settle)] {
        // Lowered before settle() runs, because the resumed caller may make new calls that raise
        // the count again.
        --m_repliesOnTheirWay;
        settle();
    });
}

std::size_t FakeApiPort::waitingCount() const
{
    std::size_t waiting = 0;
    for (const auto& [id, script] : m_scripts) {
        waiting += script->waitingCount();
    }
    return waiting;
}

bool FakeApiPort::settle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() &&
           runUntil([this] { return m_repliesOnTheirWay == 0; }, int(deadline.remainingTime()))) {
        // A caller may post work before it calls again.
        drainEvents();
        // Work posted by a caller may have started new calls; their replies send the loop round
        // again under the same deadline.
        if (m_repliesOnTheirWay == 0) {
            return true;
        }
    }
    return false;
}

bool FakeApiPort::drain(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (settle(int(deadline.remainingTime()))) {
        if (waitingCount() == 0) {
            return true;
        }
        // A caller failed here may call again, for example pause() after a held call, so the outer
        // loop settles and counts once more.
        for (auto& [id, script] : m_scripts) {
            script->abandon("dropped the call");
        }
    }
    return false;
}

void FakeApiPort::record(const core::CoreFunction& function, QStringList args)
{
    m_calls.push_back(Call{function.id, QString::fromLatin1(function.name), std::move(args)});
}

ScopedFakePort::ScopedFakePort(platform::ProviderContainer& container)
    : m_port(std::make_shared<FakeApiPort>()),
      m_previousFactory(core::setApiPortFactory([port = m_port](const core::QuastelApi&) { return port; }))
{
    // Set after the factory is in place, so a port built in response to this change is already the
    // fake.
    container.notifier(core::apiHolderProvider).set(placeholderHandle());
}

ScopedFakePort::~ScopedFakePort()
{
    core::setApiPortFactory(std::move(m_previousFactory));
}

core::QuastelApi ScopedFakePort::placeholderHandle()
{
    // No native object: nothing is released when the last copy goes.
    static const core::QuastelApi handle(0xFA4E'0000ULL, 0, nullptr);
    return handle;
}

} // namespace norvale::test

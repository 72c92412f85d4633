/*
 * Derives simulated time by scaling the real time elapsed since the last rebase and adding it to
 * the total reached by then. The readers and setScale share one non-recursive mutex; nowLocked
 * expects its caller to hold it, so calling a locking method from inside another would deadlock.
 */
#include "qs_core/sim_clock.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace norvale::qs_core {

double environmentTimeScale()
{
    const char* text = std::getenv(kTimeScaleVariable);
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The end check refuses trailing text: "2.5" gives 2.5, but "10x" stops at the x and gives 1.
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0 || value > kMaxTimeScale) {
        return 1.0;
    }
    return value;
}

SimClock& SimClock::instance()
{
    static auto* clock = new SimClock;
    return *clock;
}

SimClock::SimClock()
    : m_realBase(Steady::now()), m_scale(environmentTimeScale()),
      m_epochAtStart(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count())
{
}

std::int64_t SimClock::nowLocked() const
{
    // At scale 60, 500 real ms add 30,000 simulated ms; the fraction is cut off.
    const auto real = std::chrono::duration<double, std::milli>(Steady::now() - m_realBase).count();
    return m_simulatedBase + static_cast<std::int64_t>(real * m_scale);
}

std::int64_t SimClock::nowMs()
{
    std::lock_guard lock(m_mutex);
    return nowLocked();
}

std::int64_t SimClock::epochMs()
{
    std::lock_guard lock(m_mutex);
    return m_epochAtStart + nowLocked();
}

double SimClock::scale()
{
    std::lock_guard lock(m_mutex);
    return m_scale;
}

bool SimClock::setScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 0 || scale > kMaxTimeScale) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    // Rebase so that the time reached so far stays and only what follows runs at the new pace.
    m_simulatedBase = nowLocked();
    // Both bases must move before the scale does, or time already elapsed would be rescaled.
    m_realBase = Steady::now();
    m_scale = scale;
    return true;
}

void SimClock::resetScale()
{
    setScale(environmentTimeScale());
}

} // namespace norvale::qs_core

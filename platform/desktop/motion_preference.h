#pragma once

// The system's reduce-motion accessibility setting. Linux has no such setting that Qt reads: off.
// Tests replace the source.

#include <functional>

namespace norvale::platform {

// Whether the user asked the system to reduce motion (animations that only decorate stay still).
bool reduceMotionEnabled();

// Replaces where the setting comes from (an empty function restores the system's) and returns the
// previous source.
std::function<bool()> setReduceMotionSource(std::function<bool()> source);

// Sets the setting for the lifetime of the object (tests).
class ScopedReduceMotion {
public:
    explicit ScopedReduceMotion(bool reduce) : m_previous(setReduceMotionSource([reduce] { return reduce; }))
    {
    }
    ~ScopedReduceMotion() { setReduceMotionSource(std::move(m_previous)); }
    ScopedReduceMotion(const ScopedReduceMotion&) = delete;
    ScopedReduceMotion& operator=(const ScopedReduceMotion&) = delete;

private:
    std::function<bool()> m_previous;
};

} // namespace norvale::platform

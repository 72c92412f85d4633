#pragma once

// The stand-in core's simulated time. Everything the simulated service and the live meetings measure
// (code validity, rate limits, the meeting's own clock, automatic pauses, the duration limit) runs on
// this clock, which advances `scale` simulated milliseconds per real millisecond. The scale starts
// from QS_CORE_TIME_SCALE (default 1) and can be changed at any time; the clock never goes back.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace norvale::qs_core {

inline constexpr const char* kTimeScaleVariable = "QS_CORE_TIME_SCALE";
inline constexpr double kMaxTimeScale = 1'000'000.0;

class SimClock {
public:
    static SimClock& instance();

    // Simulated milliseconds since the process started.
    std::int64_t nowMs();
    // Milliseconds since the Unix epoch: the wall clock at start plus the simulated time since.
    std::int64_t epochMs();

    double scale();
    // A scale in (0, kMaxTimeScale]; false (and no change) otherwise.
    bool setScale(double scale);
    // Back to the scale of the environment.
    void resetScale();

private:
    SimClock();
    std::int64_t nowLocked() const;

    using Steady = std::chrono::steady_clock;
    std::mutex m_mutex;
    Steady::time_point m_realBase;
    std::int64_t m_simulatedBase = 0;
    double m_scale = 1.0;
    std::int64_t m_epochAtStart = 0;
};

// The scale named by QS_CORE_TIME_SCALE, or 1 when it is unset or not a valid scale.
double environmentTimeScale();

} // namespace norvale::qs_core

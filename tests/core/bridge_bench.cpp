// One native call's round trip through the bindings and the stand-in core: arguments into the
// core's buffer, dispatch, the core thread's work, the posted reply, and its decoding on the UI loop.
#include "bridge_test_support.h"
#include "support/bench_support.h"

#include <QCoreApplication>

using namespace norvale::core;
using namespace norvale::test;
using namespace norvale::testing;

namespace {

// Runs the event loop until `task` is done, waking only when an event arrives.
template <typename T> void runToCompletion(QCoro::Task<T> task)
{
    auto outcome = watch(std::move(task));
    while (!outcome->done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    benchmark::DoNotOptimize(outcome->value);
}

void listMeetingsRoundTrip(benchmark::State& state)
{
    StandInCore core;
    const QuastelApi api = core.open();
    const auto meetings = state.range(0);
    standInCommand("seed count=" + std::to_string(meetings));
    for (auto _ : state) {
        runToCompletion(core.bindings().listMeetings(api));
    }
    state.SetItemsProcessed(state.iterations() * meetings);
    state.counters["meetings"] = static_cast<double>(meetings);
    // No budget was set for the round trip itself; the meetings list's is 2 ms for 1,000 meetings from
    // the reply to the grouped list, of which this call is the start.
    benchTarget(state, meetings == 0 ? "under 1 ms" : "under 2 ms");
}
BENCHMARK(listMeetingsRoundTrip)->Apply(benchSizes<0, 1000>)->Unit(benchmark::kMicrosecond)->UseRealTime();

void telemetryFlushRoundTrip(benchmark::State& state)
{
    StandInCore core;
    const QuastelApi api = core.open();
    for (auto _ : state) {
        runToCompletion(core.bindings().telemetryFlush(api, false));
    }
    benchTarget(state, "under 1 ms");
}
BENCHMARK(telemetryFlushRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

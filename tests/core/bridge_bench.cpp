// One native call's round trip through the bindings and the stand-in core: arguments into the
// core's buffer, dispatch, the core thread's work, the posted reply, and its decoding on the UI loop.
#include "bridge_test_support.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace norvale::core;
using namespace norvale::test;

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
}
BENCHMARK(listMeetingsRoundTrip)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void telemetryFlushRoundTrip(benchmark::State& state)
{
    StandInCore core;
    const QuastelApi api = core.open();
    for (auto _ : state) {
        runToCompletion(core.bindings().telemetryFlush(api, false));
    }
}
BENCHMARK(telemetryFlushRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

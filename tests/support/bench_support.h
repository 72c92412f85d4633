// What every benchmark shares: its main, its inputs and iteration counts, and the target it states.
//
// `make bench` runs each benchmark in Release over all its inputs and prints each figure beside its
// target. `make test` runs each one once as a smoke run (NORVALE_BENCH_SMOKE=1): the smallest input,
// one iteration, no timing judged; it must start, do its work and exit 0. Registrations say their
// inputs and counts through the helpers below, so the smoke run needs no second list:
//
//   BENCHMARK(finalAppended)->Apply(benchSizes<1000, 10000, 50000>)->Apply(benchIterations<30>);
//   BENCHMARK(wordExport)->Apply(benchSizesSmokeAt<50, 10000>); // 10,000 segments, 50 in a smoke run
//   const int meetings = benchInput(1000, 20); // the full input, and the smoke run's
//   benchTarget(state, "under 16 ms a final");
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace norvale::testing {

using BenchFamily = benchmark::internal::Benchmark;

// A smoke run, read once (registrations run before main).
inline bool benchSmokeRun()
{
    static const bool smoke = [] {
        const char* value = std::getenv("NORVALE_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return smoke;
}

// The input a benchmark builds: the full one, or in a smoke run the small one.
template <typename T> T benchInput(T full, T smoke)
{
    return benchSmokeRun() ? smoke : full;
}

// One Arg per size, smallest first; a smoke run takes the first only.
template <int64_t First, int64_t... Rest> void benchSizes(BenchFamily* family)
{
    family->Arg(First);
    if (!benchSmokeRun()) {
        (family->Arg(Rest), ...);
    }
}

// As benchSizes, for a family whose smallest input is itself more than a smoke run needs (a
// five-hour transcript): a smoke run takes `Smoke` in its place.
template <int64_t Smoke, int64_t First, int64_t... Rest> void benchSizesSmokeAt(BenchFamily* family)
{
    if (benchSmokeRun()) {
        family->Arg(Smoke);
    } else {
        benchSizes<First, Rest...>(family);
    }
}

// A benchmark's list of argument tuples, of which a smoke run takes the first only.
inline void benchArgs(BenchFamily* family, const std::vector<std::vector<int64_t>>& tuples)
{
    for (const auto& tuple : tuples) {
        family->Args(tuple);
        if (benchSmokeRun()) {
            return;
        }
    }
}

// A fixed number of iterations; one in a smoke run.
template <int64_t N> void benchIterations(BenchFamily* family)
{
    family->Iterations(benchSmokeRun() ? 1 : N);
}

// At least this long a measurement (Google Benchmark's MinTime); one iteration in a smoke run.
template <int Milliseconds> void benchMinTimeMs(BenchFamily* family)
{
    if (benchSmokeRun()) {
        family->Iterations(1);
    } else {
        family->MinTime(Milliseconds / 1000.0);
    }
}

// The target a figure is read against, printed beside it; `what` first, when the label also says
// what was run ("interactive Argon2id").
inline void benchTarget(benchmark::State& state, const std::string& target, const std::string& what = {})
{
    state.SetLabel((what.empty() ? std::string() : what + "; ") + "target: " + target);
}

// The benchmark's main, after the program's own set-up (a QApplication, say). A smoke run measures
// each benchmark for one iteration, whatever its registration left to the default time.
inline int runBenchmarks(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    static char smokeTime[] = "--benchmark_min_time=0.000000001";
    if (benchSmokeRun()) {
        args.insert(args.begin() + (args.empty() ? 0 : 1), smokeTime);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    // A benchmark that gives up (SkipWithError) fails the run: in a smoke run that is its point.
    class Reporter : public benchmark::ConsoleReporter {
    public:
        using ConsoleReporter::ConsoleReporter;
        bool failed = false;
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs) {
                failed = failed || run.error_occurred;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    };
    Reporter reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                             : benchmark::ConsoleReporter::OO_Tabular);
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed || ran == 0 ? 1 : 0;
}

} // namespace norvale::testing

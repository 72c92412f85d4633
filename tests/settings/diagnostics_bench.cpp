// The diagnostics package from 20 MiB of logs (four files of realistic log lines with user ids to
// remove), listed, read, redacted and zipped in memory. Target: at most 1 s.
#include "core/bridge_test_support.h"
#include "settings/diagnostics/diagnostics_service.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace norvale::settings;
using namespace norvale::test;
using namespace norvale::testing;

namespace {

// Writes four generated logs once, outside the timed loop, and then times whole package builds
// over them. This id is in each full log line and in the list of secrets, so redaction has real
// work throughout the text.
const QString kUserId = QStringLiteral("7f0c7a36-4f55-4e3b-9c1a-2f4d6c8b9e01");

void writeLog(const QString& path, qint64 size)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size));
    qint64 line = 0;
    while (bytes.size() < size) {
        bytes +=
            "2026-03-07T08:05:09.042+08:00 [info] meetings: list ok count=" + QByteArray::number(line % 97) +
            " userId=" + kUserId.toUtf8() + " took=" + QByteArray::number(line % 1000) +
            "ms seq=" + QByteArray::number(line) + "\n";
        ++line;
    }
    // The loop overshoots by up to one line. Cutting back to the exact size keeps the four files
    // together within the budget, at the price of a broken last line.
    bytes.truncate(static_cast<qsizetype>(size));
    QFile file(path);
    // A short write also throws, so a full disk cannot lead to a timing over less input.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write the bench log");
    }
}

void packageFrom20MiBOfLogs(benchmark::State& state)
{
    QTemporaryDir root;
    const QString logs = root.path() + QStringLiteral("/Norvale/logs");
    QDir().mkpath(logs);
    // Four quarters fill the budget exactly; anything larger would leave a log out.
    const qint64 quarter = benchInput<qint64>(kDiagnosticsLogBudget / 4, 64 << 10);
    for (const char* name : {"app.log", "app.log.1", "client.log", "client.log.1"}) {
        writeLog(logs + QLatin1Char('/') + QString::fromLatin1(name), quarter);
    }
    DiagnosticsService::Options options;
    options.logsDir = logs;
    options.secrets = [] { return QStringList{kUserId, QStringLiteral("138****5678")}; };
    const DiagnosticsService service(options);
    qint64 zipped = 0;
    for (auto _ : state) {
        const DiagnosticsPackage package = awaitTask(service.buildDiagnosticsPackage(), 60000);
        // A build that skipped a log would look faster than it is, so it counts as an error.
        if (package.logCount != 4) {
            state.SkipWithError("not every log was taken");
        }
        zipped = package.zipBytes.size();
    }
    state.counters["zipMiB"] = static_cast<double>(zipped) / (1024.0 * 1024.0);
    // Throughput is measured on the log bytes read, four files for each iteration, not on the
    // zip's size.
    state.SetBytesProcessed(state.iterations() * quarter * 4);
    benchTarget(state, "at most 1 s");
}
BENCHMARK(packageFrom20MiBOfLogs)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(benchIterations<5>);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

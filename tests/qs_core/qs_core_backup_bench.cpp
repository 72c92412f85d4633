// Backups of a large store through the stand-in core's entries: 1,000 meetings and 200 recordings of
// 1 MiB each. The export is measured from its dispatch to the end of its stream, the preview from
// its dispatch to its reply; each at the interactive Argon2id cost and at the minimum cost, whose
// difference is the key derivation.
#include "qs_core_client.h"
#include "support/bench_support.h"

#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace norvale::test;
using namespace norvale::testing;

namespace {

const QString kPassword = QStringLiteral("benchmark password");

struct Store {
    Store()
    {
        qputenv("QS_CORE_INSTANCE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("instance"))));
        api = host.init(dir.filePath(QStringLiteral("Norvale/data/_unauth/quastel.db")).toStdString());
        call(CoreFunctionId::sendSms, QStringLiteral("13812345678"));
        call(CoreFunctionId::login, QStringLiteral("13812345678"), QStringLiteral("123456"),
             QStringLiteral("bench"), QStringLiteral("windows"));
        const std::string meetings = std::to_string(benchInput(1000, 20));
        const std::string recordings = std::to_string(benchInput(200, 2));
        check(host.control("seed count=" + meetings), "ok " + meetings);
        check(host.control("seed-recordings count=" + recordings +
                           " bytes=" + std::to_string(benchInput(1 << 20, 64 << 10))),
              "ok " + recordings);
        ::sync(); // the seeded files reach the disk before anything is measured
    }

    template <typename... Args> Bytes call(CoreFunctionId id, const Args&... args)
    {
        host.entry<NvHandleCountFn>(norvale::core::core_symbols::handleIncrement)(
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(api)));
        Bytes reply = host.call(std::int32_t(id), detail::encode(Handle{api}, args...));
        if (reply.empty() || reply[0] != 0) {
            throw std::runtime_error("function " + std::to_string(int(id)) + " failed");
        }
        return reply;
    }
    static void check(const std::string& reply, const std::string& expected)
    {
        if (reply != expected) {
            throw std::runtime_error("test control answered " + reply);
        }
    }
    // Exports to `path` and waits for the end of the stream; throws unless "done" came before it.
    void exportTo(const QString& path)
    {
        const std::int64_t sink = host.openSink();
        call(CoreFunctionId::exportBackup, kPassword, path, QStringLiteral("138****5678"),
             QString::number(sink));
        bool done = false;
        while (auto posted = host.next(sink)) {
            if (posted->bytes.at(0) == 2) {
                break;
            }
            if (posted->bytes.at(0) != 0) {
                throw std::runtime_error("the export failed");
            }
            norvale::platform::WireReader frame(posted->bytes);
            frame.getU8();
            done = frame.getText() == "done";
        }
        host.close(sink);
        if (!done) {
            throw std::runtime_error("the export ended without done");
        }
    }

    QTemporaryDir dir;
    QsCoreHost host;
    std::uint64_t api = 0;
};

Store& store()
{
    static Store* shared = new Store; // kept for the process: the core thread holds its databases
    return *shared;
}

// The key derivation's cost for this run; the label names it beside the target.
void setCost(benchmark::State& state, const std::string& target)
{
    qputenv("QS_CORE_BACKUP_KDF", state.range(0) == 0 ? "interactive" : "min");
    benchTarget(state, target, state.range(0) == 0 ? "interactive Argon2id" : "minimum Argon2id");
}

void exportBackup(benchmark::State& state)
{
    Store& s = store();
    setCost(state, "at most 1.5 s beyond the key derivation");
    const QString path = s.dir.filePath(QStringLiteral("bench.qsb"));
    for (auto _ : state) {
        s.exportTo(path);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(exportBackup)
    ->Apply(benchSizes<0, 1>) // the interactive cost, then the minimum
    ->Apply(benchIterations<3>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void previewBackup(benchmark::State& state)
{
    Store& s = store();
    setCost(state, "at most the key derivation and 50 ms");
    const QString path = s.dir.filePath(QStringLiteral("preview.qsb"));
    s.exportTo(path); // a preview reads the cost the backup was written with
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.call(CoreFunctionId::previewBackup, path, kPassword));
    }
}
BENCHMARK(previewBackup)
    ->Apply(benchSizes<0, 1>) // the interactive cost, then the minimum
    ->Apply(benchIterations<5>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const int status = runBenchmarks(argc, argv);
    std::fflush(nullptr);
    std::_Exit(status); // the stand-in's core thread still holds the store
}

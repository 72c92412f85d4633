// Hotword extraction in the stand-in core, through the bindings as the pre-meeting page calls it:
// 1 MiB of context, the flag set (recurring Chinese phrases too): text of a few dozen characters that
// recur everywhere, text of many different phrases, and materials that repeat a meeting's wording.
#include "bridge_test_support.h"
#include "support/bench_support.h"

#include <QCoreApplication>

using namespace norvale::core;
using namespace norvale::test;
using namespace norvale::testing;

namespace {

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

QString fewCharacters(qsizetype utf8Bytes)
{
    const QString alphabet =
        QStringLiteral("灰度发布项目管理目标复盘会议讨论进行时间表一二三四五六七八九十甲乙丙丁");
    const QString terms = QStringLiteral(" OKR Q3 「灰度发布」\n");
    const qsizetype termsBytes = terms.toUtf8().size();
    QString text;
    quint32 seed = 7;
    for (qsizetype bytes = 0; bytes < utf8Bytes;) {
        seed = seed * 1103515245u + 12345u;
        text += alphabet.at(static_cast<int>((seed >> 16) % 30));
        bytes += 3;
        if ((seed >> 8) % 17 == 0) {
            text += terms;
            bytes += termsBytes;
        }
    }
    return text;
}

// 400 different characters at random: most phrases are new where they occur, the table is large.
QString manyPhrases(qsizetype utf8Bytes)
{
    QString text;
    quint32 seed = 11;
    for (qsizetype bytes = 0; bytes < utf8Bytes; bytes += 3) {
        seed = seed * 1103515245u + 12345u;
        text += QChar(static_cast<char16_t>(0x4E00 + (seed >> 16) % 400));
    }
    return text;
}

QString meetingMaterials(qsizetype utf8Bytes)
{
    const QString paragraph = QStringLiteral(
        "本次季度评审讨论了「灰度发布」的节奏：灰度发布需要在 Q3 前完成，OKR 复盘放在月底。K8s 集群扩容由"
        "运维组负责，SaaS 客户的迁移计划第 %1 版已经评审，风险点包括回滚预案与数据一致性。\n");
    QString text;
    for (qsizetype n = 1, bytes = 0; bytes < utf8Bytes; ++n) {
        const QString piece = paragraph.arg(n);
        bytes += piece.toUtf8().size();
        text += piece;
    }
    return text;
}

void extract(benchmark::State& state, QString (*make)(qsizetype))
{
    StandInCore core;
    const QuastelApi api = core.open();
    const QString context = make(benchInput<qsizetype>(1 << 20, 16 << 10));
    for (auto _ : state) {
        runToCompletion(core.bindings().hotwordExtract(api, context, true));
    }
    state.counters["utf8_bytes"] = static_cast<double>(context.toUtf8().size());
    benchTarget(state, "at most 200 ms for 1 MiB");
}
BENCHMARK_CAPTURE(extract, fewCharacters, &fewCharacters)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(extract, manyPhrases, &manyPhrases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(extract, meetingMaterials, &meetingMaterials)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

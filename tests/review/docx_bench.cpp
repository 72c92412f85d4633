// Word export of a five-hour transcript: the text of 10,000 segments to the bytes of the final
// package (conversion, parts, zip, core properties, zip again), as the export does it.
#include "review/docx/docx_writer.h"
#include "review/docx/markdown_to_docx.h"
#include "support/bench_support.h"

#include <QString>
#include <QStringList>

using namespace norvale::review;
using namespace norvale::testing;

namespace {

// One line a segment: its time, its speaker and three to five phrases picked at random (about 45
// characters), with an empty line between segments, over five hours.
QString fiveHourTranscript(int segments)
{
    // The phrases mix Chinese with Latin letters and digits, and one holds a bold span, so the
    // converter's inline rules run as well as its plain text path.
    const QStringList phrases = {
        QStringLiteral("我们先看一下上季度的销售数据"),
        QStringLiteral("整体比预期高出百分之十二"),
        QStringLiteral("主要来自华东区域"),
        QStringLiteral("这个方案的成本需要再核算一下"),
        QStringLiteral("特别是 Q3 的物流费用"),
        QStringLiteral("还有 API 对接的工作量"),
        QStringLiteral("那我们下周三之前把需求文档定下来"),
        QStringLiteral("然后安排评审"),
        QStringLiteral("大家有没有问题"),
        QStringLiteral("客户反馈的 **登录慢** 问题已经定位到了"),
        QStringLiteral("是缓存配置的原因"),
        QStringLiteral("测试环境明天可以部署"),
        QStringLiteral("预算这块我再和财务确认"),
        QStringLiteral("市场部希望提前两周发布"),
        QStringLiteral("用户调研一共收回三百二十份问卷"),
        QStringLiteral("其中六成提到了价格"),
        QStringLiteral("我觉得可以分两期做"),
        QStringLiteral("第一期先上核心功能"),
        QStringLiteral("接口文档已经发到群里了"),
        QStringLiteral("嗯"),
        QStringLiteral("对"),
        QStringLiteral("好的没问题"),
        QStringLiteral("这个我回去查一下"),
        QStringLiteral("服务器的 CPU 峰值到了 85%"),
        QStringLiteral("数据库迁移计划在周末进行"),
        QStringLiteral("风险主要在第三方支付"),
        QStringLiteral("法务那边还没有回复"),
        QStringLiteral("合同条款第七条需要修改"),
    };
    // A fixed seed gives the same transcript on every run, so times and sizes can be compared
    // between runs.
    quint32 seed = 20240601;
    // A linear congruential generator that relies on unsigned wrap-around at 32 bits. The low bits
    // of such a generator repeat quickly, so eight are shifted out before the remainder is taken.
    // The bound must not be zero.
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    QString text = QStringLiteral("# 转写原文\n\n");
    const int step = 5 * 3600 / segments;
    for (int at = 0; at < segments; ++at) {
        const int seconds = at * step;
        QStringList said;
        // next(3) gives 0, 1 or 2 and runs once, when the loop starts, which makes three to five
        // phrases.
        for (quint32 count = 3 + next(3); count > 0; --count) {
            said << phrases[next(static_cast<quint32>(phrases.size()))];
        }
        // Each part of the time is padded to two digits: 3725 seconds become 01:02:05. The phrases
        // go in last, so a percent sign in one of them is not searched for placeholders.
        text += QStringLiteral("[%1:%2:%3] 说话人%4：%5。\n\n")
                    .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                    .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                    .arg(next(6) + 1)
                    .arg(said.join(QStringLiteral("，")));
    }
    text += QStringLiteral("本记录由机器转写生成，可能存在误差，请以录音为准。\n");
    return text;
}

void wordExportOfFiveHourTranscript(benchmark::State& state)
{
    // Built before the timed loop, so the cost of making the text stays out of the result.
    const QString text = fiveHourTranscript(static_cast<int>(state.range(0)));
    // Word counts font sizes in half points, so 24 is 12 pt.
    const DocxWriterOptions options{.fontName = QStringLiteral("Times New Roman"), .fontSize = 24};
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray package = addCoreProperties(buildDocx(options, markdownToDocx(text)),
                                                     QStringLiteral("meeting-0001-transcript"));
        bytes = package.size();
        // Keeps the compiler from dropping a package that nothing else reads.
        benchmark::DoNotOptimize(package.constData());
    }
    state.counters["text_chars"] = static_cast<double>(text.size());
    state.counters["docx_bytes"] = static_cast<double>(bytes);
    benchTarget(state, "at most 300 ms");
}
// Wall-clock time is measured, since that is what a user waits for during an export.
BENCHMARK(wordExportOfFiveHourTranscript)
    ->Apply(benchSizesSmokeAt<50, 10000>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}

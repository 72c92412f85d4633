// The Markdown view with 1 MiB of text: nested as deep as the text can make it (quotes, lists,
// emphasis, quotes in lists), links whose address is an emphasis mark (the parser leaves spans it
// never entered) and, for comparison, ordinary paragraphs. Once for the renderer's HTML
// alone, once for the whole view (the HTML read into the document and laid out), all on the UI thread.
// And minutes with 500 to 2,000 headings, each with a short paragraph, shown in a view of the
// editor's width (what the minutes preview does after each pause in typing); and the minutes of long
// meetings, 2,000 to 32,000 items under their headings or in one list, rich or plain as the view
// chooses, shown whole.
#include "kit/widgets/markdown_html.h"
#include "kit/widgets/markdown_view.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QScrollArea>

#include <memory>
#include <string>

using namespace norvale::kit;
using namespace norvale::testing;

namespace {

const qsizetype kBytes = benchInput<qsizetype>(1 << 20, 16 << 10);

QString repeatedTo(const QString& piece, const QString& end = QString())
{
    return piece.repeated((kBytes - end.toUtf8().size()) / piece.toUtf8().size()) + end;
}

QString quotes()
{
    return repeatedTo(QStringLiteral(">"), QStringLiteral(" 最深处"));
}
QString lists()
{
    return repeatedTo(QStringLiteral("- "), QStringLiteral("最深处"));
}
QString emphasis()
{
    const qsizetype half = kBytes / 6;
    return QStringLiteral("*a ").repeated(half) + QStringLiteral("最深处") +
           QStringLiteral(" a*").repeated(half);
}
QString quotesInLists()
{
    return repeatedTo(QStringLiteral("> - "), QStringLiteral("最深处"));
}
QString unpairedSpans()
{
    return repeatedTo(QStringLiteral("开会[](*)*，结论 **重要** [x](*)* **[](**)** ~~[](~~)~~\n\n"));
}
QString paragraphs()
{
    return repeatedTo(
        QStringLiteral("会议讨论了下一季度的目标与分工，**确认**了时间表，并把 `K8s` 扩容交给运维组。\n\n"));
}

void renderHtml(benchmark::State& state, QString (*make)())
{
    const QString markdown = make();
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderMarkdownHtml(markdown, MarkdownHtmlStyle{}));
    }
    benchTarget(state, "at most 200 ms for 1 MiB");
}

void showInView(benchmark::State& state, QString (*make)())
{
    const QString markdown = make();
    for (auto _ : state) {
        MarkdownView view;
        view.resize(800, 600);
        view.setData(markdown);
        benchmark::DoNotOptimize(view.document()->size());
    }
    benchTarget(state, "at most 200 ms for 1 MiB");
}

// Texts of the kind a Markdown test suite carries, each a little under 1 MiB, that are slow to lay
// out rather than to render: a long table, a wide one, one line of alternating emphasis, one
// paragraph of links, one line without a break and many short lines of links.
QString longTable()
{
    return QStringLiteral("| 甲 | 乙 | 丙 | 丁 |\n|---|---|---|---|\n") +
           repeatedTo(QStringLiteral("| a | b | c | d |\n"));
}
QString wideTable()
{
    const QString header = QStringLiteral("| h ").repeated(kBytes / 16) + QStringLiteral("|\n");
    const QString rule = QStringLiteral("|---").repeated(kBytes / 16) + QStringLiteral("|\n");
    return header + rule + QStringLiteral("| c ").repeated(kBytes / 16) + QStringLiteral("|\n");
}
QString emphasisLine()
{
    return repeatedTo(QStringLiteral("*a* **b** "));
}
QString linkParagraph()
{
    return repeatedTo(QStringLiteral("[链接](https://example.com/x) "));
}
QString longLine()
{
    return repeatedTo(QStringLiteral("会议 "));
}
QString linkLines()
{
    return repeatedTo(QStringLiteral("- [链接](https://example.com/x)\n"));
}
// 390 KB of list items in one list, which the view shows plain (one list of 11,000 items laid out
// rich took over 3 s).
const qsizetype kListBytes = benchInput<qsizetype>(390'000, 8'000);
QString listItemLinks()
{
    return QStringLiteral("- [链接](https://example.com/x)\n").repeated(kListBytes / 35);
}
QString listItems()
{
    return QStringLiteral("- 会议讨论了目标与分工\n").repeated(kListBytes / 35);
}

// How the view showed a text: plain or rich, and how many characters its document holds.
struct Shown {
    bool plain = false;
    qsizetype characters = 0;
};

// The text set into a view shown in its scroll area, then the loop run until it is idle and the
// area painted: what the user waits for when the page opens.
Shown showInScrollArea(const QString& markdown)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* view = new MarkdownView();
    area.setWidget(view);
    area.resize(1024, 600);
    area.show();
    QCoreApplication::processEvents();
    view->setData(markdown);
    QCoreApplication::processEvents();
    area.repaint();
    return {view->showsPlainText(), view->document()->characterCount()};
}

void showAndPaint(benchmark::State& state, QString (*make)())
{
    const QString markdown = make();
    for (auto _ : state) {
        benchmark::DoNotOptimize(showInScrollArea(markdown));
    }
    // No text from outside under 1 MB holds the UI thread longer.
    benchTarget(state, "at most 1 s");
}

QString minutesWithHeadings(int headings)
{
    QString markdown;
    for (int i = 0; i < headings; ++i) {
        markdown += QStringLiteral("## 议题 %1：下一季度的目标\n\n会议讨论了分工与时间表，由产品组跟进。\n\n")
                        .arg(i + 1);
    }
    return markdown;
}

void headings(benchmark::State& state)
{
    const QString markdown = minutesWithHeadings(static_cast<int>(state.range(0)));
    // The minutes preview after a pause in typing: the new text set into the view shown in its
    // scroll area, then the loop run until it is idle, so the layout and the paint are inside the
    // timed region.
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* view = new MarkdownView();
    area.setWidget(view);
    area.resize(700, 600);
    area.show();
    QCoreApplication::processEvents();
    bool odd = false;
    for (auto _ : state) {
        // Another text each time, so no run finds the document already as asked.
        view->setData(odd ? markdown : markdown + QStringLiteral("\n"));
        odd = !odd;
        QCoreApplication::processEvents();
        area.repaint();
        benchmark::DoNotOptimize(view->document()->size());
    }
    // Linear, 200 ms at 2,000 headings.
    const auto budgetMs = state.range(0) * 200 / 2000;
    benchTarget(state, "at most " + std::to_string(budgetMs) + " ms");
}

BENCHMARK(headings)->Apply(benchSizes<500, 1000, 2000>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(renderHtml, quotes, &quotes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderHtml, lists, &lists)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderHtml, emphasis, &emphasis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderHtml, quotesInLists, &quotesInLists)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderHtml, unpairedSpans, &unpairedSpans)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderHtml, paragraphs, &paragraphs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showInView, quotes, &quotes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showInView, lists, &lists)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showInView, emphasis, &emphasis)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showInView, quotesInLists, &quotesInLists)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showInView, unpairedSpans, &unpairedSpans)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showInView, paragraphs, &paragraphs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(showAndPaint, longTable, &longTable)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, wideTable, &wideTable)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, emphasisLine, &emphasisLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, linkParagraph, &linkParagraph)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, longLine, &longLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, linkLines, &linkLines)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, listItemLinks, &listItemLinks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, listItems, &listItems)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, nestedQuotes, &quotesInLists)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK_CAPTURE(showAndPaint, paragraphs, &paragraphs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);

// Minutes of a long meeting: a heading every 20 items, each item a line of about 100 bytes, for
// 2,000 to 32,000 items (200 KB to 3.2 MB). Timed from setting the text to the page painted, the
// loop idle; `plain` tells which way the view showed it, `shown_chars` how much of it is on screen.
QString minutesOfItems(int items)
{
    QString markdown = QStringLiteral("# 会议纪要\n\n");
    for (int i = 0; i < items; ++i) {
        if (i % 20 == 0) {
            markdown += QStringLiteral("\n## 议题 %1：发布计划与分工\n\n").arg(i / 20 + 1);
        }
        markdown +=
            QStringLiteral("- 第 %1 条：团队讨论了发布计划、测试范围与客户反馈，决定由张三在周五前跟进。\n")
                .arg(i + 1);
    }
    return markdown;
}

// The same items in one list without a heading: the text reader's cost grows faster than the
// list's length.
QString oneListOfItems(int items)
{
    QString markdown = QStringLiteral("# 会议纪要\n\n");
    for (int i = 0; i < items; ++i) {
        markdown +=
            QStringLiteral("- 第 %1 条：团队讨论了发布计划、测试范围与客户反馈，决定由张三在周五前跟进。\n")
                .arg(i + 1);
    }
    return markdown;
}

void showMinutes(benchmark::State& state, const QString& markdown)
{
    Shown shown;
    for (auto _ : state) {
        shown = showInScrollArea(markdown);
    }
    state.counters["bytes"] = static_cast<double>(markdown.toUtf8().size());
    state.counters["plain"] = shown.plain ? 1 : 0;
    state.counters["shown_chars"] = static_cast<double>(shown.characters);
    benchTarget(state, "at most 600 ms, shown_chars the whole text");
}

void longMinutes(benchmark::State& state)
{
    showMinutes(state, minutesOfItems(static_cast<int>(state.range(0))));
}

void oneLongList(benchmark::State& state)
{
    showMinutes(state, oneListOfItems(static_cast<int>(state.range(0))));
}

BENCHMARK(longMinutes)
    ->Apply(benchSizes<2000, 4000, 8000, 16000, 32000>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);
BENCHMARK(oneLongList)
    ->Apply(benchSizes<1000, 2000, 4000, 8000>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

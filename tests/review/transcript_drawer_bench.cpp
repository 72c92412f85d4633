// How fast the transcript drawer is over a five-hour meeting of 10,000 segments (and 50,000 where
// the list's own cost grows with them): the match count after each keystroke in the find field, a
// replace-all from the button to the refreshed rows, the transcript state to the first painted rows,
// the repaint after a page down, and a key segment's jump, also after scrolling and a replace-all.
#include "kit/app_theme.h"
#include "platform/async/detach.h"
#include "platform/desktop/motion_preference.h"
#include "platform/state/provider_container.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/transcript_drawer.h"
#include "review/transcript/transcript_edit_history.h"
#include "review/transcript/transcript_list_view.h"
#include "review/transcript/transcript_rows_model.h"
#include "support/bench_support.h"
#include "support/fake_api_port.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

using namespace norvale;
using namespace norvale::testing;

namespace {

// A five-hour meeting's segments; a smoke run's meeting is shorter.
constexpr int kSmokeSegments = 1'000;
const int kSegments = benchInput(10'000, kSmokeSegments);

QList<core::SegmentRecord> longMeeting(const QString& name, int count = kSegments)
{
    static const QStringList texts = {
        QStringLiteral("好的，我们开始吧。"),
        QStringLiteral("张三先说一下上周的进度，前端的改版已经完成了大部分页面。"),
        QStringLiteral(
            "这个问题需要和后端再确认一下接口的字段，尤其是时间格式和分页的参数，不然上线以后会出问题，"
            "我建议周三之前把文档补齐，然后大家一起过一遍。"),
        QStringLiteral("OK, let's move on to the next item on the agenda, the release plan for March."),
        QStringLiteral("李四负责测试，张三负责发布。"),
    };
    QList<core::SegmentRecord> segments;
    segments.reserve(count);
    for (int i = 0; i < count; ++i) {
        core::SegmentRecord segment;
        segment.segmentId = QStringLiteral("seg-%1").arg(i);
        segment.meetingId = QStringLiteral("long-1");
        segment.speaker = i % 4;
        segment.text = texts[i % texts.size()];
        segment.text.replace(QStringLiteral("张三"), name);
        segment.startMs = i * 1800LL;
        segment.endMs = segment.startMs + 1700;
        segments << segment;
    }
    return segments;
}

QList<core::NetworkGap> longGaps()
{
    return {core::NetworkGap{QStringLiteral("g1"), 600'000, 608'000},
            core::NetworkGap{QStringLiteral("g2"), 6'000'000, 6'045'000}};
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// The drawer of the long meeting in a window, loaded.
struct LongDrawer {
    explicit LongDrawer(int count = kSegments) : count(count)
    {
        fake->on(&core::ApiPort::getFinalSegments).reply(longMeeting(QStringLiteral("张三"), count));
        fake->on(&core::ApiPort::getNetworkGaps).reply(longGaps());
        kit::applyAppTheme(&window);
        window.resize(900, 900);
        new QVBoxLayout(&window);
        window.show();
    }
    void open()
    {
        providers->notifier(review::postMeetingTranscriptProvider).reset();
        drawer = new review::TranscriptDrawer(QStringLiteral("long-1"), true, &window);
        window.layout()->addWidget(drawer);
        platform::detach(
            QStringLiteral("bench"),
            providers->notifier(review::postMeetingTranscriptProvider).load(QStringLiteral("long-1")));
        while (providers->read(review::postMeetingTranscriptProvider).loading) {
            QCoreApplication::processEvents();
        }
        settle();
    }

    // Runs the events the list queued for itself (a relayout after rows were drawn) until none is
    // left, then paints.
    void settleAndPaint()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        drawer->listView()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // A replace-all of one name by another over every segment, answered at once.
    void replaceAll(const QString& find, const QString& replacement)
    {
        QList<core::SegmentTextChange> changes;
        for (const core::SegmentRecord& segment : longMeeting(find, count)) {
            if (segment.text.contains(find)) {
                changes << core::SegmentTextChange{segment.segmentId, segment.text};
            }
        }
        fake->on(&core::ApiPort::replaceAll)
            .replyOnce(core::ReplaceAllResult{static_cast<quint32>(changes.size()), changes});
        fake->on(&core::ApiPort::getFinalSegments).replyOnce(longMeeting(replacement, count));
        drawer->findField()->setText(find);
        drawer->replaceField()->setText(replacement);
        drawer->replaceAll();
        while (drawer->isReplacing()) {
            QCoreApplication::processEvents();
        }
        settle();
    }

    int count;
    platform::ScopedProviders providers;
    test::ScopedFakePort fake{providers.get()};
    QWidget window;
    review::TranscriptDrawer* drawer = nullptr;
};

void matchCountPerKeystroke(benchmark::State& state)
{
    LongDrawer bench;
    bench.open();
    bench.drawer->openFindBar();
    settle();
    const QStringList typed = {QStringLiteral("张"), QStringLiteral("张三"), QStringLiteral("张三负"),
                               QStringLiteral("张三"), QStringLiteral("的")};
    int at = 0;
    for (auto _ : state) {
        bench.drawer->findField()->setText(typed[at++ % typed.size()]);
    }
    state.counters["matches"] = static_cast<double>(bench.drawer->matchCount());
    benchTarget(state, "at most 50 ms");
}
BENCHMARK(matchCountPerKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void replaceAllToRefreshedRows(benchmark::State& state)
{
    LongDrawer bench;
    const QList<core::SegmentRecord> withZhang = longMeeting(QStringLiteral("张三"));
    const QList<core::SegmentRecord> withWang = longMeeting(QStringLiteral("王五"));
    bench.open();
    bench.drawer->openFindBar();
    settle();
    bool toWang = true;
    for (auto _ : state) {
        state.PauseTiming();
        const QString find = toWang ? QStringLiteral("张三") : QStringLiteral("王五");
        const QString replacement = toWang ? QStringLiteral("王五") : QStringLiteral("张三");
        const QList<core::SegmentRecord>& after = toWang ? withWang : withZhang;
        QList<core::SegmentTextChange> changes;
        for (const core::SegmentRecord& segment : toWang ? withZhang : withWang) {
            if (segment.text.contains(find)) {
                changes << core::SegmentTextChange{segment.segmentId, segment.text};
            }
        }
        bench.fake->on(&core::ApiPort::replaceAll)
            .replyOnce(core::ReplaceAllResult{static_cast<quint32>(changes.size()), changes});
        bench.fake->on(&core::ApiPort::getFinalSegments).replyOnce(after);
        bench.drawer->findField()->setText(find);
        bench.drawer->replaceField()->setText(replacement);
        state.ResumeTiming();

        bench.drawer->replaceAll();
        while (bench.drawer->isReplacing()) {
            QCoreApplication::processEvents();
        }
        bench.drawer->listView()->viewport()->repaint();

        state.PauseTiming();
        const auto* first = bench.drawer->listView()->rowsModel()->segmentAt(1);
        if (first == nullptr || !first->text.contains(replacement)) {
            state.SkipWithError("the rows were not refreshed");
        }
        toWang = !toWang;
        state.ResumeTiming();
    }
    benchTarget(state, "at most 50 ms");
}
BENCHMARK(replaceAllToRefreshedRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<10>);

void stateToFirstPaintedRows(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    LongDrawer bench(count);
    bench.fake->setReplyTiming(test::ReplyTiming::immediate);
    for (auto _ : state) {
        state.PauseTiming();
        delete bench.drawer;
        settle();
        bench.providers->notifier(review::postMeetingTranscriptProvider).reset();
        bench.drawer = new review::TranscriptDrawer(QStringLiteral("long-1"), true, &bench.window);
        bench.window.layout()->addWidget(bench.drawer);
        settle();
        state.ResumeTiming();

        // The core's answer is there at once: what is timed is the state published, the rows built,
        // laid out, the loop run until it is idle and the rows painted.
        platform::detach(QStringLiteral("bench"),
                         bench.providers->notifier(review::postMeetingTranscriptProvider).load("long-1"));
        settle();
        bench.drawer->listView()->viewport()->repaint();

        state.PauseTiming();
        if (bench.drawer->listView()->rowsModel()->rowCount() != count + 2) {
            state.SkipWithError("the rows were not shown");
        }
        state.ResumeTiming();
    }
    // 100 ms for five hours; at 50,000 segments the transcript is usable within 1 s.
    benchTarget(state, count <= 10'000 ? "at most 100 ms" : "at most 1 s");
}
BENCHMARK(stateToFirstPaintedRows)
    ->Apply(benchSizesSmokeAt<kSmokeSegments, 10'000, 50'000>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<10>);

void pageDownRepaint(benchmark::State& state)
{
    LongDrawer bench;
    bench.open();
    QScrollBar* bar = bench.drawer->listView()->verticalScrollBar();
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            settle();
            state.ResumeTiming();
        }
        bar->setValue(bar->value() + bar->pageStep());
        bench.drawer->listView()->viewport()->repaint();
    }
    benchTarget(state, "at most 16 ms");
}
BENCHMARK(pageDownRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A key segment chip pressed: from the call until the row has reached its place (the animation's
// 300 ms left out, reduced motion jumps at once).
void scrollToFarSegment(benchmark::State& state)
{
    LongDrawer bench;
    bench.open();
    platform::ScopedReduceMotion still(true);
    review::TranscriptListView* list = bench.drawer->listView();
    int at = 0;
    const int targets[] = {9'500, 120, 5'000, 7'777, 2'500};
    for (auto _ : state) {
        list->scrollToSegment(QStringLiteral("seg-%1").arg(targets[at++ % 5] % bench.count));
        list->viewport()->repaint();
    }
    benchTarget(state, "at most 100 ms");
}
BENCHMARK(scrollToFarSegment)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(benchIterations<20>);

// A key segment chip pressed after the user has scrolled a while and replaced a name everywhere:
// from the call until the row is in its place, the list's own relayouts run and the rows painted.
// The animation is left out (reduced motion jumps at once); the 300 ms it takes are not a freeze.
void jumpAfterScrollingAndReplaceAll(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    LongDrawer bench(count);
    bench.open();
    review::TranscriptListView* list = bench.drawer->listView();
    QScrollBar* bar = list->verticalScrollBar();
    for (int page = 0; page < 30; ++page) {
        bar->setValue(bar->value() + bar->pageStep());
        bench.settleAndPaint();
    }
    bench.drawer->openFindBar();
    bench.replaceAll(QStringLiteral("张三"), QStringLiteral("王五"));
    bench.settleAndPaint();
    platform::ScopedReduceMotion still(true);
    const int targets[] = {count - 500, 120, count / 2, count * 7 / 9, count / 4};
    int at = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("seg-%1").arg(targets[at++ % 5]);
        list->scrollToSegment(id);
        bench.settleAndPaint();
        state.PauseTiming();
        const QRect row = list->keyRect(review::TranscriptRowsModel::segmentKey(id));
        if (row.isEmpty() || !list->viewport()->rect().intersects(row)) {
            state.SkipWithError("the row is not in view");
        }
        state.ResumeTiming();
    }
    benchTarget(state, "at most 100 ms");
}
BENCHMARK(jumpAfterScrollingAndReplaceAll)
    ->Apply(benchSizesSmokeAt<kSmokeSegments, 10'000, 50'000>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<20>);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

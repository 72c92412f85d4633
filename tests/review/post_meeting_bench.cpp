// The post-meeting page over the stand-in core for a five-hour meeting (10,000 finals, gaps, key
// segments, long minutes), opened in a wide window with its drawer: the process's peak resident
// size before the page (the empty window, the core and the state) and after its load, the time to
// the page's first painted frame and to the minutes on screen.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "review/postmeeting/post_meeting_page.h"
#include "support/bench_support.h"
#include "support/themed_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QVBoxLayout>

using namespace norvale;
using namespace norvale::test;
using namespace norvale::testing;

namespace {

// VmHWM of this process in MB.
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

// Notes the first paint of the widget it watches.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& clock) : m_clock(clock) {}
    qint64 atMs = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && atMs < 0) {
            atMs = m_clock.elapsed();
        }
        return false;
    }

private:
    const QElapsedTimer& m_clock;
};

QString longMinutes()
{
    QString text = QStringLiteral("# 长会议纪要\n\n");
    const int sections = benchInput(60, 3);
    for (int section = 1; section <= sections; ++section) {
        text += QStringLiteral("## 第 %1 部分\n\n").arg(section);
        for (int line = 1; line <= 20; ++line) {
            text += QStringLiteral("- 议题 %1.%2：团队讨论了发布计划、测试范围与客户反馈，决定由张三跟进。\n")
                        .arg(section)
                        .arg(line);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

template <typename T> void runToCompletion(QCoro::Task<T> task)
{
    auto outcome = watch(std::move(task));
    while (!outcome->done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void openFiveHourMeeting(benchmark::State& state)
{
    StandInCore core;
    platform::ScopedProviders providers;
    providers->notifier(core::apiHolderProvider).set(core.open());
    standInCommand("seed-long meetings=1 segments=" + std::to_string(benchInput(10000, 100)));
    const std::shared_ptr<core::ApiPort> port = providers->read(core::apiPortProvider);
    runToCompletion(port->saveNote(QStringLiteral("long-1"), longMinutes()));

    std::unique_ptr<QWidget> window = themedWindow(1600, 900);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QCoreApplication::processEvents();
    const double emptyMb = peakResidentMb();

    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FirstPaint painted(clock);
        auto* page = new review::PostMeetingPage(QStringLiteral("long-1"), window.get());
        page->installEventFilter(&painted);
        layout->addWidget(page);
        while (page->state().loadCount() == 0 || page->state().loading() || painted.atMs < 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        page->repaint();
        const qint64 minutesMs = clock.elapsed();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        state.counters["first_frame_ms"] = double(painted.atMs);
        state.counters["minutes_shown_ms"] = double(minutesMs);
        state.counters["drawer_open"] = page->state().drawerOpen() ? 1 : 0;
        state.counters["gap_seconds"] = double(page->state().gapSeconds());
        page->removeEventFilter(&painted);
        delete page;
    }
    state.counters["empty_peak_rss_mb"] = emptyMb;
    state.counters["peak_rss_mb"] = peakResidentMb();
    // The calls the page made (its speakers) answered while its providers still stand: an answer
    // after them would meet a container without the core.
    if (!settleStandIn()) {
        state.SkipWithError("the core kept answering");
    }
    benchTarget(state, "peak resident at most 150 MB; usable within 1 s");
}
BENCHMARK(openFiveHourMeeting)->Apply(benchIterations<1>)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

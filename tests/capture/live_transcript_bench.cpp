// One final applied to the live transcript on a long meeting: the controller's new state, the
// finals model's inserted row, and the list view laying the row out, with 1,000 and 10,000 finals
// already shown. Also the resident size of a live page holding 10,000 finals.
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "kit/app_theme.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace norvale;

namespace {

core::TranscriptEvent finalEvent(int i)
{
    return core::TranscriptEvent{
        core::TranscriptKind::final_,
        QStringLiteral("seg-%1").arg(i),
        i % 4,
        QStringLiteral("第 %1 段：我们把接口联调和性能压测的安排再确认一遍，下周五发布。").arg(i),
        i * 3000,
        i * 3000 + 2500};
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

void finalApplied(benchmark::State& state)
{
    platform::ScopedProviders providers;
    QWidget window;
    shell::applyAppTheme(&window);
    window.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new capture::FinalTranscriptPane({}, &window);
    layout->addWidget(pane);
    window.show();
    QList<core::SegmentRecord> records;
    const int existing = static_cast<int>(state.range(0));
    for (int i = 0; i < existing; ++i) {
        const core::TranscriptEvent e = finalEvent(i);
        core::SegmentRecord record;
        record.segmentId = e.segmentId;
        record.speaker = e.speaker;
        record.text = e.text;
        record.startMs = e.startMs;
        records.append(record);
    }
    auto& transcript = providers->notifier(capture::liveTranscriptProvider);
    transcript.setFinals(records);
    QApplication::processEvents();
    int next = existing;
    for (auto _ : state) {
        transcript.applyFinalEvent(finalEvent(next++));
        // The view lays out the new row and paints.
        pane->listView()->doItemsLayout();
        pane->listView()->viewport()->repaint();
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["finals"] = static_cast<double>(existing);
    if (existing >= 10000) {
        state.counters["rss_MiB"] = static_cast<double>(residentKiB()) / 1024.0;
    }
}
BENCHMARK(finalApplied)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

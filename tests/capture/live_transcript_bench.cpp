// What one final costs the UI thread on a long meeting, from the stream's event until the event loop
// is idle again: the controller's new state, the finals model's row, the view laying the row out,
// the paints and the 200 ms scroll to the end. Beside it, the floor: a bare QListView over the same
// model and delegate (heights cached per row) with the same scroll animation, doing the same append.
//
// Figures: ui_busy_ms is the time the UI thread spent handling events for one final (the cost),
// append_us the part spent inside the event that brought the final (state, model, row layout),
// max_event_ms the longest single event. The burst case feeds 60 finals over one second.
#include "capture/live/final_transcript_model.h"
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "kit/app_theme.h"
#include "platform/state/provider_container.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <vector>

using namespace norvale;
using namespace norvale::testing;

namespace {

// Times every event handled at the outermost level of the loop.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        --m_depth;
        busyNs += ns;
        maxEventNs = std::max(maxEventNs, ns);
        return handled;
    }

    void resetTimes()
    {
        busyNs = 0;
        maxEventNs = 0;
    }

    qint64 busyNs = 0;
    qint64 maxEventNs = 0;

private:
    int m_depth = 0;
};

TimedApplication* timedApp()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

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

QList<core::SegmentRecord> storedFinals(int count)
{
    QList<core::SegmentRecord> records;
    for (int i = 0; i < count; ++i) {
        const core::TranscriptEvent e = finalEvent(i);
        core::SegmentRecord record;
        record.segmentId = e.segmentId;
        record.speaker = e.speaker;
        record.text = e.text;
        record.startMs = e.startMs;
        records.append(record);
    }
    return records;
}

// The floor's delegate: the pane's own, with each row's height kept once measured.
class CachedHeightDelegate final : public QStyledItemDelegate {
public:
    explicit CachedHeightDelegate(QListView* view) : QStyledItemDelegate(view), m_rows(view, {}) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_rows.paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto row = static_cast<std::size_t>(index.row());
        if (row >= m_heights.size()) {
            m_heights.resize(row + 1, -1);
        }
        if (m_heights[row] < 0) {
            m_heights[row] = m_rows.sizeHint(option, index).height();
        }
        return QSize(option.rect.width(), m_heights[row]);
    }

private:
    capture::FinalSegmentDelegate m_rows;
    mutable std::vector<int> m_heights;
};

// A bare list view with the same rows, delegate and scroll animation.
class FloorList final : public QWidget {
public:
    explicit FloorList(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new QListView(this);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setItemDelegate(new CachedHeightDelegate(list));
        list->setModel(&model);
        layout->addWidget(list);
        scroll.setDuration(200);
        scroll.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&scroll, &QVariantAnimation::valueChanged, list,
                         [this](const QVariant& v) { list->verticalScrollBar()->setValue(v.toInt()); });
        watch = platform::providers().watch(
            capture::liveTranscriptProvider, [this](const capture::TranscriptViewState& state) {
                const auto change =
                    platform::providers().notifier(capture::liveTranscriptProvider).lastFinalsChange();
                model.apply(state.finals, change);
                QTimer::singleShot(0, list, [this] {
                    QScrollBar* bar = list->verticalScrollBar();
                    scroll.stop();
                    scroll.setStartValue(bar->value());
                    scroll.setEndValue(bar->maximum());
                    scroll.start();
                });
            });
    }
    bool settled() const { return scroll.state() != QAbstractAnimation::Running; }

    capture::FinalTranscriptModel model;
    QListView* list = nullptr;
    QVariantAnimation scroll;
    platform::Subscription watch;
};

struct Page {
    explicit Page(bool floor)
    {
        kit::applyAppTheme(&window);
        window.resize(1000, 700);
        auto* layout = new QVBoxLayout(&window);
        if (floor) {
            floorList = new FloorList(&window);
            layout->addWidget(floorList);
        } else {
            pane = new capture::FinalTranscriptPane({}, &window);
            layout->addWidget(pane);
        }
        window.show();
    }
    bool settled() const { return pane ? pane->settled() : floorList->settled(); }
    // Runs the loop until the scroll has ended and what it posted (the last paints) is handled.
    void runUntilIdle()
    {
        QCoreApplication::processEvents();
        while (!settled()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QWidget window;
    capture::FinalTranscriptPane* pane = nullptr;
    FloorList* floorList = nullptr;
};

void appendOne(benchmark::State& state, bool floor)
{
    platform::ScopedProviders providers;
    Page page(floor);
    auto& transcript = providers->notifier(capture::liveTranscriptProvider);
    const int existing = static_cast<int>(state.range(0));
    transcript.setFinals(storedFinals(existing));
    page.runUntilIdle();
    int next = existing;
    double busyMs = 0;
    double appendUs = 0;
    qint64 maxEventNs = 0;
    for (auto _ : state) {
        timedApp()->resetTimes();
        QElapsedTimer append;
        append.start();
        transcript.applyFinalEvent(finalEvent(next++));
        const qint64 appendNs = append.nsecsElapsed();
        appendUs += static_cast<double>(appendNs) / 1000.0;
        maxEventNs = std::max(maxEventNs, appendNs); // it stands for the stream's event
        page.runUntilIdle();
        busyMs += static_cast<double>(timedApp()->busyNs) / 1e6;
        maxEventNs = std::max(maxEventNs, timedApp()->maxEventNs);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["finals"] = existing;
    state.counters["ui_busy_ms"] = busyMs / n + appendUs / n / 1000.0;
    state.counters["append_us"] = appendUs / n;
    state.counters["max_event_ms"] = static_cast<double>(maxEventNs) / 1e6;
}

void finalAppended(benchmark::State& state)
{
    appendOne(state, false);
    benchTarget(state, "append_us at most 1 ms; ui_busy_ms flat (50k within 1.2x of 1k) and within 1.5x of "
                       "floorListAppended; max_event_ms at most 16 ms");
}
void floorListAppended(benchmark::State& state)
{
    appendOne(state, true);
    benchTarget(state, "none: the floor finalAppended is read against");
}

// 60 finals in one second, one every 16 ms, on a meeting of 10,000 finals.
void burstOfSixty(benchmark::State& state)
{
    platform::ScopedProviders providers;
    Page page(false);
    auto& transcript = providers->notifier(capture::liveTranscriptProvider);
    const int existing = benchInput(10000, 1000);
    transcript.setFinals(storedFinals(existing));
    page.runUntilIdle();
    int next = existing;
    qint64 maxEventNs = 0;
    double busyMs = 0;
    for (auto _ : state) {
        timedApp()->resetTimes();
        int applied = 0;
        QTimer feed;
        feed.setInterval(16);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            transcript.applyFinalEvent(finalEvent(next++));
            if (++applied == 60) {
                feed.stop();
            }
        });
        feed.start();
        while (applied < 60) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        page.runUntilIdle();
        maxEventNs = std::max(maxEventNs, timedApp()->maxEventNs);
        busyMs += static_cast<double>(timedApp()->busyNs) / 1e6;
    }
    state.counters["ui_busy_ms"] = busyMs / static_cast<double>(state.iterations());
    state.counters["max_event_ms"] = static_cast<double>(maxEventNs) / 1e6;
    benchTarget(state, "max_event_ms at most 50 ms");
}

BENCHMARK(finalAppended)
    ->Apply(benchSizes<1000, 10000, 50000>)
    ->Unit(benchmark::kMillisecond)
    ->Apply(benchIterations<30>);
BENCHMARK(floorListAppended)
    ->Apply(benchSizes<1000, 10000, 50000>)
    ->Unit(benchmark::kMillisecond)
    ->Apply(benchIterations<30>);
BENCHMARK(burstOfSixty)->Unit(benchmark::kMillisecond)->Apply(benchIterations<5>);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

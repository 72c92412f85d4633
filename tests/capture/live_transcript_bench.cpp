// What one final costs the UI thread on a long meeting, from the stream's event until the event loop
// is idle again: the controller's new state, the finals model's row, the view laying the row out,
// the paints and the 200 ms scroll to the end. Beside it, the floor: a bare QListView over the same
// model and delegate (heights cached per row) with the same scroll animation, doing the same append.
//
// Figures: ui_busy_ms is the time the UI thread spent handling events for one final (the cost),
// append_us the part spent inside the event that brought the final (state, model, row layout),
// max_event_ms the longest single event. The burst case feeds 60 finals over one second.
//
// The five-hour meeting at the stand-in's pace (time scale 150) is the live page itself, behind the
// application's router over the fake port: a thread standing in for the core posts each draft and
// final as its own event onto the UI thread, in bursts (what fell due each 250 ms, and every 20 s
// the catch-up after a stall of 3 s), the way the bridge delivers them; once as the stand-in speaks,
// once with one segment in ten left without its final, whose draft stays on the strip
// (drafts_left at the end). Figures: max_event_ms, the
// longest single UI-thread event; max_event_cpu_ms, the most thread time one event took (on a busy
// machine an event can last longer than the thread ran: slowest_cpu_ms is the longest one's thread
// time, slowest_at_s when it came, the target's text what it was); max_wait_ms, the longest an event
// waited in the queue before it was handled (what a ping of the UI thread meets); end_ms, from the
// press of "结束会议" while a catch-up burst is queued to the post-meeting page loaded, laid out and
// painted.
#include "capture/live/final_transcript_model.h"
#include "capture/live/live_transcript_controller.h"
#include "capture/live/transcript_panes.h"
#include "kit/app_theme.h"
#include "meeting_page_test_support.h"
#include "platform/state/provider_container.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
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
        // Read before: the receiver may be gone after it.
        const char* kind = receiver->metaObject()->className();
        // With the first ancestor that has a name, for a receiver without one.
        QString name = receiver->objectName();
        for (QObject* up = receiver->parent(); name.isEmpty() && up != nullptr; up = up->parent()) {
            if (!up->objectName().isEmpty()) {
                name = QStringLiteral("in ") + up->objectName();
            }
        }
        const auto type = static_cast<int>(event->type());
        const qint64 cpuBefore = threadCpuNs();
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ns = timer.nsecsElapsed();
        const qint64 cpuNs = threadCpuNs() - cpuBefore;
        --m_depth;
        busyNs += ns;
        if (ns > maxEventNs) {
            maxEventNs = ns;
            slowestCpuNs = cpuNs;
            slowestAtMs = m_since.elapsed();
            slowest = QStringLiteral("event %1 on %2 %3").arg(type).arg(QString::fromLatin1(kind), name);
        }
        maxEventCpuNs = std::max(maxEventCpuNs, cpuNs);
        return handled;
    }

    // The time the UI thread ran, without the time the machine gave other work.
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    void resetTimes()
    {
        busyNs = 0;
        maxEventNs = 0;
        maxEventCpuNs = 0;
        slowestCpuNs = 0;
        slowest.clear();
        m_since.start();
    }

    qint64 busyNs = 0;
    qint64 maxEventNs = 0;
    // The most thread time one event took, and the thread time of the longest one.
    qint64 maxEventCpuNs = 0;
    qint64 slowestCpuNs = 0;
    // What the longest event was: its type and receiver.
    QString slowest;
    qint64 slowestAtMs = 0;

private:
    int m_depth = 0;
    QElapsedTimer m_since;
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

// ---- the drafts strip ------------------------------------------------------------------------------

// The strip holding `range(0)` drafts while a burst brings a new text for the newest, a new draft and
// the end of the oldest: from the events to the strip laid out and painted, the loop idle.
void draftBurst(benchmark::State& state)
{
    platform::ScopedProviders providers;
    QWidget window;
    window.resize(1024, 600);
    auto* column = new QVBoxLayout(&window);
    auto* pane = new capture::DraftTranscriptPane(&window);
    pane->setFixedHeight(120);
    column->addWidget(pane);
    column->addStretch(1);
    window.show();
    auto& transcript = providers->notifier(capture::liveTranscriptProvider);
    const auto held = static_cast<int>(state.range(0));
    const auto draft = [](int n, int length) {
        return core::TranscriptEvent{core::TranscriptKind::draft,
                                     QStringLiteral("d%1").arg(n),
                                     n % 4,
                                     QStringLiteral("我们把接口联调和性能压测的安排再确认一遍").left(length),
                                     n * 3000,
                                     n * 3000 + 1000};
    };
    for (int n = 0; n < held; ++n) {
        transcript.applyDraftEvent(draft(n, 20));
    }
    QCoreApplication::processEvents();
    int oldest = 0;
    int newest = held - 1;
    qint64 maxEventNs = 0;
    for (auto _ : state) {
        timedApp()->resetTimes();
        transcript.applyDraftEvent(draft(newest, 12));
        transcript.applyDraftEvent(draft(++newest, 6));
        core::TranscriptEvent finished = draft(oldest++, 20);
        finished.kind = core::TranscriptKind::final_;
        transcript.applyFinalEvent(finished);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        window.repaint();
        maxEventNs = std::max(maxEventNs, timedApp()->maxEventNs);
    }
    state.counters["drafts"] = held;
    state.counters["max_event_ms"] = static_cast<double>(maxEventNs) / 1e6;
    benchTarget(state, "max_event_ms at most 16 ms with 400 drafts");
}

// ---- the live page at time scale 150 ----------------------------------------------------------------

using Steady = std::chrono::steady_clock;

constexpr double kTimeScale = 150;
// What the core posts each time it wakes, and the catch-up after a stall.
constexpr qint64 kWakeRealMs = 250;
constexpr qint64 kStallEveryRealMs = 20'000;
constexpr qint64 kStallRealMs = 3'000;

// The stand-in's speech: each line takes 180 ms a character (at least 1.2 s), 0.7 s apart; a draft at
// a third and at two thirds of it, then its final.
struct SpokenEvent {
    qint64 dueMs; // in the meeting
    core::TranscriptEvent event;
};

// With `unfinishedEvery` above 0, every such segment gets its drafts and no final (its end was not
// heard: a lost link, a mute), so its draft stays on the strip for the rest of the meeting.
std::vector<SpokenEvent> spokenMeeting(qint64 meetingMs, int unfinishedEvery)
{
    static const QStringList lines{
        QStringLiteral("我们先把上周的进展过一遍。"),
        QStringLiteral("接口联调已经完成了大概八成，剩下的是支付和退款两个模块，预计周三之前能收尾。"),
        QStringLiteral("性能压测这边发现登录接口在高峰期有抖动，需要和运维一起看一下连接池的配置。"),
        QStringLiteral("好的，那这个问题记一个待办，由张三负责跟进。"),
        QStringLiteral("客户反馈的几个界面问题，设计组已经出了新稿，下周一评审。"),
        QStringLiteral("发布时间还是定在下周五吗？"),
        QStringLiteral("对，下周五晚上八点开始发布，回滚方案请大家周四前确认。"),
    };
    std::vector<SpokenEvent> events;
    qint64 at = 1000;
    for (int n = 0; at < meetingMs; ++n) {
        const QString& text = lines.at(n % lines.size());
        const qint64 length = std::max<qint64>(1200, 180 * text.size());
        const QString id = QStringLiteral("seg-%1").arg(n);
        const int speaker = n % 4;
        for (int third = 1; third <= 2; ++third) {
            events.push_back(
                {at + length * third / 3, core::TranscriptEvent{core::TranscriptKind::draft, id, speaker,
                                                                text.left((text.size() * third + 2) / 3), at,
                                                                at + length * third / 3}});
        }
        if (unfinishedEvery == 0 || n % unfinishedEvery != unfinishedEvery - 1) {
            events.push_back({at + length, core::TranscriptEvent{core::TranscriptKind::final_, id, speaker,
                                                                 text, at, at + length}});
        }
        at += length + 700;
    }
    return events;
}

// Posts `work` onto the UI thread as the bridge posts a core message: one queued event each.
void postToUi(std::function<void()> work)
{
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

void liveMeetingAtTimeScale150(benchmark::State& state)
{
    const qint64 meetingMs = benchInput<qint64>(5 * 3'600'000, 120'000);
    const auto unfinishedEvery = static_cast<int>(state.range(0));
    const std::vector<SpokenEvent> spoken = spokenMeeting(meetingMs, unfinishedEvery);
    double maxEventMs = 0;
    double maxWaitMs = 0;
    double endMs = 0;
    double maxEventCpuMs = 0;
    double slowestCpuMs = 0;
    QString slowest;
    qint64 slowestAtMs = 0;
    for (auto _ : state) {
        test::LivePageRig rig;
        // The page's timers and fades on the real clock: the core's pace is real time.
        platform::RealClock realClock;
        platform::Clock* virtualClock = platform::setClock(&realClock);
        QList<core::SegmentRecord> stored;
        rig.port->on(&core::ApiPort::getFinalSegments).handle([&stored](const QString&) { return stored; });
        QList<core::SpeakerRecord> speakers;
        for (int i = 0; i < 4; ++i) {
            speakers.append(core::SpeakerRecord{i, QStringLiteral("spk_%1").arg(i), std::nullopt});
        }
        rig.port->on(&core::ApiPort::getSpeakers).reply(speakers);
        rig.port->on(&core::ApiPort::isDriverAlive).reply(true);
        rig.window->resize(1440, 800);
        rig.meetings().markStarted(QStringLiteral("m-live"));
        rig.open(shell::ResumeEntry{QStringLiteral("m-live")});
        while (!(rig.page() && rig.page()->fields().meetingId)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        (void)rig.port->settle();
        auto& transcript = rig.port->on(&core::ApiPort::transcriptStream);
        auto& ending = rig.port->on(&core::ApiPort::endFast);
        ending.hold();
        auto& states = rig.port->on(&core::ApiPort::meetingStateStream);

        timedApp()->resetTimes();
        double waitMs = 0;
        std::atomic<bool> fed{false};
        Steady::time_point pressedAt;
        // Each message carries the moment the core sent it.
        const auto deliver = [&](const core::TranscriptEvent& event, Steady::time_point sentAt) {
            waitMs =
                std::max(waitMs, std::chrono::duration<double, std::milli>(Steady::now() - sentAt).count());
            if (event.kind == core::TranscriptKind::final_) {
                core::SegmentRecord record;
                record.segmentId = event.segmentId;
                record.meetingId = QStringLiteral("m-live");
                record.speaker = event.speaker;
                record.text = event.text;
                record.startMs = event.startMs;
                record.endMs = event.endMs;
                record.source = core::SegmentSource::final_;
                stored.append(record);
            }
            transcript.add(event);
        };
        std::thread coreThread([&] {
            const Steady::time_point start = Steady::now();
            std::size_t next = 0;
            const auto postDue = [&](qint64 meetingAt) {
                const Steady::time_point sentAt = Steady::now();
                for (; next < spoken.size() && spoken[next].dueMs <= meetingAt; ++next) {
                    const core::TranscriptEvent event = spoken[next].event;
                    postToUi([&deliver, event, sentAt] { deliver(event, sentAt); });
                }
            };
            for (qint64 realMs = kWakeRealMs;; realMs += kWakeRealMs) {
                const bool stalled = realMs % kStallEveryRealMs > kStallEveryRealMs - kStallRealMs;
                std::this_thread::sleep_until(start + std::chrono::milliseconds(realMs));
                const auto meetingAt = static_cast<qint64>(static_cast<double>(realMs) * kTimeScale);
                if (meetingAt >= meetingMs) {
                    break;
                }
                if (!stalled) {
                    postDue(meetingAt);
                }
            }
            // The user ends the meeting while the core catches up on a stall: its reply and the
            // meeting's end come after what it sent before them.
            postToUi([&] {
                pressedAt = Steady::now();
                rig.find<QPushButton>(QStringLiteral("meeting-end-btn"))->click();
            });
            postDue(meetingMs);
            postToUi([&] {
                ending.release(0);
                states.add(core::MeetingStateEvent{QStringLiteral("m-live"), core::MeetingStateStatus::ended,
                                                   true, std::nullopt, false});
            });
            fed = true;
        });
        while (!fed || !rig.shows(QStringLiteral("page-postmeeting"))) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        coreThread.join();
        (void)rig.port->settle();
        QCoreApplication::processEvents();
        rig.window->repaint();
        endMs = std::max(endMs, std::chrono::duration<double, std::milli>(Steady::now() - pressedAt).count());
        maxEventMs = std::max(maxEventMs, static_cast<double>(timedApp()->maxEventNs) / 1e6);
        maxEventCpuMs = std::max(maxEventCpuMs, static_cast<double>(timedApp()->maxEventCpuNs) / 1e6);
        slowestCpuMs = static_cast<double>(timedApp()->slowestCpuNs) / 1e6;
        slowest = timedApp()->slowest;
        slowestAtMs = timedApp()->slowestAtMs;
        maxWaitMs = std::max(maxWaitMs, waitMs);
        platform::setClock(virtualClock);
    }
    state.counters["events"] = static_cast<double>(spoken.size());
    const auto finals = std::count_if(spoken.begin(), spoken.end(), [](const SpokenEvent& e) {
        return e.event.kind == core::TranscriptKind::final_;
    });
    state.counters["drafts_left"] =
        static_cast<double>(spoken.size() - 3 * static_cast<std::size_t>(finals)) / 2;
    state.counters["max_event_ms"] = maxEventMs;
    state.counters["max_wait_ms"] = maxWaitMs;
    state.counters["end_ms"] = endMs;
    state.counters["max_event_cpu_ms"] = maxEventCpuMs;
    state.counters["slowest_cpu_ms"] = slowestCpuMs;
    state.counters["slowest_at_s"] = static_cast<double>(slowestAtMs) / 1000;
    benchTarget(state, "max_event_ms and max_wait_ms under 50, end_ms under 2000; the longest event: " +
                           slowest.toStdString());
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
// Every segment finished, as the stand-in speaks; and one in ten left without its final.
BENCHMARK(draftBurst)
    ->Apply(benchSizes<10, 100, 400>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<50>);
BENCHMARK(liveMeetingAtTimeScale150)
    ->Apply(benchSizes<0, 10>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<1>);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

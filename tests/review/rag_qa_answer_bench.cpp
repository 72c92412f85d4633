// How long the panel takes to show a streamed answer, and the longest the UI thread is busy with
// one frame of it: every frame goes from the answer stream through the controller into the panel,
// one event-loop turn each (the loop runs until it is idle after each frame), until the finished
// answer is shown and painted. Answers of 1,000 to 64,000 characters arrive in frames of 10
// characters sent back to back, written in paragraphs of about 200 characters, and as one single
// paragraph (where the block being written is the whole answer). The paced run sends them as the
// service does, 10 characters every 20 ms (in the program's virtual time, so the run does not wait
// out the gaps): each frame is then rendered on its own, and what matters is the UI thread's time
// per frame, the longest frame and the frame of "[DONE]". Beside it Qt's own floor: the finished
// answer rendered once, whole, into one Markdown view of the same width and painted.
// A frame is timed until the event loop is idle: the layout its text asked for and the paint that
// layout asked for are part of it (one pass of the loop leaves the layout requests posted during it
// for the next pass). Beside the wall time of the longest frame stand the UI thread's CPU time in its
// costliest frame and how long the longest one waited for a CPU, which tells a frame that was long
// because the machine was busy from one that was long because of its work.
#include "kit/app_theme.h"
#include "kit/widgets/markdown_view.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"
#include "review/qa/rag_qa_controller.h"
#include "review/qa/rag_qa_panel.h"
#include "support/bench_support.h"
#include "support/fake_api_port.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>

using namespace norvale;
using namespace norvale::testing;

namespace {

constexpr int kFrameLength = 10;
constexpr int kWindowWidth = 760;

QString answerText(int length, bool paragraphs)
{
    const QString sentence = QStringLiteral("会议决定下周发布新版本，由产品组跟进客户反馈 [1]。");
    QString text;
    while (text.size() < length) {
        if (paragraphs && text.size() > 0 && text.size() % 200 < sentence.size()) {
            text += QStringLiteral("\n\n");
        }
        text += sentence;
    }
    return text.left(length);
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How long this thread has waited for a CPU while it could run, in ms (Linux; 0 elsewhere).
double runQueueWaitMs()
{
    std::ifstream stats("/proc/thread-self/schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    stats >> running >> waiting;
    return double(waiting) / 1e6;
}

// Runs the event loop until nothing is pending: the events posted while the loop handled others
// (layout requests, the paint they ask for) included.
void runUntilIdle()
{
    for (int pass = 0;
         pass < 100 && QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents); ++pass) {
    }
}

// The event loop run until it is idle; gives its wall time in ms.
double turn()
{
    QElapsedTimer timer;
    timer.start();
    runUntilIdle();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The Q&A panel of one meeting in a window as wide as the app's, its history loaded and a question
// asked: what comes next is the answer's frames.
class AskedPanel {
public:
    // With a fake clock, its due timers are fired while the history loads.
    explicit AskedPanel(platform::FakeClock* clock = nullptr)
    {
        m_fake->on(&core::ApiPort::chatHistoryLoad).reply({});
        kit::applyAppTheme(&m_window);
        m_window.resize(kWindowWidth, 900);
        auto* layout = new QVBoxLayout(&m_window);
        auto* panel = new review::RagQaPanel(QStringLiteral("m-1"), QStringLiteral("current"), {}, &m_window);
        layout->addWidget(panel);
        m_window.show();
        while (m_providers->read(review::ragQaControllerProvider).loading ||
               !m_providers->notifier(review::ragQaControllerProvider).sessionId()) {
            QCoreApplication::processEvents();
            if (clock != nullptr) {
                clock->flush();
            }
        }
        panel->submitQuestion(QStringLiteral("这场会议定了什么？"));
        paint();
    }

    auto& answers() { return m_fake->on(&core::ApiPort::ragAsk); }

    // What is pending handled, the window painted, and what the paint asked for handled too.
    void paint()
    {
        runUntilIdle();
        m_window.repaint();
        runUntilIdle();
    }

    // The finished answer is shown as `text`, and nothing is being sent any more.
    bool shownWhole(const QString& text)
    {
        const auto& shown = m_providers->read(review::ragQaControllerProvider);
        return shown.messages.constLast().content == text && !shown.sending;
    }

private:
    platform::ScopedProviders m_providers;
    test::ScopedFakePort m_fake{m_providers.get()};
    QWidget m_window;
};

void streamedAnswer(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const bool paragraphs = state.range(1) != 0;
    const QString text = answerText(length, paragraphs);
    double longestFrame = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        AskedPanel asked;
        auto& answers = asked.answers();

        double wallMs = 0;
        const double cpuStart = threadCpuMs();
        for (qsizetype at = 0; at < text.size(); at += kFrameLength) {
            QElapsedTimer frame;
            frame.start();
            answers.add(text.mid(at, kFrameLength));
            const double ms = double(frame.nsecsElapsed()) / 1e6 + turn();
            longestFrame = std::max(longestFrame, ms);
            wallMs += ms;
        }
        QElapsedTimer last;
        last.start();
        answers.add(QStringLiteral("[DONE]"));
        asked.paint();
        const double lastMs = double(last.nsecsElapsed()) / 1e6;
        longestFrame = std::max(longestFrame, lastMs);
        wallMs += lastMs;
        cpuMs += threadCpuMs() - cpuStart;
        state.SetIterationTime(wallMs / 1e3);

        if (!asked.shownWhole(text)) {
            state.SkipWithError("the answer was not shown whole");
        }
    }
    state.counters["frames"] = static_cast<double>((length + kFrameLength - 1) / kFrameLength);
    state.counters["longest_frame_ms"] = longestFrame;
    state.counters["ui_cpu_ms"] = cpuMs / double(state.iterations());
    // 1.5 s of UI time for 16,000 characters and 6 s for 64,000: in proportion to the length.
    const int budgetMs = length * 1500 / 16000;
    benchTarget(state, "UI time at most " + std::to_string(budgetMs) + " ms" +
                           (length <= 16000 ? ", no frame over 33 ms" : ""));
}
void answerSizes(BenchFamily* family)
{
    benchArgs(family,
              {{1000, 1}, {4000, 1}, {16000, 1}, {64000, 1}, {1000, 0}, {4000, 0}, {16000, 0}, {64000, 0}});
}
BENCHMARK(streamedAnswer)
    ->ArgNames({"chars", "paragraphs"})
    ->Apply(answerSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(benchIterations<3>);

// The long answers, of which a smoke run takes a short one.
void longAnswerSizes(BenchFamily* family)
{
    benchArgs(family, {{benchInput(16000, 1000), 1}, {64000, 1}, {16000, 0}, {64000, 0}});
}

// The answer as the service streams it: one frame of 10 characters every 20 ms. Time moves on by the
// gap between frames (firing the timers due in it) without waiting for it; what is timed is the UI
// thread's work for each frame, the frame handled and the window painted.
void pacedAnswer(benchmark::State& state)
{
    constexpr qint64 kPaceMs = 20;
    const int length = static_cast<int>(state.range(0));
    const bool paragraphs = state.range(1) != 0;
    const QString text = answerText(length, paragraphs);
    double longestFrame = 0;
    double lastQuarterLongest = 0;
    double doneMs = 0;
    double busyMs = 0;
    double costliestCpu = 0;
    double longestWaited = 0;
    for (auto _ : state) {
        platform::ScopedFakeClock clock;
        AskedPanel asked(&clock.get());
        auto& answers = asked.answers();

        double wallMs = 0;
        const qsizetype frames = (text.size() + kFrameLength - 1) / kFrameLength;
        // Frame `frames` is "[DONE]".
        for (qsizetype frameIndex = 0; frameIndex <= frames; ++frameIndex) {
            QElapsedTimer frame;
            frame.start();
            const double cpuStart = threadCpuMs();
            const double waitStart = runQueueWaitMs();
            clock->advance(kPaceMs);
            answers.add(frameIndex < frames ? text.mid(frameIndex * kFrameLength, kFrameLength)
                                            : QStringLiteral("[DONE]"));
            asked.paint();
            const double ms = double(frame.nsecsElapsed()) / 1e6;
            costliestCpu = std::max(costliestCpu, threadCpuMs() - cpuStart);
            if (ms > longestFrame) {
                longestFrame = ms;
                longestWaited = runQueueWaitMs() - waitStart;
            }
            if (frameIndex >= frames * 3 / 4) {
                lastQuarterLongest = std::max(lastQuarterLongest, ms);
            }
            if (frameIndex == frames) {
                doneMs = std::max(doneMs, ms);
            }
            wallMs += ms;
        }
        busyMs += wallMs;
        state.SetIterationTime(wallMs / 1e3);

        if (!asked.shownWhole(text)) {
            state.SkipWithError("the answer was not shown whole");
        }
    }
    const double frames = static_cast<double>((length + kFrameLength - 1) / kFrameLength);
    state.counters["frames"] = frames;
    state.counters["longest_frame_ms"] = longestFrame;
    state.counters["last_quarter_longest_ms"] = lastQuarterLongest;
    state.counters["done_ms"] = doneMs;
    state.counters["costliest_frame_cpu_ms"] = costliestCpu;
    state.counters["longest_frame_waited_ms"] = longestWaited;
    // The share of the stream's own time (20 ms a frame) the UI thread spends on it.
    state.counters["ui_busy_pct"] = 100.0 * busyMs / double(state.iterations()) / ((frames + 1) * kPaceMs);
    benchTarget(state, "no frame over 16 ms, [DONE] within 16 ms");
}
BENCHMARK(pacedAnswer)
    ->ArgNames({"chars", "paragraphs"})
    ->Apply(longAnswerSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(benchIterations<1>);

// Qt's floor: the finished answer set once into one Markdown view as wide as the panel's answer
// bubble, laid out and painted.
void wholeAnswerOnce(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const QString text = answerText(length, state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        QWidget window;
        kit::applyAppTheme(&window);
        window.resize(kWindowWidth, 900);
        auto* layout = new QVBoxLayout(&window);
        auto* view = new kit::MarkdownView(QString(), std::nullopt, std::nullopt, &window);
        layout->addWidget(view);
        layout->addStretch(1);
        window.show();
        runUntilIdle();
        state.ResumeTiming();
        view->setData(text);
        runUntilIdle();
        window.repaint();
    }
    benchTarget(state, "none: the floor the streamed answer is read against");
}
BENCHMARK(wholeAnswerOnce)
    ->ArgNames({"chars", "paragraphs"})
    ->Apply(longAnswerSizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchIterations<3>);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

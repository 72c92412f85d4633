// How long the panel takes to show a streamed answer: every frame goes from the answer stream through
// the controller into the panel, which lays out and paints it, until the finished answer is shown.
// Answers of 1,000, 4,000 and 16,000 characters arrive in frames of 10 characters; written in
// paragraphs of about 200 characters, and as one single paragraph (the worst case, where every
// frame renders the whole unfinished paragraph again).
#include "kit/app_theme.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"
#include "review/qa/rag_qa_controller.h"
#include "review/qa/rag_qa_panel.h"
#include "support/fake_api_port.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace norvale;

namespace {

constexpr int kFrameLength = 10;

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

void streamedAnswer(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const bool paragraphs = state.range(1) != 0;
    const QString text = answerText(length, paragraphs);
    for (auto _ : state) {
        state.PauseTiming();
        {
            platform::ScopedProviders providers;
            test::ScopedFakePort fake(providers.get());
            fake->on(&core::ApiPort::chatHistoryLoad).reply({});
            QWidget window;
            shell::applyAppTheme(&window);
            window.resize(760, 900);
            auto* layout = new QVBoxLayout(&window);
            auto* panel =
                new review::RagQaPanel(QStringLiteral("m-1"), QStringLiteral("current"), {}, &window);
            layout->addWidget(panel);
            window.show();
            while (providers->read(review::ragQaControllerProvider).loading ||
                   !providers->notifier(review::ragQaControllerProvider).sessionId()) {
                QCoreApplication::processEvents();
            }
            panel->submitQuestion(QStringLiteral("这场会议定了什么？"));
            QCoreApplication::processEvents();
            auto& answers = fake->on(&core::ApiPort::ragAsk);
            state.ResumeTiming();

            for (qsizetype at = 0; at < text.size(); at += kFrameLength) {
                answers.add(text.mid(at, kFrameLength));
                QCoreApplication::processEvents();
            }
            answers.add(QStringLiteral("[DONE]"));
            QCoreApplication::processEvents();

            state.PauseTiming();
            const auto& shown = providers->read(review::ragQaControllerProvider);
            if (shown.messages.constLast().content != text || shown.sending) {
                state.SkipWithError("the answer was not shown whole");
            }
        }
        state.ResumeTiming();
    }
    state.counters["characters"] = length;
    state.counters["frames"] = static_cast<double>((length + kFrameLength - 1) / kFrameLength);
}
BENCHMARK(streamedAnswer)
    ->ArgNames({"chars", "paragraphs"})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({16000, 1})
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({16000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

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

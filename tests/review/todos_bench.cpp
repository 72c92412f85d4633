// How long the action items take: grouping 10,000 open items of 500 meetings (deadlines of every
// form, items of a meeting spread over the list), and the action items page laid out and drawn with
// them, from its construction to its first frame.
#include "kit/app_theme.h"
#include "platform/async/detach.h"
#include "platform/state/provider_container.h"
#include "review/todos/todo_groups.h"
#include "review/todos/todo_list_notifier.h"
#include "review/todos/todos_page.h"
#include "support/bench_support.h"
#include "support/fake_api_port.h"

#include <QApplication>
#include <QListView>
#include <QVBoxLayout>

using namespace norvale;
using namespace norvale::testing;

namespace {

// Times two things over the same generated data: the grouping alone, and a page built on a state
// that is already loaded. The page benchmark loads the notifier once through the fake port before
// its loop, so the first load is not part of the measure. Both compare the size of the result with
// the input and mark the run as failed on a mismatch, so a fast but wrong result does not count.
// The second number given to benchInput is the size for a smoke run.
const int kItems = benchInput(10'000, 100);
const int kMeetings = benchInput(500, 20);

QList<core::ActionItem> manyItems()
{
    const QStringList dues{QStringLiteral("2026-3-5"),     QStringLiteral("2026/03/15"),
                           QStringLiteral("2026年4月1日"), QStringLiteral("5月20号"),
                           QStringLiteral("待定"),         QStringLiteral("下周五"),
                           QStringLiteral("12月1日"),      QStringLiteral("2月30日")};
    QList<core::ActionItem> items;
    items.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        core::ActionItem item;
        // 7 shares no factor with 500 or 20, so each meeting gets items, 20 in a full run and 5 in
        // a smoke run, and neighbours in the list belong to different meetings: m-0, m-7, m-14.
        item.meetingId = QStringLiteral("m-%1").arg((i * 7) % kMeetings);
        item.text = QStringLiteral("第 %1 项：整理发布说明并同步给客户成功团队").arg(i);
        item.owner = QStringLiteral("张三");
        // Items of one meeting lie kMeetings apart, which shifts the index by 4 (500 % 8 and 20 %
        // 8 alike). A meeting thus mixes two forms: m-0 alternates between 2026-3-5 and 待定.
        item.due = dues[i % dues.size()];
        item.priority = i % 5 == 0 ? QStringLiteral("高") : QStringLiteral("中");
        item.itemTime = 1'767'600'000'000 + qint64(i) * 60'000;
        items << item;
    }
    return items;
}

QList<core::MeetingSummary> manyMeetings()
{
    QList<core::MeetingSummary> meetings;
    for (int m = 0; m < kMeetings; ++m) {
        // Leaves out 10 of 500 meetings. Their items stay and still form groups, so the number of
        // groups remains kMeetings.
        if (m % 50 == 0) {
            continue; // a few deleted meetings
        }
        core::MeetingSummary meeting;
        meeting.id = QStringLiteral("m-%1").arg(m);
        meeting.title = m % 10 == 0 ? QString() : QStringLiteral("项目例会 %1").arg(m);
        // Multiplied in 64 bits: an int would overflow from meeting 597 on, not far above the 500
        // used here.
        meeting.startedAt = 1'767'600'000'000 + qint64(m) * 3'600'000;
        meetings << meeting;
    }
    return meetings;
}

void groupTodos(benchmark::State& state)
{
    const QList<core::ActionItem> items = manyItems();
    const QList<core::MeetingSummary> meetings = manyMeetings();
    for (auto _ : state) {
        const QList<review::TodoGroup> groups = review::groupTodosByMeeting(items, meetings);
        benchmark::DoNotOptimize(groups.size());
        if (groups.size() != kMeetings) {
            state.SkipWithError("not one group a meeting");
        }
    }
    state.counters["items"] = kItems;
    state.counters["meetings"] = kMeetings;
    benchTarget(state, "at most 30 ms");
}
BENCHMARK(groupTodos)->Unit(benchmark::kMillisecond)->UseRealTime();

void todosPageLaidOut(benchmark::State& state)
{
    const QList<core::ActionItem> items = manyItems();
    const QList<core::MeetingSummary> meetings = manyMeetings();
    platform::ScopedProviders providers;
    test::ScopedFakePort fake(providers.get());
    fake->on(&core::ApiPort::listMeetings).reply(meetings);
    fake->on(&core::ApiPort::listOpenActionItems).reply(items);
    bool loaded = false;
    // The flag is passed as a parameter and not captured: the coroutine keeps its parameters,
    // while captures would die with the temporary lambda.
    platform::detach(QStringLiteral("bench"), [](bool* done) -> QCoro::Task<void> {
        auto load = platform::providers().notifier(review::todoListProvider).load();
        co_await std::move(load);
        *done = true;
    }(&loaded));
    while (!loaded) {
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        QWidget window;
        kit::applyAppTheme(&window);
        window.resize(1280, 800);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new review::TodosPage(&window);
        layout->addWidget(page);
        window.show();
        QCoreApplication::processEvents();
        // Paints at once instead of leaving the frame to a later event, so drawing falls inside
        // the measure.
        window.repaint();
        if (page->list() == nullptr || page->list()->model()->rowCount() != kItems + kMeetings) {
            state.SkipWithError("the list was not shown");
        }
        state.PauseTiming();
        // The quiet refresh started after the first frame settles outside the measure.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = kItems + kMeetings;
    benchTarget(state, "at most 100 ms");
}
BENCHMARK(todosPageLaidOut)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(benchIterations<10>);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which chooses its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

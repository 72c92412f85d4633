// From a list of 1,000 meetings arriving to the page laid out on screen: the meetings page (every
// meeting, grouped, only the rows near the screen built) and the home page (the banner and the five
// latest). Each round reloads the shared list through the fake port, answered at once, and runs
// the event loop until the page has shown and laid out what it built.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "library/home/home_page.h"
#include "library/meetings/meeting_list_column.h"
#include "library/meetings/meetings_page.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "support/bench_support.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace norvale;
using namespace norvale::test;
using namespace norvale::testing;

namespace {

const int kMeetings = benchInput(1000, 20);

QList<core::MeetingSummary> meetings()
{
    QList<core::MeetingSummary> list;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < kMeetings; ++i) {
        core::MeetingSummary meeting;
        meeting.id = QStringLiteral("meeting-%1").arg(i);
        meeting.title = QStringLiteral("第 %1 次项目周会").arg(i);
        meeting.startedAt = now - qint64(i) * 3'600'000;
        meeting.endedAt = meeting.startedAt + 1'800'000;
        meeting.status = i == 3 ? core::MeetingStatus::recording : core::MeetingStatus::ended;
        meeting.hasNote = i % 2;
        list.append(meeting);
    }
    return list;
}

template <typename T> void runToCompletion(QCoro::Task<T> task)
{
    auto outcome = watch(std::move(task));
    while (!outcome->done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

template <typename Page> void fromListToLaidOutPage(benchmark::State& state, const std::string& target)
{
    platform::ScopedProviders providers;
    ScopedFakePort fake(providers.get());
    fake->setReplyTiming(ReplyTiming::immediate);
    fake->on(&core::ApiPort::listMeetings).reply(meetings());
    std::unique_ptr<QWidget> window = themedWindow(1200, 800);
    auto* layout = new QVBoxLayout(window.get());
    auto* page = new Page();
    layout->addWidget(page);
    drainEvents();
    shared::MeetingsListNotifier& notifier = providers->notifier(shared::meetingsListProvider);
    for (auto _ : state) {
        runToCompletion(notifier.load());
        // The rows built go on screen and are laid out.
        QCoreApplication::sendPostedEvents();
        page->layout()->activate();
        QCoreApplication::sendPostedEvents();
    }
    if constexpr (std::is_same_v<Page, library::MeetingsPage>) {
        state.counters["rows_built"] = double(page->column() ? page->column()->builtRowCount() : 0);
    }
    benchTarget(state, target);
}

void meetingsPageFrom1000Meetings(benchmark::State& state)
{
    fromListToLaidOutPage<library::MeetingsPage>(state, "at most 100 ms");
}
BENCHMARK(meetingsPageFrom1000Meetings)->Unit(benchmark::kMillisecond)->UseRealTime();

void homePageFrom1000Meetings(benchmark::State& state)
{
    fromListToLaidOutPage<library::HomePage>(state, "at most 10 ms");
}
BENCHMARK(homePageFrom1000Meetings)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// The shared list from the core's reply of 1,000 meetings to its data state, with a watcher told
// that groups the list by day, as the library pages do. Two measures: the reply already encoded on
// the wire (decoding, the guarded call, the notifier, the watcher, the grouping), and the whole
// round trip through the stand-in core.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "library/meetings/meeting_day_groups.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "support/bench_support.h"
#include "support/fake_api_port.h"

#include <QApplication>

using namespace norvale;
using namespace norvale::test;
using namespace norvale::testing;

namespace {

// Both measures use this count, so their times can be compared.
const int kMeetings = benchInput(1000, 20);

// Pairs with resize(): both stay on the malloc heap, so a buffer from one can be grown or released
// by the other.
std::uint8_t* allocate(std::int32_t capacity)
{
    return static_cast<std::uint8_t*>(std::malloc(std::size_t(capacity)));
}

std::uint8_t* resize(std::uint8_t* buffer, std::int32_t, std::int32_t capacity)
{
    // A capacity of 0 means release. It is handled before realloc, whose result for size 0 varies
    // between C libraries.
    if (capacity == 0) {
        std::free(buffer);
        return nullptr;
    }
    return static_cast<std::uint8_t*>(std::realloc(buffer, std::size_t(capacity)));
}

// The list as the core writes it in its reply.
std::vector<std::uint8_t> encoded(const QList<core::MeetingSummary>& list)
{
    platform::WireWriter writer(platform::WireBufferOps{&allocate, &resize}, 4096);
    platform::encodeWire(writer, list);
    platform::WireBuffer buffer = writer.finish();
    // Copies the written length, not the capacity, and must come before the release on the next
    // line, which ends the life of buffer.data.
    std::vector<std::uint8_t> bytes(buffer.data, buffer.data + buffer.length);
    resize(buffer.data, buffer.capacity, 0);
    return bytes;
}

template <typename T> void runToCompletion(QCoro::Task<T> task)
{
    auto outcome = watch(std::move(task));
    // The flag is tested before waiting, so a task that is already done never blocks for an event
    // that may not come. Waiting for events also avoids a busy loop.
    while (!outcome->done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

QList<core::MeetingSummary> meetings()
{
    QList<core::MeetingSummary> list;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < kMeetings; ++i) {
        core::MeetingSummary meeting;
        meeting.id = QStringLiteral("meeting-%1").arg(i);
        meeting.title = QStringLiteral("第 %1 次项目周会").arg(i);
        // Starts lie one hour apart going back from now, so 1,000 meetings reach back 999 hours,
        // about 41 days, and the grouping has many days to sort through.
        meeting.startedAt = now - qint64(i) * 3'600'000;
        meeting.endedAt = meeting.startedAt + 1'800'000;
        meeting.status = core::MeetingStatus::ended;
        list.append(meeting);
    }
    return list;
}

void fromEncodedReplyToGroupedList(benchmark::State& state)
{
    platform::ScopedProviders providers;
    ScopedFakePort fake(providers.get());
    fake->setReplyTiming(ReplyTiming::immediate);
    // Encoded once, ahead of the loop, so the core's side of the work stays out of the time.
    const std::vector<std::uint8_t> reply = encoded(meetings());
    // Decodes the same bytes anew on each call, which puts the decoding inside every timed round.
    fake->on(&core::ApiPort::listMeetings).handle([&] {
        platform::WireReader reader(reply);
        return platform::decodeWire<QList<core::MeetingSummary>>(reader);
    });
    qsizetype grouped = 0;
    // Kept in a named variable so that the subscription lasts through the loop; states without a
    // value are skipped and leave the last count in place.
    const platform::Subscription watching =
        providers->watch(shared::meetingsListProvider, [&](const shared::MeetingsListState& list) {
            if (list.hasValue()) {
                grouped = library::groupMeetingsByDay(list.meetings).size();
            }
        });
    shared::MeetingsListNotifier& notifier = providers->notifier(shared::meetingsListProvider);
    for (auto _ : state) {
        runToCompletion(notifier.load());
        benchmark::DoNotOptimize(grouped);
    }
    state.counters["items"] = double(grouped);
    benchTarget(state, "at most 2 ms");
}
// Wall time is used because time spent waiting in the event loop is not CPU time.
BENCHMARK(fromEncodedReplyToGroupedList)->Unit(benchmark::kMicrosecond)->UseRealTime();

void throughTheStandInToGroupedList(benchmark::State& state)
{
    // Declared before the providers, so it is destroyed after them and outlives the handle they
    // hold.
    StandInCore core;
    platform::ScopedProviders providers;
    providers->notifier(core::apiHolderProvider).set(core.open());
    // The meetings are seeded before the loop, so a round times only the fetch and what follows
    // it.
    standInCommand("seed count=" + std::to_string(kMeetings));
    qsizetype grouped = 0;
    const platform::Subscription watching =
        providers->watch(shared::meetingsListProvider, [&](const shared::MeetingsListState& list) {
            if (list.hasValue()) {
                grouped = library::groupMeetingsByDay(list.meetings).size();
            }
        });
    shared::MeetingsListNotifier& notifier = providers->notifier(shared::meetingsListProvider);
    for (auto _ : state) {
        runToCompletion(notifier.load());
        benchmark::DoNotOptimize(grouped);
    }
    state.counters["items"] = double(grouped);
    // The list's budget, the stand-in's round trip included.
    benchTarget(state, "at most 2 ms");
}
BENCHMARK(throughTheStandInToGroupedList)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the benchmarks run, since their rounds pump its event loop.
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

// Meeting review in the stand-in core at the sizes of a long meeting and of a full library: replacing
// across a five-hour transcript, minutes of it, and an answer's retrieval over 200 meetings, each
// measured from the dispatch to the reply or item that shows the work done.
#include "core/records/meeting_records.h"
#include "core/records/native_enums.h"
#include "qs_core/wire_buffers.h"
#include "qs_core_host.h"
#include "support/bench_support.h"

#include <QTemporaryDir>

#include <stdexcept>

using namespace norvale;
using namespace norvale::test;
using namespace norvale::testing;
using core::CoreFunctionId;

namespace {

struct HandleArg {
    std::uint64_t pointer = 0;
};

} // namespace

namespace norvale::platform {
template <> struct WireCodec<HandleArg> {
    static void encode(WireWriter& w, const HandleArg& h) { w.putU64(h.pointer); }
};
} // namespace norvale::platform

namespace {

// A host with one API object on a database of its own, and the stand-in's ids of long meetings.
class Bench {
public:
    explicit Bench(const std::string& seed)
    {
        if (!m_dir.isValid()) {
            throw std::runtime_error("no temporary folder");
        }
        qputenv("QS_CORE_INSTANCE_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("instance"))));
        m_api = m_host.init(m_dir.filePath(QStringLiteral("data/_unauth/quastel.db")).toStdString());
        if (m_host.control(seed).rfind("ok", 0) != 0) {
            throw std::runtime_error("cannot seed: " + seed);
        }
    }
    ~Bench()
    {
        m_host.entry<NvHandleCountFn>(core::core_symbols::handleDecrement)(
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m_api)));
        m_host.control("sync");
    }

    template <typename... Args> std::int64_t dispatch(CoreFunctionId id, const Args&... args)
    {
        m_host.entry<NvHandleCountFn>(core::core_symbols::handleIncrement)(
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m_api)));
        qs_core::HeapWriter writer;
        platform::encodeWire(writer.writer(), HandleArg{m_api});
        (platform::encodeWire(writer.writer(), args), ...);
        return m_host.dispatch(std::int32_t(id), writer.take());
    }
    // The reply, which must be a success.
    template <typename... Args> Bytes call(CoreFunctionId id, const Args&... args)
    {
        const std::int64_t port = dispatch(id, args...);
        auto reply = m_host.next(port);
        m_host.close(port);
        if (!reply || reply->bytes.empty() || reply->bytes[0] != 0) {
            throw std::runtime_error("function " + std::to_string(std::int32_t(id)) + " failed");
        }
        return reply->bytes;
    }
    QsCoreHost& host() { return m_host; }

private:
    QTemporaryDir m_dir;
    QsCoreHost m_host;
    std::uint64_t m_api = 0;
};

template <typename T> T decoded(const Bytes& message)
{
    platform::WireReader reader(message);
    reader.getU8();
    return platform::decodeWire<T>(reader);
}

// The segments of a long meeting: one in ten of the stand-in's lines holds the text replaced.
int longMeetingSegments()
{
    return benchInput(10000, 100);
}

std::string seedLong(int meetings, int segments)
{
    return "seed-long meetings=" + std::to_string(meetings) + " segments=" + std::to_string(segments);
}

// 10,000 segments, 1,000 of which hold the text; each round replaces it (and the next puts it back).
void replaceAllOverALongMeeting(benchmark::State& state)
{
    const int segments = longMeetingSegments();
    const std::uint32_t matches = std::uint32_t(segments / 10);
    Bench bench(seedLong(1, segments));
    const QString id = QStringLiteral("long-1");
    QString find = QStringLiteral("导出格式");
    QString replacement = QStringLiteral("导出样式");
    for (auto _ : state) {
        const Bytes reply = bench.call(CoreFunctionId::replaceAll, id, find, replacement);
        platform::WireReader reader(reply);
        reader.getU8();
        if (reader.getU32() != matches) {
            state.SkipWithError("not one replacement in ten segments");
            break;
        }
        std::swap(find, replacement);
    }
    state.counters["segments"] = segments;
    state.counters["matches"] = matches;
    benchTarget(state, "at most 30 ms");
}
BENCHMARK(replaceAllOverALongMeeting)->Unit(benchmark::kMillisecond)->UseRealTime();

// Minutes of 10,000 segments without the simulated delay: from the call to the `ended` item.
void minutesOfALongMeeting(benchmark::State& state)
{
    qputenv("QS_CORE_NOTE_DELAY_MS", "0");
    const int segments = longMeetingSegments();
    Bench bench(seedLong(1, segments));
    const std::int64_t states = bench.host().openSink();
    bench.call(CoreFunctionId::meetingStateStream, QString::number(states));
    const QString id = QStringLiteral("long-1");
    for (auto _ : state) {
        bench.call(CoreFunctionId::regenerateNote, id,
                   std::optional<core::SummaryStyle>(core::SummaryStyle::detailed));
        bool ended = false;
        while (!ended) {
            const auto item = bench.host().next(states);
            if (!item) {
                state.SkipWithError("no ended item");
                return;
            }
            ended = decoded<core::MeetingStateEvent>(item->bytes).status == core::MeetingStateStatus::ended;
        }
    }
    qunsetenv("QS_CORE_NOTE_DELAY_MS");
    state.counters["segments"] = segments;
    benchTarget(state, "at most 100 ms");
}
BENCHMARK(minutesOfALongMeeting)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 meetings of 500 segments: from the question to its hits frame.
void answerHitsOverTwoHundredMeetings(benchmark::State& state)
{
    const int meetings = benchInput(200, 4);
    const int segments = benchInput(500, 50);
    Bench bench(seedLong(meetings, segments));
    bench.host().control("time-scale factor=1000"); // the rest of each answer out of the way at once
    const QString id = QStringLiteral("long-1");
    const QString question = QStringLiteral("导出格式的问题谁来跟进？");
    for (auto _ : state) {
        const std::int64_t sink = bench.host().openSink();
        bench.call(CoreFunctionId::ragAsk, QString::number(sink), id, question, QStringLiteral("current"),
                   false);
        bool hits = false;
        while (!hits) {
            const auto frame = bench.host().next(sink);
            if (!frame) {
                state.SkipWithError("no hits frame");
                return;
            }
            hits = decoded<QString>(frame->bytes).startsWith(QLatin1String("[HITS: "));
        }
        bench.host().close(sink);
    }
    state.counters["segments"] = meetings * segments;
    benchTarget(state, "at most 150 ms");
}
BENCHMARK(answerHitsOverTwoHundredMeetings)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}

// The domain services over a fake port: the native call each operation makes, its guarded
// operation name, the success lines and the failures; the shared live streams; the stored proxy
// configuration.
#include "bridge_test_support.h"
#include "core/errors/error_messages.h"
#include "core/services/config_service.h"
#include "core/services/live_stream_service.h"
#include "core/services/meeting_service.h"
#include "core/services/proxy_config_provider.h"
#include "core/services/shared_event_stream.h"
#include "core/services/speaker_service.h"
#include "support/fake_api_port.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace norvale::core;
using namespace norvale::test;
using norvale::platform::ScopedProviders;

namespace {

// The expected call texts and log lines below spell this id out as m-1, so changing it here means
// changing them too.
const QString kMeeting = QStringLiteral("m-1");

// A container with the fake behind apiPortProvider and a console that records the log.
class ServiceTest : public ::testing::Test {
protected:
    // "<tag> | <level> | <message>" of every info and warning line.
    QStringList logLines() const
    {
        QStringList lines;
        for (const auto& record : log.records()) {
            // Only level 900 is shown as warn; a record of whatever other level would read as
            // info.
            lines << QStringLiteral("%1 | %2 | %3")
                         .arg(record.tag,
                              record.level == 900 ? QStringLiteral("warn") : QStringLiteral("info"),
                              record.message);
        }
        return lines;
    }

    // A failed operation comes back as an Err inside the result, not as an exception, so the tests
    // inspect what this returns instead of catching.
    template <typename T> Result<T> run(QCoro::Task<Result<T>> task) { return awaitTask(std::move(task)); }

    // The order of these three members matters. The fake is built from the container, so it must
    // come after it and is destroyed before it, while the log is declared first and so captures
    // throughout the life of both.
    LogCapture log;
    ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
};

// One row of the operations table: script prepares the fake, call runs the operation, and
// nativeCall is the single port call expected. The log field holds the complete list of expected
// lines and also tells the loop whether the operation should succeed.
struct ServiceCase {
    const char* name;
    std::function<void(FakeApiPort&)> script;
    std::function<bool()> call; // runs the operation; true when it came back Ok
    QString nativeCall;
    QStringList log;
};

} // namespace

TEST_F(ServiceTest, MeetingOperationsCallTheirFunctionAndLogOnlyAfterSuccess)
{
    const auto meetings = providers->read(meetingServiceProvider);
    // Generic over the script type, because that type is whatever on() returns for the operation
    // passed in.
    const auto failNetwork = [](auto& script) {
        script.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    };
    // The rows share one fake, so order counts: the successful endFast and delete stand before the
    // rows that script a failure for the same operation. Rows with an empty script rely on the
    // fake's default answer.
    const std::vector<ServiceCase> cases = {
        {"listMeetings",
         [](FakeApiPort&) {},
         [&] { return run(meetings->listMeetings()).isOk(); },
         QStringLiteral("listMeetings()"),
         {}},
        {"markAborted",
         [](FakeApiPort&) {},
         [&] { return run(meetings->markAborted(kMeeting)).isOk(); },
         QStringLiteral("markAborted(m-1)"),
         {QStringLiteral("meeting | info | aborted m-1")}},
        {"cleanupOtherOrphans",
         [](FakeApiPort&) {},
         [&] { return run(meetings->cleanupOtherOrphans(kMeeting)).isOk(); },
         QStringLiteral("cleanupOtherOrphans(m-1)"),
         {}},
        {"setMicMuted answered false is Ok(false)",
         [](FakeApiPort& f) { f.on(&ApiPort::setMicMuted).reply(false); },
         [&] {
             // A false from the core is an answer and not an error, so the result is Ok and the
             // line stays at info with ok=false. The value is only looked at once the result is
             // known to be Ok.
             const auto result = run(meetings->setMicMuted(true));
             return result.isOk() && !result.value();
         },
         QStringLiteral("setMicMuted(true)"),
         {QStringLiteral("meeting | info | mic muted=true ok=false")}},
        {"pause",
         [](FakeApiPort&) {},
         [&] { return run(meetings->pause(kMeeting)).isOk(); },
         QStringLiteral("pause(m-1)"),
         {QStringLiteral("meeting | info | paused m-1")}},
        {"endFast",
         [](FakeApiPort&) {},
         [&] { return run(meetings->endFast(kMeeting)).isOk(); },
         QStringLiteral("endFast(m-1)"),
         {QStringLiteral("meeting | info | ended fast m-1 (no LLM)")}},
        {"a failed endFast logs the guard's warning and no success line",
         [&](FakeApiPort& f) { failNetwork(f.on(&ApiPort::endFast)); },
         [&] { return run(meetings->endFast(kMeeting)).isOk(); },
         QStringLiteral("endFast(m-1)"),
         {QStringLiteral("meeting | warn | endFast failed: NETWORK_ERROR offline")}},
        {"resume",
         [](FakeApiPort&) {},
         [&] { return run(meetings->resume(kMeeting)).isOk(); },
         QStringLiteral("resume(m-1)"),
         {QStringLiteral("meeting | info | resumed m-1")}},
        {"getFinalSegments",
         [](FakeApiPort&) {},
         [&] { return run(meetings->getFinalSegments(kMeeting)).isOk(); },
         QStringLiteral("getFinalSegments(m-1)"),
         {}},
        {"delete",
         [](FakeApiPort&) {},
         [&] { return run(meetings->deleteMeeting(kMeeting)).isOk(); },
         QStringLiteral("deleteMeeting(m-1)"),
         {QStringLiteral("meeting | info | deleted m-1")}},
        {"a failed delete",
         [&](FakeApiPort& f) { failNetwork(f.on(&ApiPort::deleteMeeting)); },
         [&] { return run(meetings->deleteMeeting(kMeeting)).isOk(); },
         QStringLiteral("deleteMeeting(m-1)"),
         {QStringLiteral("meeting | warn | delete failed: NETWORK_ERROR offline")}},
        {"listOpenActionItems",
         [](FakeApiPort&) {},
         [&] { return run(meetings->listOpenActionItems()).isOk(); },
         QStringLiteral("listOpenActionItems()"),
         {}},
        {"start with every optional part absent logs the id the core returned",
         [](FakeApiPort& f) { f.on(&ApiPort::meetingStart).reply(QStringLiteral("m-started")); },
         [&] {
             // The id passed in is m-1 but the core answers m-started. Keeping the two different
             // proves that the result and the log line use the returned id.
             const auto result = run(meetings->start(kMeeting, std::nullopt, std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt));
             return result.isOk() && result.value() == QLatin1String("m-started");
         },
         QStringLiteral("meetingStart(m-1, null, null, null, null, null)"),
         {QStringLiteral("meeting | info | started m-started")}},
        {"reconnectNow",
         [](FakeApiPort&) {},
         [&] { return run(meetings->reconnectNow(kMeeting)).isOk(); },
         QStringLiteral("reconnectNow(m-1)"),
         {QStringLiteral("meeting | info | reconnect_now m-1")}},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls and log lines pile up in the shared fixture, so both are emptied before each row;
        // otherwise the exact comparisons below would include the rows before it.
        fake->clearCalls();
        log.clear();
        c.script(*fake);
        // A row expects failure only when its last log line is a warning. For example, "meeting |
        // info | paused m-1" expects Ok, "meeting | warn | endFast failed: NETWORK_ERROR offline"
        // expects an Err, and an empty list expects Ok. The empty check has to come first, since
        // back() needs at least one element.
        const bool expectOk = c.log.isEmpty() || !c.log.back().contains(QLatin1String("| warn |"));
        EXPECT_EQ(c.call(), expectOk);
        // Fatal on purpose, because front() on an empty list is undefined. The count also shows
        // that a failed operation is not tried a second time.
        ASSERT_EQ(fake->calls().size(), 1u);
        EXPECT_EQ(fake->calls().front().text(), c.nativeCall);
        EXPECT_EQ(logLines(), c.log);
    }
}

TEST_F(ServiceTest, ConfigOperationsNameTheirKey)
{
    const auto config = providers->read(configServiceProvider);
    // The one-off answer serves the first read, close_behavior, and the failure then meets the
    // second, noteStyle.
    fake->on(&ApiPort::configGet)
        .replyOnce(QStringLiteral("tray"))
        .fail(QStringLiteral("VAULT_LOCKED"), QStringLiteral("locked"));
    fake->on(&ApiPort::getWorkBackground).reply(std::nullopt);

    EXPECT_EQ(run(config->get(QStringLiteral("close_behavior"))).value(), QStringLiteral("tray"));
    const auto failed = run(config->get(QStringLiteral("noteStyle")));
    ASSERT_TRUE(failed.isErr());
    EXPECT_EQ(failed.error().code(), QsErrorCode::vaultLocked);
    EXPECT_TRUE(run(config->set(QStringLiteral("tray_hint_shown"), QStringLiteral("true"))).isOk());
    // No stored background is a valid answer: the result is Ok and holds an empty optional.
    EXPECT_EQ(run(config->getWorkBackground()).value(), std::nullopt);
    EXPECT_TRUE(run(config->setWorkBackground({QStringLiteral("KPI")})).isOk());

    // Five operations leave only two lines. Successful reads and the work background calls are
    // silent, and the line for a set names the key without the value that was stored.
    EXPECT_EQ(logLines(),
              (QStringList{QStringLiteral("config | warn | get noteStyle failed: VAULT_LOCKED locked"),
                           QStringLiteral("config | info | set tray_hint_shown")}));
    QStringList sent;
    for (const auto& call : fake->calls()) {
        sent << call.text();
    }
    // The failed read is in this list too: it did reach the port, and the error came from there.
    EXPECT_EQ(sent, (QStringList{
                        QStringLiteral("configGet(close_behavior)"), QStringLiteral("configGet(noteStyle)"),
                        QStringLiteral("configSet(tray_hint_shown, true)"),
                        QStringLiteral("getWorkBackground()"), QStringLiteral("setWorkBackground([KPI])")}));
}

TEST_F(ServiceTest, SpeakerLabelsAreSetOrClearedAndLoggedOnceStored)
{
    const auto speakers = providers->read(speakerServiceProvider);
    fake->on(&ApiPort::getSpeakers).reply({SpeakerRecord{0, QStringLiteral("spk0"), QStringLiteral("王总")}});
    const auto listed = run(speakers->get(kMeeting));
    ASSERT_TRUE(listed.isOk());
    EXPECT_EQ(listed.value().front().label, std::optional<QString>(QStringLiteral("王总")));

    // This call has to run before the failure is scripted below, so that it meets the fake's
    // default success and gives the "labeled" line.
    EXPECT_TRUE(run(speakers->label(kMeeting, 2, QStringLiteral("李四"))).isOk());
    fake->on(&ApiPort::labelSpeaker)
        .fail(QStringLiteral("SPEAKER_UNKNOWN"), QStringLiteral("no such speaker"));
    // An absent label is how a label is cleared, and it reaches the port as null rather than as an
    // empty string.
    EXPECT_TRUE(run(speakers->label(kMeeting, 9, std::nullopt)).isErr());
    EXPECT_EQ(
        logLines(),
        (QStringList{QStringLiteral("speaker | info | labeled m-1 sp=2"),
                     QStringLiteral("speaker | warn | label failed: SPEAKER_UNKNOWN no such speaker")}));
    EXPECT_EQ(fake->calls().back().text(), QStringLiteral("labelSpeaker(m-1, 9, null)"));
}

TEST_F(ServiceTest, AFailureAtTheCallIsAnErrNotAThrow)
{
    const auto meetings = providers->read(meetingServiceProvider);
    // Unlike the coded failures scripted elsewhere, this is a plain exception thrown by the port
    // call itself. The service still has to turn it into an Err, with the general internalError
    // code and a log line that says "unexpected" instead of giving an error code.
    fake->on(&ApiPort::pause).throwAtCall(std::make_exception_ptr(CoreStateError("bridge not ready")));
    const auto result = run(meetings->pause(kMeeting));
    ASSERT_TRUE(result.isErr());
    EXPECT_EQ(result.error().code(), QsErrorCode::internalError);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("meeting | warn | pause unexpected: bridge not ready")});
}

TEST_F(ServiceTest, TheMeetingStateStreamIsSharedKeptOpenAndRebuiltWhenTheCoreEndsIt)
{
    auto& states = fake->on(&ApiPort::meetingStateStream);
    const auto shared = providers->read(meetingStateStreamProvider);
    // Two reads must give the same shared stream, backed by a single native one, however many
    // places ask for it.
    EXPECT_EQ(providers->read(meetingStateStreamProvider), shared);
    ASSERT_EQ(states.openCount(), 1u);
    EXPECT_FALSE(shared.lastItem().has_value());

    std::vector<MeetingStateStatus> seen;
    {
        // The subscription lives only to the end of this block. If it outlasted the block, the
        // paused event below would be recorded twice, once for each listener.
        auto page = shared.listen([&](const MeetingStateEvent& e) { seen.push_back(e.status); });
        states.add(MeetingStateEvent{kMeeting, MeetingStateStatus::recording, true, std::nullopt, false});
    }
    // The page went; the stream stays open for the next listener.
    auto controller = shared.listen([&](const MeetingStateEvent& e) { seen.push_back(e.status); });
    states.add(MeetingStateEvent{kMeeting, MeetingStateStatus::paused, true, std::nullopt, false});
    EXPECT_EQ(seen, (std::vector{MeetingStateStatus::recording, MeetingStateStatus::paused}));
    EXPECT_EQ(shared.lastItem()->status, MeetingStateStatus::paused);
    EXPECT_EQ(states.openCount(), 1u);

    // Collects the streams that replace the first one. The later checks take front() as the first
    // replacement, so this relies on the watch not reporting the current stream when it is set up.
    std::vector<norvale::core::SharedEventStream<MeetingStateEvent>> rebuilt;
    auto watching =
        providers->watch(meetingStateStreamProvider, [&](const auto& next) { rebuilt.push_back(next); });
    states.end();
    // The replacement does not have to be there when end() returns, so the test runs the event
    // loop until the watcher has seen it.
    ASSERT_TRUE(runUntil([&] { return !rebuilt.empty(); }));
    EXPECT_EQ(states.openCount(), 2u);
    EXPECT_FALSE(rebuilt.front() == shared);
    // The paused state remembered by the old stream is not carried over: a new stream has no last
    // item until the core sends one.
    EXPECT_FALSE(rebuilt.front().lastItem().has_value());
}

TEST_F(ServiceTest, AListenerOfTheSharedStreamFollowsEachRebuiltStreamUntilItsOwnerDropsIt)
{
    auto& states = fake->on(&ApiPort::meetingStateStream);
    std::vector<MeetingStateStatus> seen;
    QStringList errors;
    // Kept in an optional so that the test can drop the subscription halfway through. This one
    // subscription covers the current stream and also the ones that later take its place.
    std::optional<norvale::platform::Subscription> owner = listenToSharedStream<MeetingStateEvent>(
        providers.get(), meetingStateStreamProvider,
        [&](const MeetingStateEvent& e) { seen.push_back(e.status); },
        [&](std::exception_ptr error) { errors << norvale::core::describeError(error); });
    const auto event = [](MeetingStateStatus status) {
        return MeetingStateEvent{kMeeting, status, true, std::nullopt, false};
    };
    // Rebuilds of the provider, seen by another watcher, so each can be waited for.
    int rebuilds = 0;
    auto watching = providers->watch(meetingStateStreamProvider, [&](const auto&) { ++rebuilds; });

    states.add(event(MeetingStateStatus::recording));
    // An error is passed on without ending the subscription, which the events after it rely on.
    states.error(QStringLiteral("first"));
    // Round 1 ends the first stream, waits for one rebuild and two opens, and sends paused; round
    // 2 waits for two rebuilds and three opens, and sends recording. With the event sent before
    // the loop, that makes recording, paused, recording. Waiting for the rebuild matters, as an
    // event sent sooner would not go to the new stream.
    for (int ended = 1; ended <= 2; ++ended) {
        states.end();
        ASSERT_TRUE(runUntil([&] { return rebuilds == ended; }));
        ASSERT_EQ(states.openCount(), std::size_t(ended + 1));
        states.add(event(ended == 1 ? MeetingStateStatus::paused : MeetingStateStatus::recording));
    }
    states.error(QStringLiteral("third"));
    EXPECT_EQ(seen, (std::vector{MeetingStateStatus::recording, MeetingStateStatus::paused,
                                 MeetingStateStatus::recording}));
    EXPECT_EQ(errors, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));

    // The owner goes: neither the current stream nor the next one reaches it any more.
    owner.reset();
    // Events are sent both before and after another rebuild, to show that the dropped owner is
    // neither left on the current stream nor attached to the next. The second watcher is still
    // active, which is why the third rebuild can be awaited.
    states.add(event(MeetingStateStatus::paused));
    states.end();
    ASSERT_TRUE(runUntil([&] { return rebuilds == 3; }));
    states.add(event(MeetingStateStatus::ended));
    states.error(QStringLiteral("late"));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(errors.size(), 2);
    // Unchanged counts alone would not reveal a forgotten subscription that does nothing, so the
    // listeners on the newest stream are counted as well. The test's own watcher follows the
    // provider and is not one of them.
    EXPECT_EQ(states.latest().stream().listenerCount(), 1) << "only the provider's own keeper listens";
}

TEST_F(ServiceTest, TheTranscriptStreamIsSetUpOnceAndOutlivesSignOut)
{
    auto& transcripts = fake->on(&ApiPort::transcriptStream);
    // The native stream is opened by the first read of the provider, not by building the container
    // or installing the fake.
    EXPECT_EQ(transcripts.openCount(), 0u) << "set up before anyone asked";
    const auto stream = providers->read(transcriptStreamProvider);
    providers->invalidateUserScope();
    EXPECT_EQ(providers->read(transcriptStreamProvider), stream);
    EXPECT_EQ(transcripts.openCount(), 1u);

    // Each call of the service itself sets up a new native stream.
    const auto live = providers->read(liveStreamServiceProvider);
    (void)live->transcriptStream();
    (void)live->meetingStateStream();
    // Only the direct transcript call adds to this count, taking it from one to two. The meeting
    // state call is recorded under its own operation.
    EXPECT_EQ(transcripts.openCount(), 2u);
}

TEST_F(ServiceTest, TheProxyConfigurationIsReadOnceUntilInvalidated)
{
    auto& reads = fake->on(&ApiPort::proxyConfigGet);
    // Two one-off outcomes are queued, one for each native read the test allows: first the
    // configuration, then the failure.
    reads.replyOnce(ProxyConfig{ProxyMode::socks5, QStringLiteral("127.0.0.1"), 1080})
        .failOnce(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("store broken"));
    EXPECT_EQ(awaitTask(providers->future(proxyConfigProvider)).port, 1080);
    // Answered from the value already loaded. A second native read would use up the queued failure
    // and throw here.
    EXPECT_EQ(awaitTask(providers->future(proxyConfigProvider)).mode, ProxyMode::socks5);
    EXPECT_EQ(reads.callCount(), 1u);

    providers->invalidate(proxyConfigProvider);
    EXPECT_THROW(awaitTask(providers->future(proxyConfigProvider)), ApiError);
    // The failure is kept as the provider's state, so this read reports it without throwing and
    // without asking the port again, which is why the count stays at two.
    EXPECT_TRUE(providers->read(proxyConfigProvider).hasError());
    EXPECT_EQ(reads.callCount(), 2u);
}

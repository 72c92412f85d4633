// The bindings and the real stand-in core together, through the library in the bundle.
#include "bridge_test_support.h"
#include "support/harness.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace norvale::core;
using namespace norvale::test;
using norvale::platform::Stream;
using norvale::platform::WireDecodeError;

namespace {

// Runs the task to its end and returns the Error it failed with, so a test can look at its fields.
// Success or another kind of failure becomes a runtime_error, which fails the test with the real
// text.
template <typename Error, typename T> Error failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const Error& error) {
        return error;
    } catch (...) {
        throw std::runtime_error("failed otherwise: " + errorText(std::current_exception()));
    }
    throw std::runtime_error("did not fail");
}

// Parameters are taken by value so they live in the coroutine while it waits; order stays a plain
// pointer, so the caller's vector must outlive the completion.
QCoro::Task<> noteCompletion(QCoro::Task<QList<MeetingSummary>> task, std::vector<std::string>* order,
                             std::string tag, std::shared_ptr<qsizetype> count)
{
    const QList<MeetingSummary> meetings = co_await std::move(task);
    *count = meetings.size();
    // Comes after the count, because the test waits on the size of order and then reads the
    // counts.
    order->push_back(tag);
}

int sinkCount()
{
    // Skips the three characters of "ok ", so "ok 1" gives 1.
    return std::stoi(standInCommand("sinks stream=72").substr(3));
}

} // namespace

TEST(BridgeRoundTrip, ListsStoredMeetingsNewestFirst)
{
    StandInCore core;
    const QuastelApi api = core.open();
    EXPECT_TRUE(awaitTask(core.bindings().listMeetings(api)).isEmpty());

    standInCommand("seed count=4");
    const QList<MeetingSummary> meetings = awaitTask(core.bindings().listMeetings(api));
    ASSERT_EQ(meetings.size(), 4);
    EXPECT_EQ(meetings.front().id, QStringLiteral("seed-4"));
    EXPECT_EQ(meetings.back().id, QStringLiteral("seed-1"));
    for (qsizetype i = 1; i < meetings.size(); ++i) {
        EXPECT_GT(meetings[i - 1].startedAt, meetings[i].startedAt);
    }
    const MeetingSummary& first = meetings.back();
    EXPECT_TRUE(first.title.isEmpty());
    EXPECT_EQ(first.status, MeetingStatus::ended);
    EXPECT_EQ(first.source, QStringLiteral("imported"));
    ASSERT_TRUE(first.participants.has_value());
    ASSERT_EQ(first.participants->size(), 2);
    EXPECT_EQ(first.participants->at(0), (Participant{QStringLiteral("张三"), QStringLiteral("主持人")}));
    EXPECT_EQ(first.hotwords->at(0), (Hotword{QStringLiteral("OKR"), 5}));
    EXPECT_EQ(first.hasNote, 1);
    EXPECT_FALSE(meetings[1].participants.has_value()); // seed-3
}

TEST(BridgeRoundTrip, InitRefusesAGatewayThatIsNotHttpAndAllowsASecondInit)
{
    StandInCore core;
    for (const char* gateway :
         {"ftp://files.example", "", "https://", "gateway.example/api", "http//x", "https:// x"}) {
        // An init that went through would make failureOf throw and end the test, so each gateway
        // has to be refused.
        const auto error =
            failureOf<ApiError>(core.bindings().init(QString::fromUtf8(gateway), core.databasePath()));
        EXPECT_EQ(error.code(), QStringLiteral("BAD_REQUEST")) << gateway;
    }
    const QuastelApi first = core.open();
    const QuastelApi second =
        awaitTask(core.bindings().init(QStringLiteral("http://127.0.0.1:8080"), core.databasePath()));
    EXPECT_NE(first, second);
    EXPECT_NE(first.pointer(), second.pointer());
    standInCommand("seed count=1");
    EXPECT_EQ(awaitTask(core.bindings().listMeetings(first)).size(), 1);
}

TEST(BridgeRoundTrip, UsageEventsAreKeptAndWrittenOnFlush)
{
    StandInCore core;
    const QuastelApi api = core.open();
    awaitTask(core.bindings().telemetryInit(api, QStringLiteral("1.6.3")));
    awaitTask(core.bindings().telemetryTrack(api, QStringLiteral("exported"),
                                             {{QStringLiteral("target"), QStringLiteral("notes")},
                                              {QStringLiteral("format"), QStringLiteral("md")}},
                                             1));
    // The name has to come back character for character; pasted into an SQL statement it would end
    // the string early.
    awaitTask(core.bindings().telemetryTrack(api, QStringLiteral("x'); DROP TABLE usage_events;--"), {}, 1));
    // A bare ok lists no events: tracking alone writes nothing yet.
    EXPECT_EQ(standInCommand("usage-events"), "ok");
    awaitTask(core.bindings().telemetryFlush(api, false));
    EXPECT_EQ(standInCommand("usage-events"), "ok\nexported version=1.6.3 props=target=notes,format=md\n"
                                              "x'); DROP TABLE usage_events;-- version=1.6.3 props=");

    const std::string log = standInCommand("log");
    EXPECT_NE(log.find("47 init gateway=https://gateway.test db="), std::string::npos) << log;
    EXPECT_NE(log.find("92 telemetryTrack name=exported props=target,format constant=1"), std::string::npos)
        << log;
    // The log names property keys, as in props=target,format, while notes was the value of target.
    EXPECT_EQ(log.find("notes"), std::string::npos) << "a property value reached the call log";
}

TEST(BridgeRoundTrip, FailuresInjectedIntoRepliesReachTheCaller)
{
    StandInCore core;
    const QuastelApi api = core.open();

    standInCommand("fail id=53 code=NETWORK_ERROR message=\"网络不可用\"");
    const auto apiError = failureOf<ApiError>(core.bindings().listMeetings(api));
    EXPECT_EQ(apiError.code(), QStringLiteral("NETWORK_ERROR"));
    EXPECT_EQ(apiError.message(), QStringLiteral("网络不可用"));

    standInCommand("panic id=53 message=\"worker died\"");
    EXPECT_EQ(failureOf<CorePanicError>(core.bindings().listMeetings(api)).message(),
              QStringLiteral("worker died"));

    standInCommand("raw id=53 hex=02");
    const std::string text = failureOf<CoreReplyError>(core.bindings().listMeetings(api)).what();
    EXPECT_NE(text.find("unexpected reply action 2"), std::string::npos) << text;

    // 00 is the success byte, 01000000 a count of one (low byte first) and 02000000 a text length
    // of two, but just one byte, 6d, follows. failureOf returns normally only when a
    // WireDecodeError was thrown, so no throw here is the pass.
    standInCommand("raw id=53 hex=0001000000020000006d"); // a list of one meeting, cut short
    EXPECT_NO_THROW(failureOf<WireDecodeError>(core.bindings().listMeetings(api)));

    // The injected failure takes the place of the exit, so the test process lives on.
    standInCommand("fail id=100");
    const std::string exitText =
        failureOf<CoreReplyError>(core.bindings().hardExit(QStringLiteral("test"))).what();
    EXPECT_NE(exitText.find("no way to decode"), std::string::npos) << exitText;

    EXPECT_EQ(awaitTask(core.bindings().listMeetings(api)).size(), 0) << "a hook outlived its one call";
}

TEST(BridgeRoundTrip, RepliesReleasedInReverseCompleteInReverse)
{
    StandInCore core;
    const QuastelApi api = core.open();
    standInCommand("hold id=53");
    std::vector<std::string> order;
    // Minus one means not arrived, since zero is a real result for the early call.
    auto early = std::make_shared<qsizetype>(-1);
    auto late = std::make_shared<qsizetype>(-1);
    // The first call goes out before the seeding and the second after it, so the counts 0 and 2
    // show that each reply reached its own caller although they arrive swapped.
    noteCompletion(core.bindings().listMeetings(api), &order, "early", early);
    standInCommand("seed count=2");
    noteCompletion(core.bindings().listMeetings(api), &order, "late", late);
    // The sync lets the core handle both calls and the drain delivers what it posted; without them
    // an empty order would prove nothing.
    standInCommand("sync");
    drainEvents();
    EXPECT_TRUE(order.empty()) << "a held reply arrived";

    EXPECT_EQ(standInCommand("release id=53 order=lifo"), "ok 2");
    ASSERT_TRUE(runUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"late", "early"}));
    EXPECT_EQ(*early, 0);
    EXPECT_EQ(*late, 2);
}

TEST(BridgeRoundTrip, MeetingStateStreamCarriesItemsAndErrorsUntilItEnds)
{
    StandInCore core;
    const QuastelApi api = core.open();
    Stream<MeetingStateEvent> stream = core.bindings().meetingStateStream(api);
    std::vector<MeetingStateEvent> items;
    std::vector<std::string> errors;
    bool ended = false;
    auto subscription =
        stream.listen([&](const MeetingStateEvent& e) { items.push_back(e); },
                      [&](std::exception_ptr e) { errors.push_back(errorText(e)); }, [&] { ended = true; });
    // Without the sync the core might not have taken up the stream call when its sinks are
    // counted.
    standInCommand("sync");
    ASSERT_EQ(sinkCount(), 1);

    EXPECT_EQ(standInCommand("emit stream=72 meeting=m-1 status=5 asr=0 message=\"静音自动暂停\""), "ok 1");
    // An error on the stream does not end it: the item sent next still arrives.
    EXPECT_EQ(standInCommand("emit stream=72 error=\"recogniser lost\""), "ok 1");
    EXPECT_EQ(standInCommand("emit stream=72 status=2 persist=1"), "ok 1");
    ASSERT_TRUE(runUntil([&] { return items.size() == 2 && errors.size() == 1; }));
    EXPECT_EQ(items[0], (MeetingStateEvent{QStringLiteral("m-1"), MeetingStateStatus::paused, false,
                                           QStringLiteral("静音自动暂停"), false}));
    // The command for this item leaves out meeting, asr and message: the optional fields arrive as
    // no value and asr as true.
    EXPECT_EQ(items[1],
              (MeetingStateEvent{std::nullopt, MeetingStateStatus::ended, true, std::nullopt, true}));
    EXPECT_EQ(errors[0], "recogniser lost");
    EXPECT_FALSE(ended);

    standInCommand("emit stream=72 end");
    ASSERT_TRUE(runUntil([&] { return ended; }));
    // The core learns that the sink is gone at its next post.
    EXPECT_EQ(standInCommand("emit stream=72 status=0"), "ok 0");
    EXPECT_EQ(sinkCount(), 0);
}

TEST(BridgeRoundTrip, CancelledStreamStopsTheCoresSink)
{
    StandInCore core;
    const QuastelApi api = core.open();
    Stream<MeetingStateEvent> stream = core.bindings().meetingStateStream(api);
    auto subscription = stream.listen([](const MeetingStateEvent&) {});
    standInCommand("sync");
    ASSERT_EQ(sinkCount(), 1);
    subscription.cancel();
    // No event loop turn lies between the cancel and this emit, so the port must refuse the post
    // right away; that refusal is what makes the core drop its sink.
    EXPECT_EQ(standInCommand("emit stream=72 status=0"), "ok 0");
    EXPECT_EQ(sinkCount(), 0);
}

// Runs in a child process started by the test below: init, one usage event, then the hard exit.
TEST(BridgeChild, HardExitHelper)
{
    // In an ordinary run the variable is unset and the test passes at once; going on would end the
    // whole test process.
    if (!qEnvironmentVariableIsSet("NORVALE_BRIDGE_CHILD")) {
        return; // only meaningful when started by HardExitEndsTheProcessWithCodeZero
    }
    qputenv(kCoreLibraryDirVariable, QFile::encodeName(norvale::test::dataDir()));
    awaitTask(initCoreBindings());
    CoreBindings& bindings = CoreBindings::instance();
    const QuastelApi api = awaitTask(bindings.init(QStringLiteral("https://gateway.test"),
                                                   qEnvironmentVariable("NORVALE_BRIDGE_CHILD_DB")));
    awaitTask(bindings.telemetryInit(api, QStringLiteral("1.6.3")));
    awaitTask(bindings.telemetryTrack(api, QStringLiteral("app_started"), {}, 1));
    // Watched and not awaited, because the process is expected to end before a reply comes. No
    // telemetryFlush is called either, so writing the event is left to the exit.
    auto pending = watch(bindings.hardExit(QStringLiteral("tray_exit_app")));
    // The condition is never true, so this just runs the event loop for up to ten seconds, well
    // within the thirty the parent waits.
    runUntil([] { return false; }, 10000);
    std::fprintf(stderr, "still running after the hard exit\n");
    // Leaves at once without gtest's own result, so the parent sees 3 and not a zero exit code.
    std::_Exit(3);
}

TEST(BridgeRoundTrip, HardExitEndsTheProcessWithCodeZeroAfterFlushing)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("child/quastel.db"));
    QProcess child;
    QProcessEnvironment env = norvale::test::childTestEnvironment();
    env.insert(QStringLiteral("NORVALE_BRIDGE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("NORVALE_BRIDGE_CHILD_DB"), db);
    env.insert(QStringLiteral("QS_CORE_INSTANCE_DIR"), dir.filePath(QStringLiteral("child-instance")));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BridgeChild.HardExitHelper")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A zero code alone would also come from a helper that returned early or a filter that matched
    // nothing; this line shows the hard exit was reached.
    EXPECT_TRUE(output.contains(QStringLiteral("qs_core: hard exit (tray_exit_app)")))
        << output.toStdString();

    // What the child tracked was written before it ended.
    StandInCore core;
    // Opens the child's database instead of the one open() would use. Nothing is flushed here, so
    // the event listed must have been written by the child.
    const QuastelApi api = awaitTask(core.bindings().init(QStringLiteral("https://gateway.test"), db));
    EXPECT_EQ(standInCommand("usage-events"), "ok\napp_started version=1.6.3 props=");
}

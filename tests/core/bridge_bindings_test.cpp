// The bindings against a scripted fake core: initialisation, the bytes of each call, the reply
// rules, event streams and handle references.
#include "bridge_test_support.h"
#include "platform/async/uncaught.h"

#include <gtest/gtest.h>

using namespace norvale::core;
using namespace norvale::test;
using norvale::platform::openPortCount;
using norvale::platform::ReleasedHandleError;
using norvale::platform::Stream;
using norvale::platform::WireDecodeError;

namespace {

// The mismatch message is searched for this signed decimal form, so a negative digest is expected
// with its minus sign.
std::string digestText(std::int32_t value)
{
    return std::to_string(value);
}

// Bindings initialised over a fresh fake core, with the API handle that init's reply hands out.
class BridgeTest : public ::testing::Test {
protected:
    // The tests count calls and references from zero, so the helper has to leave core.calls and
    // core.increments empty although it has already run init.
    void SetUp() override { api = initOverFakeCore(bindings, core, kApiPointer, 2048); }

    // Needs at least one recorded call. It returns a reference into core.calls, so a test that
    // goes on using the call after issuing others keeps a copy.
    const FakeCore::Call& lastCall() const { return core.calls.back(); }

    // Members are destroyed in reverse order: the handle goes first, while the bindings and the
    // fake core it came from still exist.
    FakeCore core;
    CoreBindings bindings;
    QuastelApi api;
};

// These eight bytes begin the arguments of the calls that take the handle; hardExit and init have
// none.
Bytes pointerBytes()
{
    return WireBytes().u64(kApiPointer);
}

} // namespace

// The returned tasks are discarded without being awaited, so an error kept inside a task would go
// unseen. The test passes only if the exception leaves the call itself.
TEST(BridgeInit, BindingsBeforeInitialisationFailAtTheCallAndSendNothing)
{
    CoreBindings bindings;
    const QuastelApi api(1, 0, nullptr);
    // Compared again at the end, to show that a refused call leaves no reply port or sink port
    // open.
    const int portsBefore = openPortCount();
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"init", [&] { (void)bindings.init(QStringLiteral("https://x"), QStringLiteral("/d")); }},
        {"listMeetings", [&] { (void)bindings.listMeetings(api); }},
        {"meetingStateStream", [&] { (void)bindings.meetingStateStream(api); }},
        {"telemetryFlush", [&] { (void)bindings.telemetryFlush(api, true); }},
        {"telemetryTrack", [&] { (void)bindings.telemetryTrack(api, QStringLiteral("e"), {}, 1); }},
        {"telemetryInit", [&] { (void)bindings.telemetryInit(api, QStringLiteral("1.6.3")); }},
        {"hardExit", [&] { (void)bindings.hardExit(QStringLiteral("r")); }},
    };
    for (const auto& [name, call] : calls) {
        // Only CoreStateError is caught; another exception type would escape the loop and fail the
        // test.
        try {
            call();
            ADD_FAILURE() << name << " did not throw at the call";
        } catch (const CoreStateError& error) {
            EXPECT_NE(std::string(error.what()).find("await initCoreBindings()"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(openPortCount(), portsBefore);
    EXPECT_FALSE(bindings.isInitialised());
}

// Initialising a second time must fail without damaging the first: the flag, the load description
// and the ability to call are checked again after the refusal.
TEST(BridgeInit, IntroducesTheHostToTheCoreOnce)
{
    FakeCore core;
    CoreBindings bindings;
    awaitTask(bindings.initialize(core.opener()));
    EXPECT_TRUE(bindings.isInitialised());
    EXPECT_EQ(bindings.loadDescription(), QStringLiteral("by open(fake-core)"));
    EXPECT_EQ(core.registeredPost, &norvale::platform::hostPostMessage);
    // Asserted and not just expected, because the next line reads through the pointer.
    ASSERT_NE(core.hostApi, nullptr);
    EXPECT_EQ(static_cast<NvHostApiData*>(core.hostApi)->postMessage, &norvale::platform::hostPostMessage);

    const std::string second = thrownText([&] { awaitTask(bindings.initialize(core.opener())); });
    EXPECT_NE(second.find("must not be initialised twice"), std::string::npos) << second;
    EXPECT_TRUE(bindings.isInitialised());
    EXPECT_EQ(bindings.loadDescription(), QStringLiteral("by open(fake-core)"));
    (void)bindings.hardExit(QStringLiteral("still works"));
    // The one recorded call is hardExit, so neither the first initialize nor the refused one went
    // through the core's dispatch.
    EXPECT_EQ(core.calls.size(), 1u);
}

TEST(BridgeInit, DigestMismatchNamesBothDigestsBindingsFirst)
{
    FakeCore core;
    // Has to be set before initialize, which compares the core's digest with kCoreBuildDigest.
    core.digest = 12345;
    CoreBindings bindings;
    const std::string text = thrownText([&] { awaitTask(bindings.initialize(core.opener())); });
    const auto ours = text.find(digestText(kCoreBuildDigest));
    const auto theirs = text.find("12345");
    // Both positions must be real before they are compared, as npos is the largest value and would
    // make the order check meaningless.
    ASSERT_NE(ours, std::string::npos) << text;
    ASSERT_NE(theirs, std::string::npos) << text;
    EXPECT_LT(ours, theirs) << text;
    EXPECT_NE(text.find("out of sync"), std::string::npos) << text;
    EXPECT_FALSE(bindings.isInitialised());
    // A post function that was never registered shows that the digest is checked before the core
    // is given anything of the host.
    EXPECT_EQ(core.registeredPost, nullptr) << "a core with another digest was used";
}

// The names passed to opener are the entries the fake library lacks. Without buildDigest,
// initialize itself fails; without dispatch, it succeeds and the first call fails.
TEST(BridgeInit, MissingEntryNamesTheLoadDescriptionAndTheStack)
{
    FakeCore core;
    CoreBindings bindings;
    const std::string text =
        thrownText([&] { awaitTask(bindings.initialize(core.opener({core_symbols::buildDigest}))); });
    EXPECT_NE(text.find(core_symbols::buildDigest), std::string::npos) << text;
    EXPECT_NE(text.find("by open(fake-core)"), std::string::npos) << text;
    EXPECT_NE(text.find("Stack trace"), std::string::npos) << text;
    EXPECT_FALSE(bindings.isInitialised());

    // An entry first used by a call fails that call at once, and nothing it took is kept.
    CoreBindings lazy;
    // This must not throw, which shows that the dispatch entry is not looked up during
    // initialisation.
    awaitTask(lazy.initialize(core.opener({core_symbols::dispatch})));
    const QuastelApi api(kApiPointer, 0, nullptr);
    const int portsBefore = openPortCount();
    EXPECT_THROW((void)lazy.listMeetings(api), CoreLookupError);
    // Two empty lists would also be equal, so the size check below is needed to prove that one
    // reference was taken for the core and then given back.
    EXPECT_EQ(core.increments, core.decrements);
    EXPECT_EQ(core.increments.size(), 1u);
    EXPECT_EQ(core.outstandingBuffers, 0);
    EXPECT_EQ(openPortCount(), portsBefore);
}

// The init call goes through a second CoreBindings over the fixture's core, so lastCall still
// finds it. The inner block ends the life of the handle, its copy and those bindings before the
// release is counted.
TEST_F(BridgeTest, InitSendsTheGatewayFirstAndItsHandleIsReleasedOnce)
{
    FakeCore::Call initCall{};
    {
        CoreBindings other;
        awaitTask(other.initialize(core.opener()));
        auto pending = watch(other.init(QStringLiteral("https://a"), QStringLiteral("/b")));
        initCall = lastCall();
        // After the success byte come the pointer as u64 and the external size as i32, here 0x42
        // and 7.
        core.reply(initCall, WireBytes().u8(0).u64(0x42).i32(7));
        ASSERT_TRUE(runUntil([&] { return pending->done; }));
        QuastelApi handle = *pending->value;
        // The outcome holds the handle as well. Dropping it leaves only the local handle and its
        // copy to keep the reference alive.
        pending.reset();
        EXPECT_EQ(handle.pointer(), 0x42u);
        EXPECT_EQ(handle.externalSize(), 7);
        QuastelApi copy = handle;
        EXPECT_TRUE(core.decrements.empty());
    }
    EXPECT_EQ(initCall.functionId, 47);
    EXPECT_EQ(initCall.args, (Bytes(WireBytes().text("https://a").text("/b"))));
    // Two handle objects were destroyed, yet 0x42 appears once: copies share one reference, and
    // the last of them releases it.
    EXPECT_EQ(core.decrements, std::vector<std::uint64_t>{0x42});
}

// No reply is ever sent here. The bytes are recorded during the call itself, so neither a listener
// nor the event loop is needed.
TEST_F(BridgeTest, EachCallWritesItsArgumentsInWireOrder)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        std::int32_t id;
        Bytes args;
    };
    // Props are a count followed by key and value texts in the order given, so target comes before
    // format although it sorts after it. An empty list still writes the count 0, and the constant
    // 1 closes the arguments as an i32.
    const std::vector<Case> cases = {
        {"listMeetings: the handle alone is 8 bytes", [&] { (void)bindings.listMeetings(api); }, 53,
         pointerBytes()},
        {"telemetryFlush(true) is 9 bytes ending in 1", [&] { (void)bindings.telemetryFlush(api, true); }, 91,
         WireBytes().u64(kApiPointer).u8(1)},
        {"telemetryTrack: name, props in order, the constant",
         [&] {
             (void)bindings.telemetryTrack(api, QStringLiteral("exported"),
                                           {{QStringLiteral("target"), QStringLiteral("notes")},
                                            {QStringLiteral("format"), QStringLiteral("md")}},
                                           1);
         },
         92,
         WireBytes()
             .u64(kApiPointer)
             .text("exported")
             .i32(2)
             .text("target")
             .text("notes")
             .text("format")
             .text("md")
             .i32(1)},
        {"telemetryTrack without props",
         [&] { (void)bindings.telemetryTrack(api, QStringLiteral("app_started"), {}, 1); }, 92,
         WireBytes().u64(kApiPointer).text("app_started").i32(0).i32(1)},
        {"telemetryInit", [&] { (void)bindings.telemetryInit(api, QStringLiteral("1.6.3")); }, 94,
         WireBytes().u64(kApiPointer).text("1.6.3")},
        {"hardExit takes no handle", [&] { (void)bindings.hardExit(QStringLiteral("tray_exit_app")); }, 100,
         WireBytes().text("tray_exit_app")},
    };
    for (const auto& c : cases) {
        const std::size_t before = core.calls.size();
        c.call();
        ASSERT_EQ(core.calls.size(), before + 1) << c.name;
        EXPECT_EQ(lastCall().functionId, c.id) << c.name;
        EXPECT_EQ(lastCall().args, c.args) << c.name;
    }
    // Every call that passed the handle gave the core a reference of its own first.
    EXPECT_EQ(core.increments, std::vector<std::uint64_t>(5, kApiPointer));
    // Five of the six cases pass the handle, which gives five increments. The references handed to
    // the core are not taken back by the bindings, and the fixture's own handle is still alive, so
    // no decrement is due.
    EXPECT_TRUE(core.decrements.empty());
}

// The first reply byte picks the outcome: 0 a value, 1 an ApiError, 2 an end that only a stream
// may receive, 3 a panic. Other numbers, an empty reply and a value that cannot be decoded must
// also complete the task with an error and not leave it waiting.
TEST_F(BridgeTest, ReplyActionDecidesTheOutcome)
{
    struct Case {
        const char* name;
        Bytes reply;
        std::function<void(const TaskOutcome<QList<MeetingSummary>>&)> check;
    };
    // The two malformed results differ in where decoding stops. C0 80 is an overlong form that
    // UTF-8 forbids, inside a text whose length is correct; the count of 3 promises meetings for
    // which no bytes follow.
    const std::vector<Case> cases = {
        {"success with an empty list", WireBytes().u8(0).i32(0),
         [](const auto& o) {
             ASSERT_FALSE(o.error) << errorText(o.error);
             EXPECT_TRUE(o.value->isEmpty());
         }},
        {"error with an ApiError", WireBytes().u8(1).text("NETWORK_ERROR").text("offline"),
         [](const auto& o) {
             try {
                 std::rethrow_exception(o.error);
             } catch (const ApiError& e) {
                 EXPECT_EQ(e.code(), QStringLiteral("NETWORK_ERROR"));
                 EXPECT_EQ(e.message(), QStringLiteral("offline"));
             } catch (...) {
                 ADD_FAILURE() << errorText(o.error);
             }
         }},
        {"end of stream to a plain call", WireBytes().u8(2),
         [](const auto& o) {
             try {
                 std::rethrow_exception(o.error);
             } catch (const CoreReplyError& e) {
                 EXPECT_NE(std::string(e.what()).find("unexpected reply action 2"), std::string::npos)
                     << e.what();
             } catch (...) {
                 ADD_FAILURE() << errorText(o.error);
             }
         }},
        {"panic with its text", WireBytes().u8(3).text("index out of bounds"),
         [](const auto& o) {
             try {
                 std::rethrow_exception(o.error);
             } catch (const CorePanicError& e) {
                 EXPECT_EQ(e.message(), QStringLiteral("index out of bounds"));
             } catch (...) {
                 ADD_FAILURE() << errorText(o.error);
             }
         }},
        {"unknown action", WireBytes().u8(9),
         [](const auto& o) {
             EXPECT_NE(errorText(o.error).find("unexpected reply action 9"), std::string::npos);
         }},
        {"empty reply", Bytes{},
         [](const auto& o) { EXPECT_NE(errorText(o.error).find("too short"), std::string::npos); }},
        {"result with malformed UTF-8", WireBytes().u8(0).i32(1).text("\xC0\x80"),
         [](const auto& o) {
             EXPECT_NE(errorText(o.error).find("UTF-8"), std::string::npos) << errorText(o.error);
         }},
        {"result shorter than its content", WireBytes().u8(0).i32(3),
         [](const auto& o) {
             EXPECT_NE(errorText(o.error).find("too short"), std::string::npos) << errorText(o.error);
         }},
    };
    for (const auto& c : cases) {
        // A reply port takes a single reply, so each case issues a call of its own.
        auto outcome = watch(bindings.listMeetings(api));
        ASSERT_TRUE(core.reply(lastCall(), c.reply)) << c.name;
        ASSERT_TRUE(runUntil([&] { return outcome->done; })) << c.name;
        // The checks do not print the case name themselves; the trace adds it to failures raised
        // inside them.
        SCOPED_TRACE(c.name);
        c.check(*outcome);
    }
}

// hardExit has no error decoder, so even an error reply ends as a CoreReplyError that quotes the
// raw bytes.
TEST_F(BridgeTest, HardExitErrorReplyCannotBeDecodedAndFailsItsFuture)
{
    auto outcome = watch(bindings.hardExit(QStringLiteral("tray_exit_app")));
    core.reply(lastCall(), WireBytes().u8(1).text("X"));
    ASSERT_TRUE(runUntil([&] { return outcome->done; }));
    try {
        std::rethrow_exception(outcome->error);
    } catch (const CoreReplyError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("hardExit: an error message arrived but there is no way to decode it"),
                  std::string::npos)
            << text;
        // The quoted bytes start after the action byte: 1, 0, 0, 0 is the length of the text, low
        // byte first, and 88 is the letter X.
        EXPECT_NE(text.find("[1, 0, 0, 0, 88]"), std::string::npos) << text;
    } catch (...) {
        ADD_FAILURE() << errorText(outcome->error);
    }
}

// Each call has its own reply port, and that port, not the order of arrival, ties a reply to its
// task. The replies are therefore sent last call first.
TEST_F(BridgeTest, RepliesMayArriveInAnyOrderAndOnlyOnceEach)
{
    auto first = watch(bindings.listMeetings(api));
    auto second = watch(bindings.listMeetings(api));
    auto flush = watch(bindings.telemetryFlush(api, false));
    ASSERT_EQ(core.calls.size(), 3u);
    // A copy of the recorded calls, so that replies can be addressed by position.
    const auto calls = core.calls;
    EXPECT_NE(calls[0].replyPort, calls[1].replyPort);

    MeetingSummary meeting;
    meeting.id = QStringLiteral("m-2");
    // Only the second call gets a meeting. If replies were matched by arrival, the first task
    // would hold m-2.
    const Bytes one = WireBytes().u8(0).i32(1).raw(wireOf(meeting));
    core.reply(calls[2], WireBytes().u8(0));
    core.reply(calls[1], one);
    core.reply(calls[0], WireBytes().u8(0).i32(0));
    // The event loop has not run since the first reply, so the port must refuse a second message
    // as soon as one is accepted, not once it has been decoded.
    EXPECT_FALSE(core.reply(calls[0], WireBytes().u8(0).i32(0))) << "a second reply to one call was taken";
    ASSERT_TRUE(runUntil([&] { return first->done && second->done && flush->done; }));
    ASSERT_FALSE(first->error || second->error || flush->error);
    EXPECT_TRUE(first->value->isEmpty());
    ASSERT_EQ(second->value->size(), 1);
    EXPECT_EQ(second->value->front().id, QStringLiteral("m-2"));
}

// Moving from the handle leaves api released. The call must notice this before it opens a port,
// takes a reference or fills a buffer, and the checks after the catch cover each of these.
TEST_F(BridgeTest, ReleasedHandleFailsAtTheCallBeforeAnythingIsSent)
{
    QuastelApi moved = std::move(api);
    const int portsBefore = openPortCount();
    try {
        (void)bindings.listMeetings(api);
        // Reached only when the call did not throw; FAIL returns from the test at once.
        FAIL() << "a released handle was sent";
    } catch (const ReleasedHandleError& e) {
        EXPECT_NE(std::string(e.what()).find("QuastelApi"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(core.calls.empty());
    EXPECT_TRUE(core.increments.empty());
    EXPECT_EQ(core.outstandingBuffers, 0);
    EXPECT_EQ(openPortCount(), portsBefore);
}

// A stream uses two ports: the reply port takes the single set-up reply, and the sink, whose
// number is sent as text among the arguments, takes the items.
TEST_F(BridgeTest, StreamDeliversItemsAndErrorItemsUntilItEnds)
{
    Stream<MeetingStateEvent> stream = bindings.meetingStateStream(api);
    ASSERT_EQ(core.calls.size(), 1u);
    const FakeCore::Call setup = lastCall();
    EXPECT_EQ(setup.functionId, 72);
    // Eight bytes of handle, four of text length and one per digit of the port number, with
    // nothing after the sink.
    ASSERT_EQ(setup.args.size(), 8u + 4u + std::to_string(FakeCore::sinkPort(setup, 8)).size());
    const std::int64_t sink = FakeCore::sinkPort(setup, 8);
    EXPECT_NE(sink, setup.replyPort);

    std::vector<MeetingStateEvent> items;
    std::vector<std::string> errors;
    int ended = 0;
    auto subscription =
        stream.listen([&](const MeetingStateEvent& e) { items.push_back(e); },
                      [&](std::exception_ptr e) { errors.push_back(errorText(e)); }, [&] { ++ended; });
    core.reply(setup, WireBytes().u8(0));

    // Read as success, id present, m1, status 5 for paused, a flag byte, no message, persistFailed
    // false. The third post has no id but carries the message done and persistFailed true.
    EXPECT_TRUE(core.post(sink, WireBytes().u8(0).u8(1).text("m1").i32(5).u8(1).u8(0).u8(0)));
    EXPECT_TRUE(core.post(sink, WireBytes().u8(1).text("recogniser lost")));
    EXPECT_TRUE(core.post(sink, WireBytes().u8(0).u8(0).i32(2).u8(0).u8(1).text("done").u8(1)));
    // Neither a panic nor an item that fails to decode ends a stream; both reach the error
    // listener, and later posts are still accepted.
    EXPECT_TRUE(core.post(sink, WireBytes().u8(3).text("worker died")));
    EXPECT_TRUE(core.post(sink, WireBytes().u8(0).u8(0).i32(9).u8(0).u8(0).u8(0))); // status out of range
    // Posts are delivered by the event loop, so nothing is read until the two items and three
    // errors have arrived.
    ASSERT_TRUE(runUntil([&] { return items.size() == 2 && errors.size() == 3; }));
    EXPECT_EQ(items[0].meetingId, std::optional<QString>(QStringLiteral("m1")));
    EXPECT_EQ(items[0].status, MeetingStateStatus::paused);
    EXPECT_EQ(items[1].message, std::optional<QString>(QStringLiteral("done")));
    EXPECT_TRUE(items[1].persistFailed);
    // An error item arrives as its bare text, while the panic below it carries the name of its
    // error type.
    EXPECT_EQ(errors[0], "recogniser lost");
    EXPECT_EQ(errors[1], "CorePanicError: worker died");
    EXPECT_NE(errors[2].find("MeetingStateStatus"), std::string::npos) << errors[2];
    EXPECT_EQ(ended, 0);

    // Action 2 ends a stream normally, though the same byte is an error when it answers a plain
    // call.
    EXPECT_TRUE(core.post(sink, WireBytes().u8(2)));
    ASSERT_TRUE(runUntil([&] { return ended == 1; }));
    EXPECT_TRUE(stream.isClosed());
    EXPECT_FALSE(core.post(sink, WireBytes().u8(0).u8(0).i32(0).u8(0).u8(0).u8(0)))
        << "the sink took more after its end";
}

TEST_F(BridgeTest, CancellingTheLastListenerClosesTheSinkPort)
{
    // Taken before the stream opens its reply port and sink, so the final comparison covers both.
    const int portsBefore = openPortCount();
    Stream<MeetingStateEvent> stream = bindings.meetingStateStream(api);
    const std::int64_t sink = FakeCore::sinkPort(lastCall(), 8);
    auto subscription = stream.listen([](const MeetingStateEvent&) {});
    EXPECT_TRUE(core.post(sink, WireBytes().u8(0).u8(0).i32(0).u8(0).u8(0).u8(0)));
    subscription.cancel();
    // The loop has not run since the cancel, so the sink closes within cancel itself and not in a
    // later event.
    EXPECT_FALSE(core.post(sink, WireBytes().u8(0).u8(0).i32(0).u8(0).u8(0).u8(0)));
    EXPECT_TRUE(stream.isClosed());
    // Cancelling closes only the sink. The set-up reply port stays open until its reply arrives
    // and is processed, so the port count is compared after that.
    core.reply(lastCall(), WireBytes().u8(0));
    drainEvents();
    EXPECT_EQ(openPortCount(), portsBefore);
}

// A failed set-up is reported twice, to the uncaught error hook with the call's name as origin and
// to the stream's error listener.
TEST_F(BridgeTest, FailedStreamSetUpIsReportedAsUncaughtAndToTheStreamsListeners)
{
    std::vector<QString> origins;
    std::vector<QString> messages;
    // The hook is global and refers to vectors of this test, so the earlier one is kept and put
    // back once the reports are in.
    auto previous =
        norvale::platform::setUncaughtErrorHook([&](const QString& origin, std::exception_ptr error) {
            origins.push_back(origin);
            messages.push_back(norvale::platform::describeException(error));
        });
    Stream<MeetingStateEvent> stream = bindings.meetingStateStream(api);
    std::vector<QString> heard;
    auto subscription = stream.listen(
        [](const MeetingStateEvent&) {},
        [&](std::exception_ptr error) { heard.push_back(norvale::platform::describeException(error)); });
    core.reply(lastCall(), WireBytes().u8(1).text("UNAUTHORIZED").text("no session"));
    // Waits on the hook alone; the check that follows then requires that the listener was told by
    // the same moment.
    ASSERT_TRUE(runUntil([&] { return !origins.empty(); }));
    ASSERT_EQ(heard.size(), 1u) << "a listener learns of the failed set-up at once";
    EXPECT_TRUE(heard.front().contains(QStringLiteral("UNAUTHORIZED"))) << heard.front().toStdString();
    norvale::platform::setUncaughtErrorHook(previous);
    EXPECT_EQ(origins.front(), QStringLiteral("core.meetingStateStream"));
    EXPECT_TRUE(messages.front().contains(QStringLiteral("UNAUTHORIZED"))) << messages.front().toStdString();
    EXPECT_FALSE(stream.isClosed()) << "the stream itself is not ended by a failed set-up reply";
}

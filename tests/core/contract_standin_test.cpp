// The port, the services and the shared streams against the stand-in core through the real library.
// Every port operation is issued once: the core must get a call it can read (never "malformed
// arguments") under the same id and name as ours, and its answer must be one the bindings can read.
#include "bridge_test_support.h"
#include "core/api/core_api_port.h"
#include "core/errors/error_messages.h"
#include "core/services/live_stream_service.h"
#include "core/services/meeting_service.h"
#include "platform/async/uncaught.h"
#include "support/fake_api_port.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace norvale::core;
using namespace norvale::test;
using norvale::platform::ScopedProviders;

namespace {

// Issues port operations with default arguments (empty texts and lists, zero, false, none) and
// keeps their outcomes.
class Sweep {
public:
    // Only a reference to the port is kept, so the port must outlive the sweep and every closure
    // the sweep creates.
    explicit Sweep(ApiPort& port) : m_port(port) {}

    // The operation's parameter types are deduced from the member pointer, and each argument is a
    // value-initialised object of the decayed type, so a `const QString&` parameter receives an
    // empty QString. A throw while the call is being made goes to m_thrown, while a failure of the
    // started task stays in its outcome and shows up later through failures().
    template <typename R, typename... P> Sweep& call(QCoro::Task<R> (ApiPort::*operation)(P...))
    {
        try {
            auto outcome = watch((m_port.*operation)(std::decay_t<P>{}...));
            // Both closures copy `outcome`, which keeps it alive after this call returns and hides
            // R, so tasks with different result types can share one vector.
            m_pending.push_back(
                Pending{[outcome] { return outcome->done; }, [outcome] { return outcome->error; }});
        } catch (...) {
            m_thrown.push_back(errorText(std::current_exception()));
        }
        return *this;
    }
    // Chosen for operations that return a stream. The stream is dropped unheard, so only a throw
    // during the call itself is recorded here, and nothing is added for allDone() to wait on.
    template <typename T, typename... P> Sweep& call(norvale::platform::Stream<T> (ApiPort::*operation)(P...))
    {
        try {
            (void)(m_port.*operation)(std::decay_t<P>{}...);
        } catch (...) {
            m_thrown.push_back(errorText(std::current_exception()));
        }
        return *this;
    }

    // True as well when no task was started, since all_of over an empty vector holds. Streams are
    // not covered.
    bool allDone() const
    {
        return std::all_of(m_pending.begin(), m_pending.end(), [](const Pending& p) { return p.done(); });
    }
    // Meaningful only after allDone() is true, because a task that is still running has no final
    // outcome to report. Null errors are skipped, so the result holds failed operations only, in
    // the order they were issued.
    std::vector<std::exception_ptr> failures() const
    {
        std::vector<std::exception_ptr> errors;
        for (const Pending& p : m_pending) {
            if (p.error()) {
                errors.push_back(p.error());
            }
        }
        return errors;
    }
    const std::vector<std::string>& thrown() const { return m_thrown; }

private:
    // A started task with its result type erased. The two functions read the shared outcome each
    // time they are called, so they see changes made after the entry was stored.
    struct Pending {
        std::function<bool()> done;
        std::function<std::exception_ptr()> error;
    };
    ApiPort& m_port;
    std::vector<Pending> m_pending;
    // Texts of exceptions thrown by the calls themselves, kept apart from task failures because
    // the sweep test accepts none of these, while it accepts some failures of tasks.
    std::vector<std::string> m_thrown;
};

// Every operation of the port, once.
void callEveryOperation(Sweep& sweep)
{
    // The order here is free, but it has to be the same for each port, because the sweep test
    // matches the recorder's calls and the core's log by position. An operation added to this list
    // also changes the expected count of 79 in that test.
    sweep.call(&ApiPort::login).call(&ApiPort::sendSms).call(&ApiPort::checkUpdate).call(&ApiPort::clearAuth);
    sweep.call(&ApiPort::loadPersistedAuth).call(&ApiPort::authStateStream);
    sweep.call(&ApiPort::cloudFeaturesEnabled).call(&ApiPort::configGet).call(&ApiPort::configSet);
    sweep.call(&ApiPort::getWorkBackground).call(&ApiPort::setWorkBackground).call(&ApiPort::statsEnabled);
    sweep.call(&ApiPort::proxyConfigGet).call(&ApiPort::proxySave).call(&ApiPort::proxyProbe);
    sweep.call(&ApiPort::sensitiveConsentVersion).call(&ApiPort::grantSensitiveConsent);
    sweep.call(&ApiPort::generateMeetingId).call(&ApiPort::meetingStart).call(&ApiPort::meetingSaveDraft);
    sweep.call(&ApiPort::pause).call(&ApiPort::resume).call(&ApiPort::endFast).call(&ApiPort::markAborted);
    sweep.call(&ApiPort::reconnectNow).call(&ApiPort::setMicMuted).call(&ApiPort::isDriverAlive);
    sweep.call(&ApiPort::cleanupOtherOrphans).call(&ApiPort::deleteMeeting).call(&ApiPort::listMeetings);
    sweep.call(&ApiPort::importAudioUpload).call(&ApiPort::meetingStateStream);
    sweep.call(&ApiPort::transcriptStream).call(&ApiPort::getFinalSegments).call(&ApiPort::getKeySegments);
    sweep.call(&ApiPort::setSegmentKeyed).call(&ApiPort::getSpeakers).call(&ApiPort::labelSpeaker);
    sweep.call(&ApiPort::materialInfo).call(&ApiPort::insertPreMeetingMaterials);
    sweep.call(&ApiPort::deletePreMeetingMaterials)
        .call(&ApiPort::listMaterials)
        .call(&ApiPort::deleteMaterial);
    sweep.call(&ApiPort::hotwordExtract).call(&ApiPort::historyHotwords).call(&ApiPort::createPhrases);
    sweep.call(&ApiPort::markPhrasesDone);
    sweep.call(&ApiPort::hasNote).call(&ApiPort::isNoteGenerating).call(&ApiPort::exportNote);
    sweep.call(&ApiPort::exportTranscript).call(&ApiPort::saveNote).call(&ApiPort::regenerateNote);
    sweep.call(&ApiPort::shareNote).call(&ApiPort::renameMeeting);
    sweep.call(&ApiPort::getNetworkGaps).call(&ApiPort::replaceAll).call(&ApiPort::updateSegment);
    sweep.call(&ApiPort::undoTranscriptEdit).call(&ApiPort::addHotword);
    sweep.call(&ApiPort::ragAsk).call(&ApiPort::chatHistoryLoad).call(&ApiPort::listQaTopics);
    sweep.call(&ApiPort::createQaTopic).call(&ApiPort::renameQaTopic).call(&ApiPort::deleteQaTopic);
    sweep.call(&ApiPort::listOpenActionItems);
    sweep.call(&ApiPort::exportBackup).call(&ApiPort::previewBackup).call(&ApiPort::restoreBackup);
    sweep.call(&ApiPort::listRecordings).call(&ApiPort::exportRecording).call(&ApiPort::deleteRecording);
    sweep.call(&ApiPort::deleteRecordingsBefore);
    sweep.call(&ApiPort::setCloudFeaturesEnabled).call(&ApiPort::setStatsEnabled).call(&ApiPort::resetAnonId);
    sweep.call(&ApiPort::deleteAccount).call(&ApiPort::uploadFeedback);
}

// Why `error` shows the core and the app disagreeing on the wire, or nothing when it does not.
std::string contractBreach(const std::exception_ptr& error)
{
    // Rethrowing is how the concrete type behind an exception_ptr is reached. The pointer must not
    // be null, which holds for errors from failures() because it filters nulls out. An ApiError
    // whose message does not start with "malformed arguments" yields an empty string: the core
    // read the call and refused it for another reason.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        // The core's own verdict on arguments it could not read.
        return e.message().startsWith(QLatin1String("malformed arguments"))
                   ? "the core could not read: " + errorText(error)
                   : std::string();
    } catch (const CoreReplyError& e) {
        // An error reply to a function without error record (the stand-in's answer to a function it
        // does not serve yet) cannot be decoded; anything else here is a breach.
        return std::string(e.what()).find("no way to decode it") != std::string::npos ? std::string()
                                                                                      : errorText(error);
    } catch (...) {
        // A type that is neither of the two above counts as a breach, and its text becomes the
        // reason shown by the failing check.
        return errorText(error);
    }
}

// The id and name of each line of the stand-in's call log ("<id> <name> <summary>").
std::vector<std::pair<int, QString>> loggedCalls()
{
    std::vector<std::pair<int, QString>> calls;
    const QStringList lines = QString::fromStdString(standInCommand("log")).split(QLatin1Char('\n'));
    // The first line of the reply is skipped because it is the command's status and not a call.
    // The size check then drops blank lines, such as one after a final newline, which split into a
    // single empty word and have no words[1].
    for (const QString& line : lines.mid(1)) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() >= 2) {
            calls.emplace_back(words[0].toInt(), words[1]);
        }
    }
    return calls;
}

} // namespace

// Runs the same sweep twice, first against a recorder and then against the real port, and compares
// the two sequences index by index. Answers may be errors, as long as contractBreach() finds no
// disagreement in them.
TEST(ContractStandIn, EveryPortOperationReachesTheCoreAsOursAndGetsAReadableAnswer)
{
    // What the port sends, by id and name, in order.
    FakeApiPort recorder;
    Sweep recorded(recorder);
    callEveryOperation(recorded);
    // Pins the length of the sweep, so an operation dropped from the list is noticed instead of
    // shortening both sequences alike.
    ASSERT_EQ(recorder.calls().size(), 79u);

    StandInCore core;
    CoreApiPort port(core.open());
    // Clears the log after the core is opened and before the sweep, since entries from before
    // would shift each later comparison by their number.
    standInCommand("clear-log");
    std::vector<std::string> setupFailures;
    // Collects errors that reach no task, such as those of streams nobody listens to. The hook
    // writes to setupFailures by reference, and the earlier hook is kept so it can be put back.
    auto previous =
        norvale::platform::setUncaughtErrorHook([&](const QString& origin, std::exception_ptr error) {
            // Errors that are not breaches give an empty text and are ignored, so an ordinary
            // refusal by the core does not fail the test.
            if (const std::string breach = contractBreach(error); !breach.empty()) {
                setupFailures.push_back(origin.toStdString() + ": " + breach);
            }
        });
    Sweep sweep(port);
    callEveryOperation(sweep);
    // The streamed front() is evaluated only when the check fails, so it is not called on an empty
    // vector.
    EXPECT_TRUE(sweep.thrown().empty()) << sweep.thrown().front();
    ASSERT_TRUE(runUntil([&] { return sweep.allDone(); }, 20000));
    // allDone() says nothing about the streams, so the core is synchronised and the event queue
    // drained while the hook is still installed. Errors that arrive late are then still collected.
    standInCommand("sync");
    drainEvents();
    norvale::platform::setUncaughtErrorHook(previous);

    // Comparing with an empty string, instead of testing a flag, makes the failure output show the
    // reason of the breach.
    for (const std::exception_ptr& error : sweep.failures()) {
        EXPECT_EQ(contractBreach(error), std::string());
    }
    EXPECT_TRUE(setupFailures.empty()) << setupFailures.front();

    const auto logged = loggedCalls();
    // Has to stop the test on a mismatch, because the loop below uses one index for both
    // sequences.
    ASSERT_EQ(logged.size(), recorder.calls().size());
    for (std::size_t i = 0; i < logged.size(); ++i) {
        const auto& ours = recorder.calls()[i];
        EXPECT_EQ(logged[i].first, static_cast<int>(ours.id)) << ours.name.toStdString();
        if (logged[i].second != QLatin1String("unknown")) {
            EXPECT_EQ(logged[i].second, ours.name)
                << "the core serves id " << logged[i].first << " as another function";
        }
    }

    // Meeting review, question answering and action items are served by the stand-in itself.
    const std::set<int> reviewAndAnswers = {43, 52, 69, 95, 70, 79, 87, 65, 36, 96,
                                            98, 97, 45, 77, 9,  13, 10, 12, 11, 54};
    // The comparison above lets "unknown" pass. For the ids in this set it does not pass, so a
    // function that stops being served is reported here.
    for (const auto& [id, name] : logged) {
        if (reviewAndAnswers.count(id) != 0) {
            EXPECT_NE(name, QLatin1String("unknown")) << "function " << id << " is not served";
        }
    }

    // Recordings, backup, the account and feedback are the stand-in's own.
    const std::set<int> dataCare = {3, 4, 5, 22, 26, 27, 28, 56, 82, 85, 90, 93};
    // The same stricter check for the second group of ids. An id in the set that is absent from
    // the log is not noticed by this loop.
    for (const auto& [id, name] : logged) {
        if (dataCare.count(id) != 0) {
            EXPECT_NE(name, QLatin1String("unknown")) << "id " << id << " is not served";
        }
    }
}

// Drives one core handle by two routes, the port directly and the meeting service from the
// providers, so that minutes made through the first can be read through the second.
TEST(ContractStandIn, ReviewAndAnswersThroughThePortAndTheMeetingService)
{
    StandInCore core;
    const QuastelApi api = core.open();
    ScopedProviders providers;
    // The handle is put into the providers before a service is read from them, and it is the same
    // one the port uses, so both work on the same core data.
    providers->notifier(apiHolderProvider).set(api);
    CoreApiPort port(api);
    qputenv("QS_CORE_NOTE_DELAY_MS", "0");
    // Seeding one long meeting is what makes the id "long-1" used below exist.
    ASSERT_EQ(standInCommand("seed-long meetings=1 segments=40"), "ok 1");
    ASSERT_EQ(standInCommand("time-scale factor=100"), "ok 100");
    const QString id = QStringLiteral("long-1");

    // Minutes made at once (no delay), their items read through the guarded service.
    awaitTask(port.regenerateNote(id, SummaryStyle::actionItems));
    // The variable belongs to the whole process, so it is removed as soon as the minutes are made.
    qunsetenv("QS_CORE_NOTE_DELAY_MS");
    EXPECT_TRUE(awaitTask(port.hasNote(id)));
    EXPECT_TRUE(
        awaitTask(port.exportNote(id, QStringLiteral("markdown"))).contains(QStringLiteral("## 待办")));
    // The service returns a Result where the port would throw. isOk() is asserted before value(),
    // which throws on a failure, and the list must not be empty before front() is used.
    const auto items = awaitTask(providers->read(meetingServiceProvider)->listOpenActionItems());
    ASSERT_TRUE(items.isOk());
    ASSERT_FALSE(items.value().isEmpty());
    EXPECT_EQ(items.value().front().meetingId, id);
    EXPECT_FALSE(items.value().front().owner.isEmpty());

    // An answer through the port's stream: text frames up to "[DONE]", then the end.
    QStringList frames;
    bool ended = false;
    // The subscription stays in a local while the loop below runs, and its callbacks write to
    // `frames` and `ended` by reference. The empty second argument is the error callback, so this
    // test watches only for frames and the end.
    const auto subscription =
        port.ragAsk(id, QStringLiteral("导出格式谁来跟进"), QStringLiteral("current"), false)
            .listen([&](const QString& frame) { frames << frame; }, {}, [&] { ended = true; });
    ASSERT_TRUE(runUntil([&] { return ended; }, 10000));
    // Five means the thinking frame, the hits frame, the closing "[DONE]" and at least two frames
    // between them. It also makes frames[1] valid below.
    ASSERT_GE(frames.size(), 5);
    EXPECT_EQ(frames.front(), QStringLiteral("[THINKING]"));
    EXPECT_TRUE(frames[1].startsWith(QStringLiteral("[HITS: [{")));
    EXPECT_EQ(frames.back(), QStringLiteral("[DONE]"));
    const auto turns = awaitTask(port.chatHistoryLoad(id, 200));
    // One question leaves two turns in the history, and the citations are on the last one.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_FALSE(turns.back().citations.isEmpty());
}

// Follows served functions through the service, the shared stream, the port and the raw bindings,
// all on one handle. The steps share the core's state, so their order matters: the meetings are
// seeded before they are listed, and each failure is set up just before the call that meets it.
TEST(ContractStandIn, ServedFunctionsThroughThePortTheServicesAndTheSharedStream)
{
    StandInCore core;
    const QuastelApi api = core.open();
    ScopedProviders providers;
    providers->notifier(apiHolderProvider).set(api);
    const auto meetings = providers->read(meetingServiceProvider);

    standInCommand("seed count=2");
    const auto listed = awaitTask(meetings->listMeetings());
    ASSERT_TRUE(listed.isOk());
    ASSERT_EQ(listed.value().size(), 2);
    // The list begins with the higher-numbered of the two seeded meetings.
    EXPECT_EQ(listed.value().front().id, QStringLiteral("seed-2"));

    // 53 is the id under which listMeetings() reaches the core, so the next listing is the call
    // that fails.
    standInCommand("fail id=53 code=NETWORK_ERROR message=offline");
    const auto offline = awaitTask(meetings->listMeetings());
    ASSERT_TRUE(offline.isErr());
    EXPECT_EQ(offline.error(), QsException(QsErrorCode::networkError, QStringLiteral("offline")));
    standInCommand("fail id=53 code=SOMETHING_NEW message=later");
    const auto unknown = awaitTask(meetings->listMeetings());
    ASSERT_TRUE(unknown.isErr());
    // A code the app does not know is still kept word for word in raw(), so it is not lost in the
    // mapping.
    EXPECT_EQ(unknown.error().raw(), std::optional<QString>(QStringLiteral("SOMETHING_NEW")));
    standInCommand("panic id=53 message=\"worker died\"");
    const auto panicked = awaitTask(meetings->listMeetings());
    ASSERT_TRUE(panicked.isErr());
    // A panic also arrives as an Err and does not escape from the service as an exception. Its
    // message keeps the type name in front.
    EXPECT_EQ(panicked.error().message(), QStringLiteral("CorePanicError: worker died"));

    // One shared meeting-state stream, kept while pages come and go.
    const auto states = providers->read(meetingStateStreamProvider);
    std::vector<MeetingStateEvent> seen;
    {
        // The inner block stands for a page: its subscription ends with the block. The sync comes
        // between listening and emitting, so the event is not sent before the subscription has
        // settled.
        auto page = states.listen([&](const MeetingStateEvent& e) { seen.push_back(e); });
        standInCommand("sync");
        EXPECT_EQ(standInCommand("emit stream=72 meeting=m-1 status=5 asr=0"), "ok 1");
        ASSERT_TRUE(runUntil([&] { return seen.size() == 1; }));
    }
    // With the page gone, "ok 1" shows that the core still has one open stream to send to.
    EXPECT_EQ(standInCommand("emit stream=72 meeting=m-1 status=0"), "ok 1")
        << "the stream closed with the page";
    // lastItem() already holds the paused event from before, so the wait is for the recording
    // status and not merely for an item to exist.
    ASSERT_TRUE(runUntil(
        [&] { return states.lastItem() && states.lastItem()->status == MeetingStateStatus::recording; }));
    // `seen` was filled by the page's listener, so its front is the first event: status=5 arrived
    // as paused and asr=0 as not connected.
    EXPECT_EQ(seen.front().status, MeetingStateStatus::paused);
    EXPECT_FALSE(seen.front().asrConnected);

    // Data care through the port: a switch reads back what was stored, nothing is recorded yet, and
    // an export without a session ends with the core's reason on its stream.
    CoreApiPort port(api);
    awaitTask(port.setStatsEnabled(false));
    EXPECT_FALSE(awaitTask(port.statsEnabled()));
    EXPECT_TRUE(awaitTask(port.listRecordings()).isEmpty());
    // With no recordings there is nothing to delete, so the count is zero and the call still
    // succeeds.
    EXPECT_EQ(awaitTask(port.deleteRecordingsBefore(30)), 0u);
    std::vector<std::string> exportErrors;
    bool exportEnded = false;
    const auto exported =
        port.exportBackup(QStringLiteral("long enough"), QStringLiteral("/nowhere/b.qsb"), QString());
    // The end is expected after the error as well, so the wait is on `exportEnded`. Waiting for
    // the error alone could miss a second one, and exactly one is allowed.
    auto exporting =
        exported.listen([](const BackupProgress&) {},
                        [&](std::exception_ptr error) { exportErrors.push_back(errorText(error)); },
                        [&] { exportEnded = true; });
    ASSERT_TRUE(runUntil([&] { return exportEnded; }));
    ASSERT_EQ(exportErrors.size(), 1u);
    EXPECT_NE(exportErrors[0].find("登录"), std::string::npos) << exportErrors[0];

    // The functions outside the port go through the bindings with the stored handle.
    setCoreApiHandle(api);
    // Reads the handle back from the shared slot instead of using `api`, so storing it is tested
    // too. The dereference relies on the handle having been set just before.
    const QuastelApi slot = *coreApiHandle();
    // The version is given only here, yet it appears in the tracked event checked below, so init
    // has to come before track. The empty property list leaves nothing after "props=".
    awaitTask(core.bindings().telemetryInit(slot, QStringLiteral("1.6.3")));
    awaitTask(core.bindings().telemetryTrack(slot, QStringLiteral("app_started"), {}, 1));
    awaitTask(core.bindings().telemetryFlush(slot, false));
    EXPECT_EQ(standInCommand("usage-events"), "ok\napp_started version=1.6.3 props=");
    standInCommand("raw id=100 hex=00");
    awaitTask(core.bindings().hardExit(QStringLiteral("contract test")));
    // The slot outlives this test while the core is a local, so the handle is taken out before the
    // core goes away.
    setCoreApiHandle(std::nullopt);
}

// Each kind of write goes through the same cycle: it fails on a full disk with the user message,
// leaves nothing behind, and then succeeds with the identical text.
TEST(ContractStandIn, AWriteOnAFullDiskSaysSoAndTheSameTextGoesInOnceThereIsRoom)
{
    StandInCore core;
    const QuastelApi api = core.open();
    ScopedProviders providers;
    providers->notifier(apiHolderProvider).set(api);
    CoreApiPort port(api);
    ASSERT_EQ(standInCommand("seed-long meetings=1 segments=4"), "ok 1");
    const QString id = QStringLiteral("long-1");
    const QString segmentId = awaitTask(port.getFinalSegments(id)).front().segmentId;
    // Texts that take pages of their own: a full disk cannot hold them.
    const QString text = QString(4000, QChar(u'满'));

    // `write` builds a new task on each call, which lets the loop run the same write twice.
    // `stored` reads the data back through the port instead of trusting that the write finished
    // without error.
    struct Case {
        const char* what;
        std::function<QCoro::Task<void>()> write;
        std::function<bool()> stored;
    };
    // The lambdas are coroutines, and their captures live in the closure and not in the coroutine
    // frame. The vector therefore has to stay alive until each started task has finished.
    const std::vector<Case> cases = {
        {"minutes save", [&]() -> QCoro::Task<void> { co_await port.saveNote(id, text); },
         [&] {
             // hasNote() is asked first, so the export is not attempted for a meeting without
             // minutes.
             return awaitTask(port.hasNote(id)) &&
                    awaitTask(port.exportNote(id, QStringLiteral("markdown"))).contains(text);
         }},
        {"segment edit", [&]() -> QCoro::Task<void> { co_await port.updateSegment(id, segmentId, text); },
         [&] {
             const auto segments = awaitTask(port.getFinalSegments(id));
             // Both id and text must match, so the text landing in another segment would not count
             // as stored.
             return std::any_of(segments.begin(), segments.end(), [&](const SegmentRecord& s) {
                 return s.segmentId == segmentId && s.text == text;
             });
         }},
        {"rename", [&]() -> QCoro::Task<void> { co_await port.renameMeeting(id, text); },
         [&] {
             const auto meetings = awaitTask(port.listMeetings());
             return std::any_of(meetings.begin(), meetings.end(),
                                [&](const MeetingSummary& m) { return m.id == id && m.title == text; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(standInCommand("disk-full on"), "ok");
        // The failure is expected, so the task is watched and its error kept for inspection.
        auto failed = watch(c.write());
        ASSERT_TRUE(runUntil([&] { return failed->done; }));
        ASSERT_TRUE(failed->error);
        // apiErrorMessage() gives nothing for errors other than ApiError, so this checks the kind
        // of error as well as its text.
        EXPECT_EQ(apiErrorMessage(failed->error),
                  std::optional<QString>(QStringLiteral("磁盘已满，请检查磁盘空间后重试")));
        ASSERT_EQ(standInCommand("disk-full off"), "ok");
        // Checked before the retry: had the failed write left its text behind, the final check
        // could pass without the retry doing anything.
        EXPECT_FALSE(c.stored());
        // The retry of the same text once there is room.
        awaitTask(c.write());
        EXPECT_TRUE(c.stored());
    }
}

// Live meetings in the stand-in core: start, the scripted transcript, pause, resume, end, the
// duration limit, automatic pauses, the network, meetings left behind by a crash.
#include "qs_core_client.h"
#include "support/harness.h"
#include "support/scoped_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <cstdio>

using namespace norvale::test;
using norvale::core::Hotword;
using norvale::core::KeySegment;
using norvale::core::MeetingStateEvent;
using norvale::core::MeetingStateStatus;
using norvale::core::MeetingStatus;
using norvale::core::MeetingSummary;
using norvale::core::Participant;
using norvale::core::RecordingFile;
using norvale::core::SegmentRecord;
using norvale::core::SpeakerRecord;
using norvale::core::TranscriptEvent;
using norvale::core::TranscriptKind;

namespace {

// Fixture for live meetings: a signed-in user with consent and two open streams, one for meeting
// states and one for transcript items. Reading takes items off a stream, so each check starts
// where the last read stopped; reading one stream leaves the other's items waiting. Tests usually
// start a meeting, wait for a state item, then ask the core for the stored meeting.
class MeetingTest : public StandInFixture {
protected:
    // The consent is needed before any start, which is otherwise refused with
    // SENSITIVE_CONSENT_REQUIRED. Both streams are opened before a test can start a meeting, so
    // its first state item and first draft are not missed.
    void SetUp() override
    {
        StandInFixture::SetUp();
        userId = signIn().userId;
        call(CoreFunctionId::grantSensitiveConsent, QStringLiteral("1.9"));
        states = openStream(CoreFunctionId::meetingStateStream);
        transcript = openStream(CoreFunctionId::transcriptStream);
    }

    // Sets how many times faster than real time the core runs. The ASSERT leaves only this helper,
    // not the test that called it. The reply is compared by its beginning, so text after "ok" does
    // no harm.
    void scale(double factor)
    {
        ASSERT_EQ(host.control("time-scale factor=" + std::to_string(factor)).rfind("ok", 0), 0u);
    }

    // Only hands out an id: nothing is listed under it until a draft is saved or a meeting
    // started.
    QString newId() { return call<QString>(CoreFunctionId::generateMeetingId); }
    // Returns the id the core answers with, which is the one passed in, so tests can write
    // start(newId()) and keep the result.
    QString start(const QString& id, OptText title = std::nullopt)
    {
        return call<QString>(CoreFunctionId::meetingStart, id, title, OptText(), OptParticipants(), OptText(),
                             OptHotwords());
    }

    // State items until one for `id` with `status` (included).
    std::vector<MeetingStateEvent> statesUntil(const QString& id, MeetingStateStatus status)
    {
        // Items for other meetings or with another status do not stop the wait but are returned
        // too. Callers take back() for the match, or the whole list to check what came before it.
        return itemsUntil<MeetingStateEvent>(
            states, [&](const MeetingStateEvent& e) { return e.meetingId == id && e.status == status; });
    }
    // The next state item; it must be for `id`.
    MeetingStateEvent nextState(const QString& id)
    {
        // A missing item is recorded as a failure and replaced by a default event, so callers can
        // read fields without testing for an empty optional. EXPECT is used because ASSERT cannot
        // leave a function that returns a value.
        const auto item = nextItem<MeetingStateEvent>(states);
        EXPECT_TRUE(item.has_value());
        EXPECT_EQ(item.value_or(MeetingStateEvent{}).meetingId, id);
        return item.value_or(MeetingStateEvent{});
    }
    // Transcript items until `finals` finals have arrived in all.
    std::vector<TranscriptEvent> transcriptUntilFinals(int finals)
    {
        // The count starts anew with each call. Drafts stop at the first half of the condition and
        // leave `seen` alone; with finals = 3 the third final makes ++seen equal 3 and ends the
        // wait. The argument must be at least 1, as 0 would never match.
        int seen = 0;
        return itemsUntil<TranscriptEvent>(transcript, [&](const TranscriptEvent& e) {
            return e.kind == TranscriptKind::final_ && ++seen == finals;
        });
    }
    // Asks the core afresh each time, so the result is the state at the moment of the call. It is
    // empty for an unknown id; tests that use -> directly rely on the meeting being there.
    std::optional<MeetingSummary> listed(const QString& id)
    {
        for (const MeetingSummary& m : call<QList<MeetingSummary>>(CoreFunctionId::listMeetings)) {
            if (m.id == id) {
                return m;
            }
        }
        return std::nullopt;
    }

    // Kept so that a test can restart the core on this user's own database.
    QString userId;
    // Handles of the streams opened in SetUp. A test that restarts the core has to open a stream
    // again before it reads from it.
    std::int64_t states = 0;
    std::int64_t transcript = 0;
};

} // namespace

// Follows one meeting through its whole life. The finals seen on the stream are collected before
// and after the pause and compared at the end with what was stored.
TEST_F(MeetingTest, AFullMeetingIsTranscribedPausedResumedEndedAndListedWithItsSegmentsAndSpeakers)
{
    scale(100);
    const QString id = newId();
    EXPECT_EQ(listed(id), std::nullopt) << "a generated id belongs to no meeting yet";

    // The reply comes before the state item that says the meeting records with its link up.
    const auto reply =
        postedCall(CoreFunctionId::meetingStart, id, OptText(QStringLiteral("周会")), OptText(),
                   OptParticipants(QList<Participant>{{QStringLiteral("张三"), std::nullopt}}), OptText(),
                   OptHotwords(QList<Hotword>{{QStringLiteral("OKR"), 4}}));
    EXPECT_EQ(decodeReply<QString>(reply.bytes), id);
    std::uint64_t connectedOrder = 0;
    // Also fetches the item's place in the order of arrival, which can be compared with that of
    // the reply although the two come by different ways.
    const auto connected = nextItem<MeetingStateEvent>(states, &connectedOrder);
    EXPECT_EQ(connected, (MeetingStateEvent{id, MeetingStateStatus::recording, true, std::nullopt, false}));
    EXPECT_LT(reply.order, connectedOrder);
    EXPECT_TRUE(call<bool>(CoreFunctionId::isDriverAlive));
    EXPECT_EQ(listed(id)->status, MeetingStatus::recording);

    // Drafts of a segment come before its final; each final has a speaker of the script.
    auto items = transcriptUntilFinals(3);
    // Ids of the finals seen so far. It lives on past the pause, as the stored segments are
    // checked against it after the end.
    QSet<QString> finals;
    for (const TranscriptEvent& e : items) {
        if (e.kind == TranscriptKind::draft) {
            // The items are walked in the order they arrived, so an id already in the set means
            // its final came earlier.
            EXPECT_FALSE(finals.contains(e.segmentId)) << "a draft after its final";
        } else {
            finals.insert(e.segmentId);
            EXPECT_GE(e.speaker, 0);
            EXPECT_LE(e.speaker, 2);
            EXPECT_LT(e.startMs, e.endMs);
        }
    }
    // A set drops repeats, so three finals give a size of 3 only if each has its own segment id.
    EXPECT_EQ(finals.size(), 3);

    call(CoreFunctionId::pause, id);
    // Recording items sent before the pause may still be unread, so this reads on to the paused
    // one. That also makes the item after the resume the next in line below.
    const auto paused = statesUntil(id, MeetingStateStatus::paused).back();
    EXPECT_FALSE(paused.asrConnected);
    EXPECT_EQ(listed(id)->status, MeetingStatus::paused);
    call(CoreFunctionId::resume, id);
    EXPECT_EQ(nextState(id),
              (MeetingStateEvent{id, MeetingStateStatus::recording, true, std::nullopt, false}));

    // Two more finals show that transcription goes on after the resume; their ids join the three
    // from before it.
    for (const TranscriptEvent& e : transcriptUntilFinals(2)) {
        if (e.kind == TranscriptKind::final_) {
            finals.insert(e.segmentId);
        }
    }
    call(CoreFunctionId::endFast, id);
    // The ended item is awaited before the driver is asked about, since the end is announced on
    // the stream.
    EXPECT_EQ(statesUntil(id, MeetingStateStatus::ended).back().asrConnected, false);
    EXPECT_FALSE(call<bool>(CoreFunctionId::isDriverAlive));
    EXPECT_FALSE(call<bool>(CoreFunctionId::setMicMuted, true)) << "no meeting to mute";

    const auto meeting = listed(id);
    ASSERT_TRUE(meeting.has_value());
    EXPECT_EQ(meeting->status, MeetingStatus::ended);
    EXPECT_EQ(meeting->title, QStringLiteral("周会"));
    ASSERT_TRUE(meeting->endedAt.has_value());
    EXPECT_GE(*meeting->endedAt, meeting->startedAt);
    ASSERT_TRUE(meeting->participants.has_value());
    EXPECT_EQ(meeting->participants->at(0).name, QStringLiteral("张三"));
    ASSERT_TRUE(meeting->hotwords.has_value());
    EXPECT_EQ(meeting->hotwords->at(0), (Hotword{QStringLiteral("OKR"), 4}));

    // Every final that was streamed is stored, in order, with the speakers it named.
    const auto segments = call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id);
    // At least, not exactly: the core may have finished further segments after the last final read
    // here and before the end.
    ASSERT_GE(segments.size(), finals.size());
    QSet<QString> storedIds;
    QSet<qint32> speakerIds;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        storedIds.insert(segments[i].segmentId);
        speakerIds.insert(segments[i].speaker);
        EXPECT_EQ(segments[i].meetingId, id);
        if (i > 0) {
            // Equal times are allowed, so one segment may begin at the very millisecond the
            // previous one ends.
            EXPECT_LE(segments[i - 1].endMs, segments[i].startMs) << "segments out of order";
        }
    }
    // A subset test: each streamed id must be among the stored ones, while stored ids that were
    // never read from the stream are fine.
    EXPECT_TRUE(storedIds.contains(finals)) << "a streamed final was not stored";
    const auto speakers = call<QList<SpeakerRecord>>(CoreFunctionId::getSpeakers, id);
    // One speaker record for each different speaker number in the segments, neither more nor
    // fewer.
    EXPECT_EQ(speakers.size(), speakerIds.size());
    EXPECT_EQ(meeting->speakerCount, speakers.size());

    // Labels and key segments are kept with the meeting.
    call(CoreFunctionId::labelSpeaker, id, speakers[0].speaker, OptText(QStringLiteral("王总")));
    EXPECT_EQ(call<QList<SpeakerRecord>>(CoreFunctionId::getSpeakers, id)[0].label, QStringLiteral("王总"));
    // An empty optional removes the label, and the record then has no label at all rather than an
    // empty one.
    call(CoreFunctionId::labelSpeaker, id, speakers[0].speaker, OptText());
    EXPECT_EQ(call<QList<SpeakerRecord>>(CoreFunctionId::getSpeakers, id)[0].label, std::nullopt);
    // Index 1 exists because there are at least as many segments as finals. The key segment must
    // repeat the stored segment's start, speaker and text.
    call(CoreFunctionId::setSegmentKeyed, id, segments[1].segmentId, true);
    EXPECT_EQ(call<QList<KeySegment>>(CoreFunctionId::getKeySegments, id),
              (QList<KeySegment>{
                  {id, segments[1].segmentId, segments[1].startMs, segments[1].speaker, segments[1].text}}));
    call(CoreFunctionId::setSegmentKeyed, id, segments[1].segmentId, false);
    EXPECT_TRUE(call<QList<KeySegment>>(CoreFunctionId::getKeySegments, id).isEmpty());
    EXPECT_EQ(callError(CoreFunctionId::setSegmentKeyed, id, QStringLiteral("seg-none"), true).code,
              "BAD_REQUEST");
}

// Compares two lists of segment ids: the finals as they were streamed before, during and after the
// full disk, and the segments the core has stored once the meeting has ended.
TEST_F(MeetingTest, FinalsShownWhileTheDatabaseIsFullAreStoredInOrderOnceItCanGrowAgain)
{
    // Long lines fill the database's last pages after a few finals.
    QFile script(dir.filePath(QStringLiteral("long-lines.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The first line is 13 characters repeated 25 times, 325 characters or 975 bytes in UTF-8; the
    // second is 300 characters or 900 bytes. The test reads at least seven finals, more than two
    // lines can give, hence the loop.
    script.write("0: " + QStringLiteral("我们先看一下这个季度的进度").repeated(25).toUtf8() +
                 "\n1: " + QStringLiteral("好的我来补充一下上线计划").repeated(25).toUtf8() + "\n@loop\n");
    script.close();
    // Set before the meeting starts, so that it plays this script, and in force until the test
    // returns.
    norvale::test::ScopedEnv lines("QS_CORE_SCRIPT", script.fileName());
    const QString id = newId();
    start(id);
    statesUntil(id, MeetingStateStatus::recording);
    scale(1000);

    std::vector<TranscriptEvent> shown;
    // Reads on until `count` more finals have come and keeps them in order of arrival; the drafts
    // between them are dropped.
    const auto showFinals = [&](int count) {
        for (const TranscriptEvent& e : transcriptUntilFinals(count)) {
            if (e.kind == TranscriptKind::final_) {
                shown.push_back(e);
            }
        }
    };
    showFinals(1);
    ASSERT_EQ(host.control("disk-full on"), "ok");
    // Waits for the failure flag whatever the status of the item. Finals that arrive meanwhile
    // stay in the transcript stream and are picked up by the next showFinals.
    const auto failed = itemsUntil<MeetingStateEvent>(
        states, [&](const MeetingStateEvent& e) { return e.meetingId == id && e.persistFailed; });
    // The wait may come back without a match, so both the presence of an item and its flag are
    // checked.
    ASSERT_TRUE(!failed.empty() && failed.back().persistFailed) << "the app is told the store fails";
    showFinals(4); // shown while nothing can be stored
    ASSERT_EQ(host.control("disk-full off"), "ok");
    showFinals(2);
    call(CoreFunctionId::endFast, id);
    statesUntil(id, MeetingStateStatus::ended);
    // Takes what was streamed but not yet read when the meeting ended. Without these the stored
    // list would be longer than the shown one and the comparison would fail.
    while (host.pending(transcript) > 0) {
        const auto e = nextItem<TranscriptEvent>(transcript);
        if (e && e->kind == TranscriptKind::final_) {
            shown.push_back(*e);
        }
    }
    scale(1);

    // The stored transcript is what was shown: no final lost, none out of place.
    QStringList shownIds;
    for (const TranscriptEvent& e : shown) {
        shownIds << e.segmentId;
    }
    QStringList storedIds;
    for (const SegmentRecord& s : call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id)) {
        storedIds << s.segmentId;
    }
    // Comparing whole lists covers number, order and identity at once: a lost, doubled or
    // misplaced final makes them differ.
    EXPECT_EQ(storedIds, shownIds);
}

// Runs at normal speed until after the resume, so the mute and the pause both fall before the
// first line; only then is time sped up.
TEST_F(MeetingTest, AMutedMeetingIsHeardAgainOnceResumed)
{
    const QString id = start(newId());
    EXPECT_TRUE(nextState(id).asrConnected);
    EXPECT_TRUE(call<bool>(CoreFunctionId::setMicMuted, true)); // before the first line is spoken
    call(CoreFunctionId::pause, id);
    EXPECT_EQ(nextState(id).status, MeetingStateStatus::paused);
    call(CoreFunctionId::resume, id);
    EXPECT_TRUE(nextState(id).asrConnected);

    // The app shows the microphone on after a resume; the core must hear again, or nothing is
    // transcribed while the button says otherwise.
    scale(100);
    // A muted meeting gives no transcript, so the arrival of a final is the proof that the
    // microphone is on again.
    const auto heard = transcriptUntilFinals(1);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().kind, TranscriptKind::final_);
}

TEST_F(MeetingTest, TheFiveHourLimitIsAnnouncedThenEndsTheMeeting)
{
    // The script runs out long before five hours are over, and the silence after it would
    // otherwise pause the meeting before the limit is reached.
    call(CoreFunctionId::configSet, QStringLiteral("auto_pause_enabled"), QStringLiteral("false"));
    const QString id = start(newId());
    // Takes the first recording item off the stream, so the list collected below begins with the
    // warning.
    EXPECT_EQ(nextState(id).status, MeetingStateStatus::recording);
    // 5 hours are 18,000 seconds; divided by 100,000 that is 0.18 seconds of real time.
    scale(100000); // five hours in a fifth of a second

    std::vector<MeetingStateStatus> seen;
    for (const auto& e : statesUntil(id, MeetingStateStatus::ended)) {
        seen.push_back(e.status);
    }
    // The exact list also rules out any other state in between, such as a pause.
    EXPECT_EQ(seen, (std::vector<MeetingStateStatus>{MeetingStateStatus::durationLimitApproaching,
                                                     MeetingStateStatus::durationLimitReached,
                                                     MeetingStateStatus::ended}));
    const auto meeting = listed(id);
    EXPECT_EQ(meeting->status, MeetingStatus::ended);
    // 18,000,000 ms, although only a fraction of a second really went by: the stored times follow
    // the sped-up clock.
    EXPECT_GE(*meeting->endedAt - meeting->startedAt, 5LL * 3600 * 1000);
}

// Two timers follow each other here: silence pauses the meeting, then the length of the pause ends
// it. Both settings are stored before the start.
TEST_F(MeetingTest, SilencePausesAfterTheStoredMinutesAndALongPauseEndsTheMeeting)
{
    call(CoreFunctionId::configSet, QStringLiteral("auto_pause_minutes"), QStringLiteral("3")); // read as 5
    call(CoreFunctionId::configSet, QStringLiteral("pause_timeout_minutes"), QStringLiteral("30"));
    const QString id = start(newId());
    scale(100000);
    const auto paused = statesUntil(id, MeetingStateStatus::paused).back();
    EXPECT_EQ(paused.message, QStringLiteral("长时间无发言，会议已自动暂停"));
    const auto ended = statesUntil(id, MeetingStateStatus::ended);
    // One item means that nothing was announced between the automatic pause and the end.
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended.back().message, QStringLiteral("暂停超过 30 分钟，会议已自动结束"));
    scale(1);
    // The script is over well before the pause: its last final ended at least 5 minutes before.
    const auto segments = call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id);
    ASSERT_FALSE(segments.isEmpty());
    EXPECT_EQ(listed(id)->status, MeetingStatus::ended);
}

// The meeting keeps the status recording throughout; only asrConnected changes. Each change of the
// link sends one state item, so the nextState calls must follow the order of the steps.
TEST_F(MeetingTest, ALostNetworkDropsTheLinkUntilItComesBack)
{
    scale(100);
    const QString id = start(newId());
    EXPECT_TRUE(nextState(id).asrConnected);
    ASSERT_EQ(host.control("network meeting=" + id.toStdString() + " down"), "ok");
    EXPECT_EQ(nextState(id),
              (MeetingStateEvent{id, MeetingStateStatus::recording, false, std::nullopt, false}));
    // While the network is down a reconnect by hand is answered with an error and does not disturb
    // the meeting.
    EXPECT_EQ(callError(CoreFunctionId::reconnectNow, id).code, "NETWORK_ERROR");
    ASSERT_EQ(host.control("network meeting=" + id.toStdString() + " up"), "ok");
    EXPECT_TRUE(nextState(id).asrConnected) << "the core reconnects by itself once the network is back";

    // A drop with a duration ends by itself; reconnectNow re-opens a working link at once.
    ASSERT_EQ(host.control("network meeting=" + id.toStdString() + " down ms=2000"), "ok");
    EXPECT_FALSE(nextState(id).asrConnected);
    EXPECT_TRUE(nextState(id).asrConnected);
    call(CoreFunctionId::reconnectNow, id);
    // The link was up already, so it is the new item that shows the reconnect took place.
    EXPECT_TRUE(nextState(id).asrConnected);
    EXPECT_EQ(host.control("network meeting=elsewhere down").rfind("error", 0), 0u);
}

// Two restarts leave two meetings stored as recording with nothing running them. One is then
// cleaned up and the other resumed.
TEST_F(MeetingTest, AMeetingLeftRecordingByACrashCanBeResumedOrClosed)
{
    const QString first = start(newId());
    // The second start below is accepted because the restart took the live session with it; within
    // one run it would be answered with ASR_SESSION_BUSY.
    restart(userDatabase(userId)); // the process went away while recording
    const QString second = start(newId());
    restart(signedOutDatabase());
    // State items are read only after the last restart, from a stream opened in that run.
    states = openStream(CoreFunctionId::meetingStateStream);

    EXPECT_EQ(listed(first)->status, MeetingStatus::recording);
    EXPECT_EQ(listed(second)->status, MeetingStatus::recording);
    // The stored status and the live session are separate things: both meetings are listed as
    // recording, yet no driver runs.
    EXPECT_FALSE(call<bool>(CoreFunctionId::isDriverAlive));

    // The id passed in is the one to spare; the other meeting left recording is aborted and
    // announced as such.
    call(CoreFunctionId::cleanupOtherOrphans, first);
    EXPECT_EQ(nextState(second).status, MeetingStateStatus::aborted);
    EXPECT_EQ(listed(second)->status, MeetingStatus::aborted);

    call(CoreFunctionId::resume, first);
    EXPECT_EQ(nextState(first).status, MeetingStateStatus::recording);
    EXPECT_EQ(listed(first)->resumeCount, 1);
    EXPECT_TRUE(call<bool>(CoreFunctionId::isDriverAlive));
    EXPECT_TRUE(call<bool>(CoreFunctionId::setMicMuted, true));
    // `second` is aborted and could not be resumed anyway, but the running meeting is what the
    // answer names. With nothing running, resuming an aborted meeting gives BAD_REQUEST.
    EXPECT_EQ(callError(CoreFunctionId::resume, second).code, "ASR_SESSION_BUSY");
}

// First come the refusals while a meeting records, then those for an aborted one, and last the
// missing consent of another user. The order matters, as each group needs the state the previous
// steps left.
TEST_F(MeetingTest, CallsThatCannotApplyAnswerTheCodesCallersShow)
{
    const QString live = start(newId());
    // Never started or saved, so it stands for an unknown meeting and an unknown draft alike.
    const QString other = newId();
    struct Case {
        const char* name;
        CoreError error;
        const char* code;
    };
    // The calls run while the list is being built, in the order written, so all of them meet
    // `live` still recording. The loop below only compares the answers.
    const std::vector<Case> cases = {
        {"start without id",
         callError(CoreFunctionId::meetingStart, QString(), OptText(), OptText(), OptParticipants(),
                   OptText(), OptHotwords()),
         "MEETING_ID_REQUIRED"},
        {"second live meeting",
         callError(CoreFunctionId::meetingStart, other, OptText(), OptText(), OptParticipants(), OptText(),
                   OptHotwords()),
         "ASR_SESSION_BUSY"},
        {"pause of an unknown meeting", callError(CoreFunctionId::pause, other), "BAD_REQUEST"},
        {"delete while recording", callError(CoreFunctionId::deleteMeeting, live), "BAD_REQUEST"},
        {"draft that does not exist",
         callError(CoreFunctionId::meetingSaveDraft, OptText(other), QString(), OptText(), OptParticipants(),
                   QList<norvale::core::PreMeetingMaterialInput>()),
         "DRAFT_NOT_FOUND"},
        {"draft over a started meeting",
         callError(CoreFunctionId::meetingSaveDraft, OptText(live), QString(), OptText(), OptParticipants(),
                   QList<norvale::core::PreMeetingMaterialInput>()),
         "DRAFT_OVERWRITE_REJECTED"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.code, c.code) << c.name << ": " << c.error.message;
    }
    call(CoreFunctionId::markAborted, other); // an id never started: nothing to do, no error
    call(CoreFunctionId::markAborted, live);
    EXPECT_EQ(statesUntil(live, MeetingStateStatus::aborted).back().status, MeetingStateStatus::aborted);
    // An aborted meeting keeps its id: it cannot be started a second time.
    EXPECT_EQ(callError(CoreFunctionId::meetingStart, live, OptText(), OptText(), OptParticipants(),
                        OptText(), OptHotwords())
                  .code,
              "MEETING_ID_CONFLICT");
    EXPECT_EQ(callError(CoreFunctionId::resume, live).code, "BAD_REQUEST");
    // The same call was refused while the meeting recorded; once aborted it can be deleted, and
    // its segments go with it.
    call(CoreFunctionId::deleteMeeting, live);
    EXPECT_EQ(listed(live), std::nullopt);
    EXPECT_TRUE(call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, live).isEmpty());

    // Without the sensitive-data consent no transcription starts.
    call(CoreFunctionId::clearAuth);
    letTimePass(61'000);
    // Another phone number, hence another user: the consent given in SetUp belongs to the first
    // one.
    signIn(QStringLiteral("13900002222"));
    EXPECT_EQ(callError(CoreFunctionId::meetingStart, other, OptText(), OptText(), OptParticipants(),
                        OptText(), OptHotwords())
                  .code,
              "SENSITIVE_CONSENT_REQUIRED");
}

// The draft keeps one id from the first save through the start to the abort, so each step is
// checked by listing that id.
TEST_F(MeetingTest, ADraftStartsAsTheMeetingAndSignOutAbortsAMeetingUnderWay)
{
    const QString draft = call<QString>(CoreFunctionId::meetingSaveDraft, OptText(), QStringLiteral("评审"),
                                        OptText(QStringLiteral("议程")), OptParticipants(),
                                        QList<norvale::core::PreMeetingMaterialInput>());
    EXPECT_EQ(listed(draft)->status, MeetingStatus::planned);
    // Saving with the draft's id changes it in place and returns the same id, instead of making a
    // second draft.
    EXPECT_EQ(call<QString>(CoreFunctionId::meetingSaveDraft, OptText(draft), QStringLiteral("评审 2"),
                            OptText(), OptParticipants(), QList<norvale::core::PreMeetingMaterialInput>()),
              draft);
    EXPECT_EQ(listed(draft)->title, QStringLiteral("评审 2"));
    // A title given at the start replaces the one saved with the draft.
    EXPECT_EQ(start(draft, QStringLiteral("评审 3")), draft);
    EXPECT_EQ(listed(draft)->status, MeetingStatus::recording);
    EXPECT_EQ(listed(draft)->title, QStringLiteral("评审 3"));

    call(CoreFunctionId::clearAuth);
    EXPECT_EQ(statesUntil(draft, MeetingStateStatus::aborted).size() >= 1, true);
    letTimePass(61'000);
    signIn();
    // The meeting is still there after signing in again, stored as aborted and not as recording.
    EXPECT_EQ(listed(draft)->status, MeetingStatus::aborted);
}

// Since no transcript item will come, there is nothing on that stream to wait for. The growing
// recording serves as the clock instead.
TEST_F(MeetingTest, WithCloudFeaturesOffAMeetingRecordsLocallyWithoutTranscript)
{
    ASSERT_EQ(host.control("switch cloud=0"), "ok");
    scale(1000);
    const QString id = start(newId());
    const auto first = nextState(id);
    EXPECT_FALSE(first.asrConnected);
    ASSERT_TRUE(first.message.has_value());
    // A minute of meeting time, as the recording's length (16-bit mono at 16 kHz) tells it: the
    // core has run that far, with lines of the script due on the way.
    const auto recorded = [&] {
        for (const RecordingFile& file : call<QList<RecordingFile>>(CoreFunctionId::listRecordings)) {
            if (file.meetingId == id) {
                return file.size;
            }
        }
        // No file for the meeting yet counts as length 0, so the loop below keeps waiting. The
        // type is spelled out because both returns of the lambda must agree.
        return quint64(0);
    };
    // 60 seconds of 16,000 samples at 2 bytes each are 1,920,000 bytes, and 1,920,044 with the 44
    // added.
    const quint64 minute = 44 + 60ULL * 16000 * 2;
    // A limit in real time. At 1000 times the speed a minute of meeting takes about 60 ms, so 20
    // seconds are reached only if the recording does not grow; the ASSERT after the loop then
    // fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorded() < minute && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(recorded(), minute);
    EXPECT_EQ(host.pending(transcript), 0u);
    // The switch decides the answer here: CLOUD_DISABLED, not the NETWORK_ERROR of a lost network.
    EXPECT_EQ(callError(CoreFunctionId::reconnectNow, id).code, "CLOUD_DISABLED");
    call(CoreFunctionId::endFast, id);
}

// Runs this same test program again as a child, lets it die while recording, then opens the
// database it used and looks at the stored meeting.
TEST_F(MeetingTest, AMeetingRecordingWhenItsProcessDiesStaysRecordedAsRecording)
{
    // The child records in the same databases (with an instance lock of its own, since this process
    // holds its lock for life).
    QProcess child;
    QProcessEnvironment env = norvale::test::childTestEnvironment();
    // The variable both switches the child test on and tells it which database to open.
    env.insert(QStringLiteral("NORVALE_QS_CORE_RECORDING_CHILD"),
               QString::fromStdString(signedOutDatabase()));
    env.insert(QStringLiteral("QS_CORE_INSTANCE_DIR"), dir.filePath(QStringLiteral("child-instance")));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MeetingChild.Record")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    // The test framework prints its own lines to the same output, so the marker is searched for
    // rather than expected at the start.
    const auto at = out.indexOf("recording=");
    ASSERT_GE(at, 0) << out.toStdString();
    // "recording=" is 10 characters long. With the marker at 50 and the line's end at 70, the id
    // is the 70 - 50 - 10 = 10 characters from position 60.
    const QString id = QString::fromUtf8(out.mid(at + 10, out.indexOf('\n', at) - at - 10));

    // Opens the databases again after the child is gone, so that what it wrote is read from the
    // store.
    restart(signedOutDatabase());
    const auto meeting = listed(id);
    ASSERT_TRUE(meeting.has_value()) << id.toStdString();
    EXPECT_EQ(meeting->status, MeetingStatus::recording);
    EXPECT_EQ(meeting->endedAt, std::nullopt);
    EXPECT_FALSE(call<bool>(CoreFunctionId::isDriverAlive));
}

// Runs in the child process of the test above: signs in, starts a meeting, waits for its first
// final and dies without any clean-up.
TEST(MeetingChild, Record)
{
    const QByteArray database = qgetenv("NORVALE_QS_CORE_RECORDING_CHILD");
    // In an ordinary run of all tests the variable is not set, and this test passes without doing
    // anything.
    if (database.isEmpty()) {
        return; // only meaningful when started by the test above
    }
    QsCoreHost host;
    const Bytes opened =
        host.call(47, detail::encode(QStringLiteral("https://gateway.test"), QString::fromUtf8(database)));
    // The first byte of a reply is its status, 0 for success. The handle follows as a 64-bit
    // number, which is why one byte is skipped below before it is read.
    ASSERT_EQ(opened.at(0), 0) << QsCoreHost::apiError(opened).first << " "
                               << QsCoreHost::apiError(opened).second;
    norvale::platform::WireReader reader(opened);
    reader.getU8();
    const std::uint64_t api = reader.getU64();
    // The handle is a pointer carried as a number. Its count is raised by one before each call
    // that is passed it, so further calls in this test should go through here as well.
    auto call = [&](CoreFunctionId id, const Bytes& args) {
        host.entry<NvHandleCountFn>(norvale::core::core_symbols::handleIncrement)(
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(api)));
        return host.call(std::int32_t(id), args);
    };
    call(CoreFunctionId::sendSms, detail::encode(Handle{api}, QStringLiteral("13812345678")));
    call(CoreFunctionId::login,
         detail::encode(Handle{api}, QStringLiteral("13812345678"), QStringLiteral("123456"),
                        QStringLiteral("d"), QStringLiteral("windows")));
    call(CoreFunctionId::grantSensitiveConsent, detail::encode(Handle{api}, QStringLiteral("1.9")));
    // Opened and handed to the core before the start, so the first final cannot slip by. The
    // sink's number travels as text.
    const std::int64_t transcript = host.openSink();
    call(CoreFunctionId::transcriptStream, detail::encode(Handle{api}, QString::number(transcript)));
    const Bytes id = call(CoreFunctionId::generateMeetingId, detail::encode(Handle{api}));
    const QString meetingId = decodeReply<QString>(id);
    call(CoreFunctionId::meetingStart, detail::encode(Handle{api}, meetingId, OptText(), OptText(),
                                                      OptParticipants(), OptText(), OptHotwords()));
    host.control("time-scale factor=100");
    // One final is enough to show that the meeting was really under way. The loop also ends when
    // no further item comes.
    while (auto posted = host.next(transcript)) {
        if (decodeReply<TranscriptEvent>(posted->bytes).kind == TranscriptKind::final_) {
            break;
        }
    }
    std::printf("recording=%s\n", meetingId.toUtf8().constData());
    // std::_Exit does not flush the C streams, so without this the line could stay in the buffer
    // and never reach the parent.
    std::fflush(stdout);
    // Leaves at once, without destructors or exit handlers: the host is not shut down and the
    // meeting is neither ended nor aborted.
    std::_Exit(0);
}

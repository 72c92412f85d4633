// The import's state machine over the fake port, clock and consent gate: the start and its failures,
// the terms step beside the upload, the watchdog's three hours, the end from the meeting-state
// stream, resuming a meeting that is still importing, and a page that goes away mid-way.
#include "core/errors/error_messages.h"
#include "import_test_support.h"
#include "library/import/import_terms_job.h"
#include "support/harness.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::library;
using core::ApiPort;
using core::Hotword;
using core::ImportProgress;
using core::MeetingStateStatus;
using core::MeetingStatus;

namespace {

// Also the id inside the expected route "/postmeeting/m-imp" and several expected log lines below,
// which spell it out, so a change here has to be made there too.
const QString kMeetingId = QStringLiteral("m-imp");

// startedAt is in milliseconds since the epoch, the unit nowMs() gives. A meeting left without a
// title makes the page fall back to its general import name.
core::MeetingSummary listedMeeting(MeetingStatus status, qint64 startedAt, const QString& title = QString())
{
    core::MeetingSummary meeting;
    meeting.id = kMeetingId;
    meeting.title = title;
    meeting.status = status;
    meeting.startedAt = startedAt;
    return meeting;
}

// The message is what the page shows when a meeting is aborted. The two flags stay false because
// no test here depends on them.
core::MeetingStateEvent stateEvent(const QString& id, MeetingStateStatus status,
                                   std::optional<QString> message = std::nullopt)
{
    return core::MeetingStateEvent{id, status, false, std::move(message), false};
}

// Takes the variant, so a caller can pass Uploading, UploadCompleted or Failed directly and have
// it converted.
ImportProgress progressEvent(ImportProgress::Variant value)
{
    return ImportProgress{std::move(value)};
}

// Holds one page over one rig. Tests that need a page in another starting state replace `state`;
// those that check exact call counts case by case build a rig of their own, because the fake keeps
// counting across pages.
class ImportStateTest : public ::testing::Test {
protected:
    ImportStateTest()
    {
        rig.fake->on(&ApiPort::generateMeetingId).reply(kMeetingId);
        // No meeting id means a new import. Passing an id instead makes the page look that meeting
        // up and resume it.
        state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
    }

    // A file chosen and the import started; the terms step may still run.
    void start(const QString& title = QStringLiteral("周会"), const QString& agenda = QString())
    {
        // This path is checked later, both as the upload's first argument and as what stays
        // selected when consent is not given.
        state->selectFile(QStringLiteral("call.wav"), QStringLiteral("/tmp/call.wav"), 2048);
        // The default title has two characters, below the 20 at which extraction takes over, so a
        // plain start() sends the terms step to historyHotwords. Tests that hold or count that
        // call rely on this.
        state->setTitle(title);
        state->setAgenda(agenda);
        test::awaitTask(state->confirmAndStart());
    }
    // Events added here reach the page synchronously: the tests read its phase and progress
    // straight after add(), with no turn of the event loop between.
    auto& upload() { return rig.fake->on(&ApiPort::importAudioUpload); }
    // Counts over the whole life of the rig, so a test that waits for one more call has to note
    // the count beforehand.
    std::size_t calls(const QString& name) { return std::size_t(rig.fake->callNames().count(name)); }
    // Uses the app clock, not the system's, so that start times built from it agree with the clock
    // the rig advances.
    qint64 nowMs() { return platform::appClock().now().toMSecsSinceEpoch(); }

    // Declared before the page so that it is destroyed after it: the page is built on the rig's
    // window and talks to its fake.
    test::ImportRig rig;
    std::unique_ptr<ImportPageState> state;
};

} // namespace

// Transcribing needs both the completed upload and the ended terms step, whichever comes last. The
// watchdog depends on the upload alone, so in one order it already runs while the phase is still
// uploading.
TEST_F(ImportStateTest, TheUploadAndTheTermsStepMeetInEitherOrder)
{
    for (const bool uploadFirst : {true, false}) {
        SCOPED_TRACE(uploadFirst ? "upload completed first" : "terms step ended first");
        state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
        // Keeps the terms step waiting on its answer until release(), which lets the test decide
        // which side ends first.
        rig.fake->on(&ApiPort::historyHotwords).hold();
        // The fake is shared by both passes, so the count before this start is the baseline; the
        // waits below look for exactly one call more.
        const std::size_t asked = rig.fake->on(&ApiPort::historyHotwords).callCount();
        start();
        ASSERT_EQ(state->phase(), ImportPhase::uploading);
        EXPECT_TRUE(state->termsBuilding());
        EXPECT_EQ(state->filePath(), std::nullopt) << "the path is let go once the import starts";
        EXPECT_EQ(std::get<0>(upload().lastCall()), QStringLiteral("/tmp/call.wav"));
        EXPECT_EQ(std::get<1>(upload().lastCall()), kMeetingId);
        EXPECT_EQ(std::get<2>(upload().lastCall()), QStringLiteral("周会"));

        upload().add(progressEvent(ImportProgress::Uploading{1, 3}));
        EXPECT_NEAR(state->progress(), 1.0 / 3, 1e-9);
        if (uploadFirst) {
            upload().add(progressEvent(ImportProgress::UploadCompleted{QStringLiteral("k")}));
            EXPECT_EQ(state->phase(), ImportPhase::uploading) << "the terms step is still building";
            EXPECT_TRUE(state->uploadCompleted());
            EXPECT_TRUE(state->watchdogRunning());
            // The terms step asks for the words on a later turn of the loop: wait for the call.
            ASSERT_TRUE(test::runUntil(
                [&] { return rig.fake->on(&ApiPort::historyHotwords).callCount() == asked + 1; }));
            // Index 0 is the call being held. An empty answer is enough, since the step ends even
            // when no words are found.
            rig.fake->on(&ApiPort::historyHotwords).release(0, {});
            ASSERT_TRUE(test::runUntil([&] { return !state->termsBuilding(); }));
            EXPECT_EQ(state->phase(), ImportPhase::transcribing);
        } else {
            // The terms step asks for the words on a later turn of the loop: wait for the call.
            ASSERT_TRUE(test::runUntil(
                [&] { return rig.fake->on(&ApiPort::historyHotwords).callCount() == asked + 1; }));
            rig.fake->on(&ApiPort::historyHotwords).release(0, {});
            ASSERT_TRUE(test::runUntil([&] { return !state->termsBuilding(); }));
            EXPECT_EQ(state->phase(), ImportPhase::uploading) << "the upload has not completed";
            // The three-hour wait must not begin while the file is still going up, even though the
            // terms are ready.
            EXPECT_FALSE(state->watchdogRunning());
            upload().add(progressEvent(ImportProgress::UploadCompleted{QStringLiteral("k")}));
            EXPECT_EQ(state->phase(), ImportPhase::transcribing);
        }
        EXPECT_TRUE(state->watchdogRunning());
        // Puts an immediate answer in place of the hold until the next pass sets its own.
        rig.fake->on(&ApiPort::historyHotwords).reply({});
    }
}

// The title's length picks the source: up to 19 code points asks for earlier meetings' words, 20
// or more extracts from the text. Whatever fails on the way, markPhrasesDone is called exactly
// once, with the meeting id, the phrase id or an empty string, and the list of words.
TEST_F(ImportStateTest, TheTermsStepPicksItsSourceAndAlwaysTellsTheCoreItIsDone)
{
    enum class Source { history, extraction };
    struct Case {
        const char* name;
        QString title;
        Source source;
        std::optional<QString> failure; // the code the source fails with
        // What the source answers with; not used when `failure` is set.
        QList<Hotword> found;
        bool createFails;
        // Expected termsSkipped(). In this table it is true only when extraction itself fails;
        // finding no words, or failing later in createPhrases or markPhrasesDone, does not count
        // as skipped.
        bool skipped;
        QString phraseId; // sent to markPhrasesDone
        // The list expected in markPhrasesDone. It also decides whether createPhrases is expected:
        // one call for a list with words, none for an empty one.
        QList<Hotword> sent;
        // Tag and message of a line that must be logged; null leaves the log unchecked.
        const char* logged;
        bool doneFails = false; // markPhrasesDone fails
    };
    const QList<Hotword> okr{{QStringLiteral("OKR"), 4}};
    // Each repeated character fits in one QChar, so QString(19, ...) and QString(20, ...) are
    // exactly 19 and 20 code points, one on either side of the limit. When createPhrases fails the
    // phrase id is empty but the words are still sent.
    const std::vector<Case> cases{
        {"2 code points: earlier meetings' words",
         QStringLiteral("周会"),
         Source::history,
         {},
         okr,
         false,
         false,
         QStringLiteral("p-1"),
         okr,
         nullptr},
        {"19 code points: still earlier meetings'",
         QString(19, QChar(0x4F1A)),
         Source::history,
         {},
         okr,
         false,
         false,
         QStringLiteral("p-1"),
         okr,
         nullptr},
        {"20 code points: extraction",
         QString(20, QChar(0x4F1A)),
         Source::extraction,
         {},
         okr,
         false,
         false,
         QStringLiteral("p-1"),
         okr,
         nullptr},
        {"cloud features off",
         QString(20, QChar(0x4F1A)),
         Source::extraction,
         QStringLiteral("CLOUD_DISABLED"),
         {},
         false,
         true,
         QString(),
         {},
         "importing: 云端功能已停用，跳过热词提取"},
        {"another extraction error",
         QString(20, QChar(0x4F1A)),
         Source::extraction,
         QStringLiteral("NETWORK_ERROR"),
         {},
         false,
         true,
         QString(),
         {},
         "importing: import hotwords failed: code=NETWORK_ERROR, message=offline"},
        {"no hotwords at all",
         QStringLiteral("周会"),
         Source::history,
         {},
         {},
         false,
         false,
         QString(),
         {},
         nullptr},
        {"createPhrases fails",
         QStringLiteral("周会"),
         Source::history,
         {},
         okr,
         true,
         false,
         QString(),
         okr,
         "importing: createPhrases failed: code=NETWORK_ERROR, message=offline"},
        {"markPhrasesDone fails: the step still ends",
         QStringLiteral("周会"),
         Source::history,
         {},
         okr,
         false,
         false,
         QStringLiteral("p-1"),
         okr,
         "importing: markPhrasesDone failed: m-imp: code=NETWORK_ERROR, message=offline",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig starts its counts at zero, which the exact counts below need.
        test::ImportRig local;
        local.fake->on(&ApiPort::generateMeetingId).reply(kMeetingId);
        local.fake->on(&ApiPort::createPhrases).reply({QStringLiteral("p-1"), true});
        // Set after the normal reply so that the failure replaces it.
        if (c.createFails) {
            local.fake->on(&ApiPort::createPhrases)
                .fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        }
        if (c.doneFails) {
            local.fake->on(&ApiPort::markPhrasesDone)
                .fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        }
        auto& history = local.fake->on(&ApiPort::historyHotwords);
        auto& extraction = local.fake->on(&ApiPort::hotwordExtract);
        const auto answer = [&](auto& source) {
            if (c.failure) {
                source.fail(*c.failure, QStringLiteral("offline"));
            } else {
                source.reply(c.found);
            }
        };
        if (c.source == Source::history) {
            answer(history);
        } else {
            answer(extraction);
        }
        QStringList lines;
        // The sink joins tag and message in the form `logged` is written in. It holds `lines` by
        // reference, so the plain resetLogger() below has to run before `lines` goes out of scope.
        core::resetLogger(core::defaultLogFileOps(), [&](const core::ConsoleRecord& record) {
            lines << record.tag + QStringLiteral(": ") + record.message;
        });
        ImportPageState page(local.window.get(), std::nullopt);
        page.selectFile(QStringLiteral("a.mp3"), QStringLiteral("/a.mp3"), 10);
        page.setTitle(c.title);
        test::awaitTask(page.confirmAndStart());
        // The awaited task covers only the start. The terms step runs on after it, and its calls
        // can be checked only once it has ended.
        ASSERT_TRUE(test::runUntil([&] { return !page.termsBuilding(); }));
        core::resetLogger();

        EXPECT_EQ(page.extractable(), c.source == Source::extraction);
        // Exactly one source is asked. A failed extraction does not fall back to the earlier
        // meetings' words.
        EXPECT_EQ(history.callCount(), c.source == Source::history ? 1u : 0u);
        EXPECT_EQ(extraction.callCount(), c.source == Source::extraction ? 1u : 0u);
        if (c.source == Source::extraction) {
            EXPECT_FALSE(std::get<1>(extraction.lastCall())) << "the import's flag is false";
        }
        EXPECT_EQ(page.termsSkipped(), c.skipped);
        EXPECT_EQ(local.fake->on(&ApiPort::createPhrases).callCount(), c.sent.isEmpty() ? 0u : 1u);
        auto& done = local.fake->on(&ApiPort::markPhrasesDone);
        // Stops here when the call is missing, since lastCall() below has nothing to read without
        // it.
        ASSERT_EQ(done.callCount(), 1u);
        EXPECT_EQ(std::get<0>(done.lastCall()), kMeetingId);
        EXPECT_EQ(std::get<1>(done.lastCall()), c.phraseId);
        // Compared as an optional, so an empty list and no list at all are told apart.
        EXPECT_EQ(std::get<2>(done.lastCall()), std::optional<QList<Hotword>>(c.sent))
            << "the list goes, even empty";
        if (c.logged) {
            EXPECT_TRUE(lines.contains(QString::fromUtf8(c.logged))) << lines.join('\n').toStdString();
        }
    }
}

// The limit is 3 × 60 × 60 × 1000 = 10,800,000 ms since the meeting's start, and it must be
// passed, not just reached: at exactly that age the wait goes on, one millisecond later it fails.
// A tick that cannot list the meetings decides nothing and leaves the watchdog running.
TEST_F(ImportStateTest, TheWatchdogFailsTheWaitOnlyPastThreeHoursAfterTheMeetingsStart)
{
    struct Case {
        // The meeting's age in milliseconds at the moment the watchdog fires, not when the page
        // opens.
        qint64 startedAgoAtTick;
        bool timedOut;
        bool listFails = false; // the tick's listMeetings fails: the wait goes on
    };
    for (const Case c : {Case{10'800'000, false}, Case{10'800'001, true}, Case{10'800'001, false, true}}) {
        SCOPED_TRACE(c.startedAgoAtTick);
        SCOPED_TRACE(c.listFails);
        // The clock moves on by kTranscribeWatchdogMs before the tick, so the age then is (now +
        // watchdog) - startedAt, which comes out as startedAgoAtTick. With 10,800,001 the meeting
        // is one millisecond past the limit at the tick, yet still within it when the page opens.
        const qint64 startedAt = nowMs() + kTranscribeWatchdogMs - c.startedAgoAtTick;
        rig.fake->on(&ApiPort::listMeetings).reply({listedMeeting(MeetingStatus::importing, startedAt)});
        state = std::make_unique<ImportPageState>(rig.window.get(), kMeetingId);
        ASSERT_TRUE(test::runUntil([&] { return state->phase() == ImportPhase::transcribing; }));
        // Set only after the resume has had its own listing, so that the single failure falls on
        // the watchdog's call.
        if (c.listFails) {
            rig.fake->on(&ApiPort::listMeetings)
                .failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        }
        test::LogCapture errors;
        // Includes the listing made by the resume, so the wait below is for the tick's call alone.
        const std::size_t before = calls(QStringLiteral("listMeetings"));
        rig.clock->advance(kTranscribeWatchdogMs);
        ASSERT_TRUE(test::runUntil([&] { return calls(QStringLiteral("listMeetings")) == before + 1; }));
        // The count rises when the call is made. The page acts on the answer afterwards, so the
        // loop has to run before its state is read.
        test::drainEvents();
        EXPECT_EQ(state->timedOut(), c.timedOut);
        EXPECT_EQ(state->phase(), c.timedOut ? ImportPhase::failed : ImportPhase::transcribing);
        // A tick that does not time out must leave the watchdog on, or the import would never be
        // checked again.
        EXPECT_EQ(state->watchdogRunning(), !c.timedOut);
        if (c.timedOut) {
            EXPECT_EQ(state->errorText(),
                      QStringLiteral("转写已超过 3 小时未完成，可能是网络中断或服务异常，可重新导入该文件"));
        }
        // Compared with listFails in both directions: the line has to be there when the listing
        // fails and absent when it succeeds.
        EXPECT_EQ(errors.lines({.level = core::QsLogLevel::error})
                      .contains(QStringLiteral(
                          "importing: stale check listMeetings failed: code=NETWORK_ERROR, message=offline")),
                  c.listFails);
        rig.clock->advance(1);
    }
}

// A page given a meeting id reads that meeting's status from listMeetings and picks its phase from
// it. Only an importing meeting within the limit goes on waiting; an ended one moves to its
// minutes, and a missing or unreadable one leaves the page idle with a log line.
TEST_F(ImportStateTest, OpeningThePageForAnImportingMeetingBringsItsStateBack)
{
    struct Case {
        const char* name;
        std::optional<core::MeetingSummary> listed; // none: not listed
        bool listFails;
        ImportPhase phase;
        // Comes from the meeting's title, or is the general import name when the title is empty.
        // It stays unset for a meeting that is not importing.
        std::optional<QString> fileName;
        bool timedOut;
        QString location;
        const char* logged;
    };
    const qint64 now = nowMs();
    // The row past three hours is one millisecond over the limit and fails as soon as the list is
    // read, with no clock advance: the age is checked on resuming, not only at the watchdog's
    // tick.
    const std::vector<Case> cases{
        {"ended", listedMeeting(MeetingStatus::ended, now), false, ImportPhase::idle, std::nullopt, false,
         QStringLiteral("/postmeeting/m-imp"), nullptr},
        {"importing", listedMeeting(MeetingStatus::importing, now - 1000, QStringLiteral("访谈")), false,
         ImportPhase::transcribing, QStringLiteral("访谈"), false, QStringLiteral("/importing"), nullptr},
        {"importing without a title", listedMeeting(MeetingStatus::importing, now), false,
         ImportPhase::transcribing, QStringLiteral("导入音视频"), false, QStringLiteral("/importing"),
         nullptr},
        {"importing for more than three hours", listedMeeting(MeetingStatus::importing, now - 10'800'001),
         false, ImportPhase::failed, QStringLiteral("导入音视频"), true, QStringLiteral("/importing"),
         nullptr},
        {"aborted", listedMeeting(MeetingStatus::aborted, now), false, ImportPhase::failed, std::nullopt,
         false, QStringLiteral("/importing"), nullptr},
        {"planned", listedMeeting(MeetingStatus::planned, now), false, ImportPhase::idle, std::nullopt, false,
         QStringLiteral("/importing"), nullptr},
        {"not listed", std::nullopt, false, ImportPhase::idle, std::nullopt, false,
         QStringLiteral("/importing"), "importing: resume meeting not found: m-imp"},
        {"list unavailable", std::nullopt, true, ImportPhase::idle, std::nullopt, false,
         QStringLiteral("/importing"),
         "importing: resume listMeetings failed: code=NETWORK_ERROR, message=offline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ImportRig local;
        auto& listing = local.fake->on(&ApiPort::listMeetings);
        if (c.listFails) {
            listing.fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        } else {
            listing.reply(c.listed ? QList<core::MeetingSummary>{*c.listed} : QList<core::MeetingSummary>{});
        }
        test::LogCapture errors;
        ImportPageState page(local.window.get(), kMeetingId);
        EXPECT_EQ(page.phase(), ImportPhase::idle) << "idle until the first frame";
        // The lookup starts on a later turn of the loop, not in the constructor. The count shows
        // only that the list was asked for, so the answer is let through before the page is
        // checked.
        ASSERT_TRUE(test::runUntil([&] { return listing.callCount() == 1; }));
        ASSERT_TRUE(local.fake->settle());
        EXPECT_EQ(page.phase(), c.phase);
        EXPECT_EQ(page.fileName(), c.fileName);
        EXPECT_EQ(page.timedOut(), c.timedOut);
        EXPECT_EQ(local.location(), c.location);
        // A resumed import has no upload of its own to follow. It counts as uploaded already, and
        // the watchdog is started again for the rest of the wait.
        if (c.phase == ImportPhase::transcribing) {
            EXPECT_TRUE(page.uploadCompleted());
            EXPECT_TRUE(page.watchdogRunning());
        }
        // The listing carries no reason for the abort, so the general failure text is shown, and
        // the page lets go of the meeting id.
        if (std::string(c.name) == "aborted") {
            EXPECT_EQ(page.errorText(), QStringLiteral("转写失败"));
            EXPECT_EQ(page.meetingId(), std::nullopt);
        }
        if (c.logged) {
            EXPECT_TRUE(
                errors.lines({.level = core::QsLogLevel::error}).contains(QString::fromUtf8(c.logged)))
                << errors.lines({.level = core::QsLogLevel::error}).join('\n').toStdString();
        }
    }
}

// The terms step has to outlive the page that began it. If it ended with the page, markPhrasesDone
// would not be sent for a meeting whose import has already started.
TEST_F(ImportStateTest, ThePageGoneMidTermsStillHandsTheTermsToTheCore)
{
    rig.fake->on(&ApiPort::historyHotwords).hold();
    rig.fake->on(&ApiPort::createPhrases).reply({QStringLiteral("p-9"), true});
    start();
    // Waits until the step is really in its request, so that the page goes away in the middle of
    // it and not before it begins.
    ASSERT_TRUE(test::runUntil([&] { return rig.fake->on(&ApiPort::historyHotwords).callCount() == 1; }));
    state.reset();
    rig.fake->on(&ApiPort::historyHotwords).release(0, {{QStringLiteral("OKR"), 4}});
    ASSERT_TRUE(test::runUntil([&] { return rig.fake->on(&ApiPort::markPhrasesDone).callCount() == 1; }));
    // Gives a late second call or a snackbar the chance to appear before their absence is checked.
    test::drainEvents();
    EXPECT_EQ(rig.fake->on(&ApiPort::createPhrases).callCount(), 1u);
    EXPECT_EQ(std::get<1>(rig.fake->on(&ApiPort::markPhrasesDone).lastCall()), QStringLiteral("p-9"));
    EXPECT_EQ(test::findByKey(rig.window.get(), QStringLiteral("app-snackbar")), nullptr);
}

// Consent comes before any of the cloud calls, the meeting id included. Once it is granted, a
// failure to start must reach the page right away instead of being left to the watchdog.
TEST_F(ImportStateTest, NoCloudCallWithoutConsentAndAFailedStartIsShownAtOnce)
{
    // Both outcomes put the page back to the selected file with its path kept, so the user can
    // start again without choosing it a second time.
    for (const ConsentOutcome outcome : {ConsentOutcome::declined, ConsentOutcome::failed}) {
        rig.setConsent(outcome);
        start();
        EXPECT_EQ(state->phase(), ImportPhase::selected);
        EXPECT_EQ(state->filePath(), QStringLiteral("/tmp/call.wav"));
    }
    // One question for each start: an earlier refusal is not remembered as the answer.
    EXPECT_EQ(rig.consentAsked, 2);
    for (const char* name : {"generateMeetingId", "hotwordExtract", "historyHotwords", "importAudioUpload"}) {
        EXPECT_EQ(calls(QString::fromLatin1(name)), 0u) << name;
    }

    rig.setConsent(ConsentOutcome::granted);
    // The failure arrives through the stream, after the call itself has returned. The clock is not
    // advanced here, so the watchdog cannot be what ends the import.
    upload().failSetup(QStringLiteral("UNAUTHORIZED"), QStringLiteral("no session"));
    start();
    ASSERT_TRUE(test::runUntil([&] { return state->phase() == ImportPhase::failed; }, 1000))
        << "a stream that could not be set up fails the import now, not after three hours";
    // Built with the shared error mapping, so this check follows a change in the wording.
    EXPECT_EQ(state->errorText(), core::errorMessageFor(core::QsException::fromApiError(core::ApiError(
                                      QStringLiteral("UNAUTHORIZED"), QStringLiteral("no session")))));
    EXPECT_FALSE(state->uploadCompleted());

    struct Failure {
        const char* name;
        // Runs after the new page is built and before start(), so it affects only the calls made
        // by the start.
        std::function<void()> arrange;
        const char* logged;
    };
    // The order matters: the first row leaves generateMeetingId failing, and the second has to
    // give it its reply back to get as far as the upload call.
    const std::vector<Failure> failures{
        {"no meeting id",
         [&] {
             rig.fake->on(&ApiPort::generateMeetingId)
                 .fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
         },
         "importing: generateMeetingId failed: code=NETWORK_ERROR, message=offline"},
        {"the upload call throws",
         [&] {
             rig.fake->on(&ApiPort::generateMeetingId).reply(kMeetingId);
             // Throws out of the call itself, before there is a stream to report an error, unlike
             // the setup failure above.
             upload().throwOnce(std::make_exception_ptr(core::CoreStateError("not ready")));
         },
         "importing: importAudioUpload start failed: not ready"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        state = std::make_unique<ImportPageState>(rig.window.get(), std::nullopt);
        f.arrange();
        test::LogCapture errors;
        start();
        // Read without waiting: both failures are settled by the time the awaited start has
        // finished, and the starting flag is cleared with them.
        EXPECT_EQ(state->phase(), ImportPhase::failed);
        EXPECT_FALSE(state->starting());
        EXPECT_TRUE(errors.lines({.level = core::QsLogLevel::error}).contains(QString::fromUtf8(f.logged)))
            << errors.lines({.level = core::QsLogLevel::error}).join('\n').toStdString();
    }
}

TEST_F(ImportStateTest, ProgressStreamAndMeetingStateEvents)
{
    start();
    // A total of 0 must not reach the division.
    upload().add(progressEvent(ImportProgress::Uploading{0, 0}));
    EXPECT_EQ(state->progress(), 0.0) << "a total of 0 shows 0";
    // 9 of 4 would be 2.25, which is held at 1.0.
    upload().add(progressEvent(ImportProgress::Uploading{9, 4}));
    EXPECT_EQ(state->progress(), 1.0) << "a count past its total shows at most all";

    auto& states = rig.fake->on(&ApiPort::meetingStateStream);
    // The stream carries the states of other meetings too, so the page has to compare the id
    // before it acts.
    states.add(stateEvent(QStringLiteral("other"), MeetingStateStatus::ended));
    test::drainEvents();
    EXPECT_EQ(rig.location(), QStringLiteral("/importing")) << "another meeting's end";
    states.add(stateEvent(kMeetingId, MeetingStateStatus::aborted, QStringLiteral("识别服务中断")));
    EXPECT_EQ(state->phase(), ImportPhase::failed);
    EXPECT_EQ(state->errorText(), QStringLiteral("识别服务中断"));
    // An abort reported by the stream and a watchdog timeout both end in the failed phase; this
    // flag tells them apart.
    EXPECT_FALSE(state->timedOut());

    // Clears the phase and the chosen file but keeps the typed title.
    state->resetImport();
    EXPECT_EQ(state->phase(), ImportPhase::idle);
    EXPECT_EQ(state->title(), QStringLiteral("周会")) << "the form stays for the next attempt";
    EXPECT_EQ(state->fileName(), std::nullopt);

    // The fake gives out the same meeting id again, so the events below match this second attempt.
    start();
    // No UploadCompleted has been sent in this attempt: the meeting's own end outranks the
    // upload's progress.
    states.add(stateEvent(kMeetingId, MeetingStateStatus::ended));
    ASSERT_TRUE(test::runUntil([&] { return rig.location() == QStringLiteral("/postmeeting/m-imp"); }))
        << "the end opens the minutes even before the upload completed";

    // The failure brings an empty message, so the page shows its general upload text instead of a
    // blank one.
    upload().add(progressEvent(ImportProgress::Failed{kMeetingId, QString()}));
    EXPECT_EQ(state->errorText(), QStringLiteral("上传失败，请重试"));
}

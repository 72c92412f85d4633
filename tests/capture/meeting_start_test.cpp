// The live page's start sequence behind the consent gate, over the fake port with held replies.
#include "capture/live/live_transcript_controller.h"
#include "meeting_page_test_support.h"
#include "shared/live/meeting_controller.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;
using shell::AutoStartEntry;
using shell::PreMeetingSnapshot;

namespace {

// Each copy is one UTF-16 unit and one code point, so the length is n whichever way it is counted.
QString repeat(int n)
{
    return QString(n, QChar(u'会'));
}

} // namespace

// Checks which optional calls a start makes for a given context. A title of 20 characters brings
// the extraction and one of 19 does not. The phrase table needs hotwords from some source: the
// extraction, a participant's name, or the terms of the work background. With none of them the
// meeting starts without hotwords or phrases.
TEST(MeetingStart, ContextDecidesExtractionAndPhraseTable)
{
    // snapshot and terms are the input, the three flags the expected outcome. phrases and
    // hotwordsPassed agree in these rows; they differ once createPhrases fails, as in the next
    // test.
    struct Case {
        const char* name;
        PreMeetingSnapshot snapshot;
        std::optional<QStringList> terms;
        bool extraction;
        bool phrases;
        bool hotwordsPassed;
    };
    const core::Participant alice{QStringLiteral("张伟"), std::nullopt};
    const std::vector<Case> cases{
        {"all empty: only the id", {}, std::nullopt, false, false, false},
        {"extractable 19", {.title = repeat(19)}, std::nullopt, false, false, false},
        {"extractable 20", {.title = repeat(20)}, std::nullopt, true, true, true},
        {"participants only: local hotwords", {.participants = {alice}}, std::nullopt, false, true, true},
        {"terms only", {}, QStringList{QStringLiteral("飞书")}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig per row starts the call counts and the meeting state afresh, so a count of 1
        // belongs to this row.
        LivePageRig rig;
        rig.port->on(&ApiPort::getWorkBackground).reply(c.terms);
        rig.port->on(&ApiPort::hotwordExtract).reply({core::Hotword{QStringLiteral("热词"), 5}});
        rig.port->on(&ApiPort::createPhrases).reply(core::PhraseSetResult{QStringLiteral("ph-1"), true});
        rig.open(AutoStartEntry{c.snapshot});
        // The page is tested for null first, because the condition can run before the route has
        // built it.
        ASSERT_TRUE(runUntil([&] { return rig.page() && rig.page()->fields().meetingId.has_value(); }));
        EXPECT_EQ(rig.port->on(&ApiPort::hotwordExtract).callCount(), c.extraction ? 1u : 0u);
        EXPECT_EQ(rig.port->on(&ApiPort::createPhrases).callCount(), c.phrases ? 1u : 0u);
        // The recorded arguments are read by position: 0 is the id, 1 the title, 4 is present only
        // with a phrase table, and 5 holds the hotwords.
        const auto& start = rig.port->on(&ApiPort::meetingStart).lastCall();
        EXPECT_EQ(std::get<0>(start), QStringLiteral("m-gen"));
        EXPECT_EQ(std::get<1>(start).has_value(), !c.snapshot.title.isEmpty());
        EXPECT_EQ(std::get<4>(start).has_value(), c.phrases);
        EXPECT_EQ(std::get<5>(start).has_value(), c.hotwordsPassed);
        EXPECT_EQ(rig.meetings().state().currentRecordingId, QStringLiteral("m-gen"));
        EXPECT_TRUE(rig.logs.filter(QStringLiteral("⏱️ [meetingStart_success")).size() == 1);
    }
}

// Neither optional step may block the start. The 25 characters of title bring the extraction,
// which fails; the participant still yields hotwords locally, so createPhrases is tried and fails
// too. The meeting then starts with hotwords but no phrase argument, and one log line for each
// failure.
TEST(MeetingStart, ExtractionAndPhraseFailuresDegrade)
{
    LivePageRig rig;
    rig.port->on(&ApiPort::hotwordExtract).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    rig.port->on(&ApiPort::createPhrases).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    rig.open(AutoStartEntry{{.title = repeat(25), .participants = {{QStringLiteral("李娜"), std::nullopt}}}});
    ASSERT_TRUE(runUntil([&] { return rig.page()->fields().meetingId.has_value(); }));
    const auto& start = rig.port->on(&ApiPort::meetingStart).lastCall();
    EXPECT_FALSE(std::get<4>(start).has_value());
    ASSERT_TRUE(std::get<5>(start).has_value());
    EXPECT_FALSE(std::get<5>(start)->isEmpty()); // the participant's hotwords
    EXPECT_EQ(rig.logs.filter(QStringLiteral("hotwordExtract failed, degrade to empty")).size(), 1);
    EXPECT_EQ(rig.logs.filter(QStringLiteral("createPhrases failed, degrade to null")).size(), 1);
}

// A cancel that arrives while the extraction is under way must keep the native start from being
// called. An id generated for this attempt is then marked aborted, while the id of an existing
// draft is not. With the page gone as well, no abort is sent even for a generated id.
TEST(MeetingStart, ACancelDuringExtractionAbortsOnlyAGeneratedId)
{
    struct Case {
        const char* name;
        std::optional<QString> draft;
        bool leavePage;
        std::size_t aborts;
    };
    for (const Case& c :
         {Case{"generated id", std::nullopt, false, 1u}, Case{"draft id", QStringLiteral("d-1"), false, 0u},
          Case{"page gone", std::nullopt, true, 0u}}) {
        SCOPED_TRACE(c.name);
        LivePageRig rig;
        // The held reply stops the sequence between the generated or draft id and the native
        // start, which is where the cancel has to land.
        auto& extract = rig.port->on(&ApiPort::hotwordExtract).hold();
        rig.open(AutoStartEntry{{.title = repeat(30), .draftMeetingId = c.draft}});
        ASSERT_TRUE(runUntil([&] { return extract.callCount() == 1u; }));
        rig.meetings().cancelPending();
        if (c.leavePage) {
            rig.router->go(shell::locations::meetings);
            drainEvents();
        }
        extract.release(0, {});
        // Settling before the counts are read gives a late meetingStart or markAborted the chance
        // to show up, so a count of 0 means something.
        ASSERT_TRUE(rig.port->settle());
        EXPECT_EQ(rig.port->on(&ApiPort::meetingStart).callCount(), 0u);
        EXPECT_EQ(rig.port->on(&ApiPort::markAborted).callCount(), c.aborts);
        EXPECT_FALSE(rig.meetings().state().currentRecordingId.has_value());
    }
}

// Once the native start has been called, leaving the page does not undo it. Its reply must still
// set the recording id and store the materials, though no page is there to show the result.
TEST(MeetingStart, APageLeftDuringTheNativeStartStillRecordsTheMeeting)
{
    LivePageRig rig;
    auto& start = rig.port->on(&ApiPort::meetingStart).hold();
    // The second number counts skipped materials, as the joined note in MaterialsOfAStartedMeeting
    // shows for 2. The empty snack text at the end therefore means that a note was held back, not
    // that there was nothing to tell.
    rig.port->on(&ApiPort::insertPreMeetingMaterials).reply(core::MaterialInsertResult{0, 1, 0});
    rig.open(AutoStartEntry{{.materials = {material(QStringLiteral("k1"), QStringLiteral("正文"))}}});
    ASSERT_TRUE(runUntil([&] { return start.callCount() == 1u; }));
    rig.router->go(shell::locations::meetings);
    drainEvents();
    // The page has to be gone before the reply is released, or the test would only cover an
    // ordinary start.
    ASSERT_EQ(rig.page(), nullptr);
    start.release(0, QStringLiteral("m-gen"));
    ASSERT_TRUE(rig.port->settle());
    EXPECT_EQ(rig.meetings().state().currentRecordingId, QStringLiteral("m-gen"));
    EXPECT_EQ(rig.port->on(&ApiPort::insertPreMeetingMaterials).callCount(), 1u);
    EXPECT_EQ(rig.snackText(), QString());
}

// Starting over a running recording first releases the old meeting and only then starts the new
// one. Words of the old meeting that arrive in between must not reach the new transcript.
TEST(MeetingStart, ANewMeetingOverARecordingOneGetsNoneOfTheOldOnesTranscript)
{
    LivePageRig rig;
    rig.meetings().markStarted(QStringLiteral("m-old"));
    auto& transcript = rig.port->on(&ApiPort::transcriptStream);
    // Holding this reply keeps the old meeting in its release for as long as the test needs to
    // send the late words.
    auto& release = rig.port->on(&ApiPort::markAborted).hold();
    rig.open(AutoStartEntry{{.title = QStringLiteral("新会议")}});
    ASSERT_TRUE(runUntil([&] { return release.callCount() == 1u; }));
    EXPECT_EQ(std::get<0>(release.lastCall()), QStringLiteral("m-old"));
    // The old meeting's last words arrive while it is being released.
    transcript.add(core::TranscriptEvent{core::TranscriptKind::final_, QStringLiteral("old-1"), 0,
                                         QStringLiteral("上一场的最后一句"), 0, 900});
    // A final and a draft are both sent because the transcript keeps them in separate lists, and
    // either could leak by itself.
    transcript.add(core::TranscriptEvent{core::TranscriptKind::draft, QStringLiteral("old-2"), 0,
                                         QStringLiteral("上一场的草稿"), 1000, 1500});
    drainEvents();
    release.release(0);
    ASSERT_TRUE(runUntil([&] { return rig.page() && rig.page()->fields().meetingId.has_value(); }));
    EXPECT_EQ(rig.meetings().state().currentRecordingId, QStringLiteral("m-gen"));
    EXPECT_EQ(rig.snackText(), QStringLiteral("上一场会议已中断，可在会议记录中查看"));

    // A line of the new meeting proves that the stream is still followed. Without it, a transcript
    // that had stopped listening would also pass the check for no old words.
    transcript.add(core::TranscriptEvent{core::TranscriptKind::draft, QStringLiteral("new-1"), 0,
                                         QStringLiteral("新会议的草稿"), 0, 400});
    drainEvents();
    const capture::TranscriptViewState live = rig.providers->read(capture::liveTranscriptProvider);
    EXPECT_EQ(live.finals.size(), 0);
    ASSERT_EQ(live.drafts.size(), 1);
    EXPECT_EQ(live.drafts.front().segmentId, QStringLiteral("new-1"));
    saveScreen(rig.window.get(), QStringLiteral("meeting-start-over-a-recording-one"));
}

// Compares the stored records with the form when a draft is started. A record whose id is not a
// key in the form is deleted, and a material whose key is not a stored id is inserted. With
// mat-kept and mat-dropped stored and mat-kept and new in the form, mat-dropped is deleted, new is
// inserted and mat-kept is left alone.
TEST(MeetingStart, MaterialsOfAStartedMeeting)
{
    core::MaterialRecord keptRecord;
    keptRecord.id = QStringLiteral("mat-kept");
    core::MaterialRecord droppedRecord;
    droppedRecord.id = QStringLiteral("mat-dropped");
    struct Case {
        const char* name;
        PreMeetingSnapshot snapshot;
        bool insertFails;
        QStringList deleted;
        QStringList inserted;
        QString snack;
    };
    const std::vector<Case> cases{
        {"no draft: one insert, one joined note",
         {.materials = {material(QStringLiteral("k1"), QStringLiteral("a"))}},
         false,
         {},
         {QStringLiteral("k1")},
         QStringLiteral(
             "2 个材料与已添加内容相同，已跳过；1 个材料与已有文件同名但内容不同，已保存最新版本")},
        {"draft without materials drops what was stored",
         {.draftMeetingId = QStringLiteral("d-1")},
         false,
         {QStringLiteral("mat-kept"), QStringLiteral("mat-dropped")},
         {},
         QString()},
        {"draft keeps what the form lists and adds only the new",
         {.materials = {material(QStringLiteral("mat-kept"), QStringLiteral("a")),
                        material(QStringLiteral("new"), QStringLiteral("b"))},
          .draftMeetingId = QStringLiteral("d-1")},
         false,
         {QStringLiteral("mat-dropped")},
         {QStringLiteral("new")},
         QStringLiteral(
             "2 个材料与已添加内容相同，已跳过；1 个材料与已有文件同名但内容不同，已保存最新版本")},
        {"a failed insert deletes nothing kept",
         {.materials = {material(QStringLiteral("mat-kept"), QStringLiteral("a")),
                        material(QStringLiteral("new"), QStringLiteral("b"))},
          .draftMeetingId = QStringLiteral("d-1")},
         true,
         {QStringLiteral("mat-dropped")},
         {QStringLiteral("new")},
         QStringLiteral("材料保存失败，纪要可能缺少相关背景")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LivePageRig rig;
        // The row without a draft gets these records as well, and its empty list of deletions
        // shows that they are left alone there.
        rig.port->on(&ApiPort::listMaterials).reply({keptRecord, droppedRecord});
        if (c.insertFails) {
            rig.port->on(&ApiPort::insertPreMeetingMaterials)
                .fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("db"));
        } else {
            // These numbers make the joined note: 2 skipped as identical, 1 saved over an older
            // version. The row without materials has the same reply ready but shows no note, since
            // it inserts nothing.
            rig.port->on(&ApiPort::insertPreMeetingMaterials).reply(core::MaterialInsertResult{0, 2, 1});
        }
        rig.open(AutoStartEntry{c.snapshot});
        ASSERT_TRUE(runUntil([&] { return rig.page()->fields().meetingId.has_value(); }));
        // The id alone does not prove that the material calls are over, so the port is settled
        // before they are collected.
        ASSERT_TRUE(rig.port->settle());
        QStringList deleted;
        for (const auto& call : rig.port->on(&ApiPort::deleteMaterial).calls()) {
            deleted << std::get<0>(call);
        }
        // The lists are compared in order, so the deletions must follow the order of the stored
        // records.
        EXPECT_EQ(deleted, c.deleted);
        // Records are removed one id at a time. This other delete call must stay unused even in
        // the row that drops both records.
        EXPECT_EQ(rig.port->on(&ApiPort::deletePreMeetingMaterials).callCount(), 0u);
        QStringList inserted;
        for (const auto& call : rig.port->on(&ApiPort::insertPreMeetingMaterials).calls()) {
            for (const auto& m : std::get<1>(call)) {
                inserted << m.materialKey;
            }
        }
        EXPECT_EQ(inserted, c.inserted);
        EXPECT_EQ(rig.snackText(), c.snack);
        EXPECT_EQ(rig.logs.filter(QStringLiteral("partial failure")).size(), 0);
    }
}

// A declined and a failed gate end the same way: back on the pre-meeting page, with no id
// generated. The count for generateMeetingId shows that consent is asked before an id is made.
TEST(MeetingStart, ConsentRefusedStartsNothing)
{
    for (auto gate : {capture::ConsentGateResult::declined, capture::ConsentGateResult::failed}) {
        LivePageRig rig;
        rig.gate = gate;
        rig.open(AutoStartEntry{{.title = QStringLiteral("周会")}});
        // No meeting id will appear to wait for, so the test waits until the port has nothing left
        // to answer.
        ASSERT_TRUE(rig.port->settle());
        EXPECT_EQ(rig.port->on(&ApiPort::generateMeetingId).callCount(), 0u);
        EXPECT_EQ(rig.port->on(&ApiPort::meetingStart).callCount(), 0u);
        EXPECT_EQ(rig.router->location(), shell::locations::preMeeting);
    }
}

// A port error on the start gives a message that the page and the snack bar share. A plain
// exception while the id is made carries no error code, so the page shows its generic text. The
// separate blocks end the first rig, and put its gate back, before the second one is built.
TEST(MeetingStart, AFailedStartShowsTheUserMessageAndAFailedIdTheGenericOne)
{
    {
        LivePageRig rig;
        rig.port->on(&ApiPort::meetingStart).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        rig.open(AutoStartEntry{});
        ASSERT_TRUE(runUntil([&] { return rig.page()->fields().initError.has_value(); }));
        // A failed start must also clear the busy state, and the check of starting below asks the
        // same after a failed id.
        EXPECT_FALSE(rig.page()->fields().busy);
        EXPECT_FALSE(rig.meetings().state().currentRecordingId.has_value());
        EXPECT_EQ(rig.snackText(), *rig.page()->fields().initError);
    }
    {
        LivePageRig rig;
        rig.port->on(&ApiPort::generateMeetingId)
            .throwAtCall(std::make_exception_ptr(std::runtime_error("no id")));
        rig.open(AutoStartEntry{});
        ASSERT_TRUE(runUntil([&] { return rig.page()->fields().initError.has_value(); }));
        EXPECT_EQ(*rig.page()->fields().initError, QStringLiteral("初始化失败，请重试"));
        EXPECT_FALSE(rig.page()->fields().starting);
    }
}

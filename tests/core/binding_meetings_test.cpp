// The wire layouts of meetings, live capture, transcript, speakers, materials and hotwords, through
// the port over the fake core.
#include "binding_test_support.h"

using namespace norvale::core;
using namespace norvale::test;

namespace {

// The input shared by the draft, insert and import rows. It must stay in step with
// agendaMaterialBytes(), which spells out the same values by hand: a change to one alone fails
// every row that uses the pair.
PreMeetingMaterialInput agendaMaterial()
{
    // The values are matched to fields by position, and three of them are strings, so their order
    // matters here.
    return PreMeetingMaterialInput{q("k1"), q("议程.md"), FileType::md, q("第一项")};
}

// agendaMaterial() on the wire: key, name, FileType.md (index 8), text.
Bytes agendaMaterialBytes()
{
    // No field is optional, so there are no presence bytes. The block has no count either: each
    // row writes the i32 list count itself before adding it with raw(). The 8 is the position of
    // md in FileType, so inserting an enumerator ahead of it would change the wire value.
    return WireBytes().text("k1").text("议程.md").i32(8).text("第一项");
}

} // namespace

// Covers the two ways a value can be missing: an optional that is absent takes a single zero byte,
// while an empty plain text or list takes a four-byte zero. Mixing them up shifts every later
// field by three bytes.
TEST_F(GoldenBindingTest, MeetingsAndLiveCapture)
{
    // One participant has a role and the other has none, so both forms of the optional second text
    // are exercised in one list.
    const QList<Participant> participants = {{q("王总"), q("主持")}, {q("李四"), std::nullopt}};
    // The count 2 comes first, then each name with its role flag: 1 and the role text, or 0 and
    // nothing more. The presence byte of the list as a whole is left to the row that uses these
    // bytes.
    const Bytes participantBytes = WireBytes().i32(2).text("王总").u8(1).text("主持").text("李四").u8(0);
    // Boolean answers take two bytes, the opening zero and the value. setMicMuted sends 1 and gets
    // 0 back, so its "false" must come from the reply and not from the argument. In the
    // listMeetings reply, status 3 decodes to ended, and the last three fields are four-byte
    // numbers, which is why hasNote renders as 1 and not as true.
    expectCalls({
        {"generateMeetingId", [&] { return pendingText(port->generateMeetingId()); }, 29, Bytes{},
         WireBytes().u8(0).text("m-new"), "m-new"},
        {"meetingStart with only an id: the id, then five absence bytes",
         [&] {
             // All five optionals are absent, and each still writes its own zero byte; leaving one
             // out would make the next field be read in its place.
             return pendingText(port->meetingStart(q("m-1"), std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt, std::nullopt));
         },
         68, WireBytes().text("m-1").u8(0).u8(0).u8(0).u8(0).u8(0), WireBytes().u8(0).text("m-1"), "m-1"},
        {"meetingStart with everything",
         [&] {
             // Every optional now carries a leading 1. An optional list therefore has two heads,
             // the presence byte and then the i32 count, as in 1, 1, "KPI", 4 for the single
             // hotword.
             return pendingText(port->meetingStart(q("m-2"), q("周会"), q("进度"), participants, q("pt-1"),
                                                   QList<Hotword>{{q("KPI"), 4}}));
         },
         68,
         WireBytes()
             .text("m-2")
             .u8(1)
             .text("周会")
             .u8(1)
             .text("进度")
             .u8(1)
             .raw(participantBytes)
             .u8(1)
             .text("pt-1")
             .u8(1)
             .i32(1)
             .text("KPI")
             .i32(4),
         WireBytes().u8(0).text("m-2"), "m-2"},
        {"meetingSaveDraft without a draft id: 0, the title even when empty, ..., the materials",
         [&] {
             // The draft id, the third and the fourth arguments are optional and take one byte
             // each when absent. The title and the materials are not, so empty ones take four
             // bytes each: 1 + 4 + 1 + 1 + 4 makes 11 bytes in all.
             return pendingText(
                 port->meetingSaveDraft(std::nullopt, QString(), std::nullopt, std::nullopt, {}));
         },
         67, WireBytes().u8(0).i32(0).u8(0).u8(0).i32(0), WireBytes().u8(0).text("d-1"), "d-1"},
        {"meetingSaveDraft over a draft",
         [&] {
             // The two lists are framed differently although each holds one entry: the optional
             // participants write 1 and then the count, the materials only the count.
             return pendingText(port->meetingSaveDraft(q("d-1"), q("周会"), q("议程"),
                                                       QList<Participant>{{q("王总"), std::nullopt}},
                                                       {agendaMaterial()}));
         },
         67,
         WireBytes()
             .u8(1)
             .text("d-1")
             .text("周会")
             .u8(1)
             .text("议程")
             .u8(1)
             .i32(1)
             .text("王总")
             .u8(0)
             .i32(1)
             .raw(agendaMaterialBytes()),
         WireBytes().u8(0).text("d-1"), "d-1"},
        {"pause", [&] { return pendingText(port->pause(q("m-1"))); }, 64, WireBytes().text("m-1"),
         WireBytes().u8(0), "done"},
        {"resume", [&] { return pendingText(port->resume(q("m-1"))); }, 66, WireBytes().text("m-1"),
         WireBytes().u8(0), "done"},
        {"endFast", [&] { return pendingText(port->endFast(q("m-1"))); }, 63, WireBytes().text("m-1"),
         WireBytes().u8(0), "done"},
        {"markAborted", [&] { return pendingText(port->markAborted(q("m-1"))); }, 59, WireBytes().text("m-1"),
         WireBytes().u8(0), "done"},
        {"reconnectNow", [&] { return pendingText(port->reconnectNow(q("m-1"))); }, 78,
         WireBytes().text("m-1"), WireBytes().u8(0), "done"},
        {"setMicMuted: one byte and no meeting id", [&] { return pendingText(port->setMicMuted(true)); }, 83,
         WireBytes().u8(1), WireBytes().u8(0).u8(0), "false"},
        {"isDriverAlive", [&] { return pendingText(port->isDriverAlive()); }, 50, Bytes{},
         WireBytes().u8(0).u8(1), "true"},
        {"cleanupOtherOrphans", [&] { return pendingText(port->cleanupOtherOrphans(q("m-keep"))); }, 15,
         WireBytes().text("m-keep"), WireBytes().u8(0), "done"},
        {"deleteMeeting", [&] { return pendingText(port->deleteMeeting(q("m-1"))); }, 23,
         WireBytes().text("m-1"), WireBytes().u8(0), "done"},
        {"listMeetings: the handle alone", [&] { return pendingText(port->listMeetings()); }, 53, Bytes{},
         WireBytes()
             .u8(0)
             .i32(1)
             .text("m-1")
             .text("")
             .i64(1700000000000)
             .u8(0)
             .u8(0)
             .i32(3)
             .text("live")
             .i64(0)
             .u8(0)
             .u8(0)
             .u8(0)
             .i32(1)
             .i32(2)
             .i32(1),
         "[MeetingSummary(id: m-1, title: , startedAt: 1700000000000, endedAt: null, agenda: null, status: "
         "MeetingStatus.ended, source: live, resumeCount: 0, participants: null, hotwords: null, "
         "notePreview: null, "
         "titleGenerated: 1, speakerCount: 2, hasNote: 1)]"},
    });
}

// Speaker numbers are signed four-byte values, and record layouts differ even where the fields
// look alike: a SegmentRecord starts with the segment id, a KeySegment with the meeting id.
TEST_F(GoldenBindingTest, TranscriptSpeakersAndSegments)
{
    // The speaker of -1 must survive decoding; read unsigned, it would render as 4294967295.
    // Source 1 decodes to final_. The two speaker records show the label's flag both ways: 1 with
    // a text, and 0, which renders as null.
    expectCalls({
        {"getFinalSegments", [&] { return pendingText(port->getFinalSegments(q("m-1"))); }, 31,
         WireBytes().text("m-1"),
         WireBytes().u8(0).i32(1).text("s-1").text("m-1").i32(-1).text("大家好").i64(0).i64(1500).i32(1).i64(
             5),
         "[SegmentRecord(segmentId: s-1, meetingId: m-1, speaker: -1, text: 大家好, startMs: 0, endMs: 1500, "
         "source: SegmentSource.final_, createdAt: 5)]"},
        {"getKeySegments", [&] { return pendingText(port->getKeySegments(q("m-1"))); }, 32,
         WireBytes().text("m-1"), WireBytes().u8(0).i32(1).text("m-1").text("s-1").i64(0).i32(1).text("要点"),
         "[KeySegment(meetingId: m-1, segmentId: s-1, startMs: 0, speaker: 1, text: 要点)]"},
        {"setSegmentKeyed: meeting, segment, one byte",
         [&] { return pendingText(port->setSegmentKeyed(q("m-1"), q("s-1"), true)); }, 84,
         WireBytes().text("m-1").text("s-1").u8(1), WireBytes().u8(0), "done"},
        {"getSpeakers", [&] { return pendingText(port->getSpeakers(q("m-1"))); }, 40, WireBytes().text("m-1"),
         WireBytes().u8(0).i32(2).i32(0).text("spk0").u8(1).text("王总").i32(1).text("spk1").u8(0),
         "[SpeakerRecord(speaker: 0, name: spk0, label: 王总), SpeakerRecord(speaker: 1, name: spk1, label: "
         "null)]"},
        {"labelSpeaker without a label ends with one zero byte after the number",
         [&] { return pendingText(port->labelSpeaker(q("m-1"), 2, std::nullopt)); }, 88,
         WireBytes().text("m-1").i32(2).u8(0), WireBytes().u8(0), "done"},
        {"labelSpeaker with a label", [&] { return pendingText(port->labelSpeaker(q("m-1"), 0, q("王总"))); },
         88, WireBytes().text("m-1").i32(0).u8(1).text("王总"), WireBytes().u8(0), "done"},
    });
}

// Enum values cross the wire as four-byte indexes in both directions, so the order of the
// enumerators is part of the format.
TEST_F(GoldenBindingTest, MeetingMaterials)
{
    // In these replies 6 decodes to pdf and 8 to md, while the 2 after the record's text is the
    // status ready. The insert result uses 0, 1 and 2 so that its three counts, all of the same
    // width, cannot be swapped unnoticed.
    expectCalls({
        {"materialInfo", [&] { return pendingText(port->materialInfo(q("/docs/方案.pdf"))); }, 61,
         WireBytes().text("/docs/方案.pdf"), WireBytes().u8(0).text("k1").text("内容").i32(6),
         "MaterialInfo(materialKey: k1, text: 内容, fileType: FileType.pdf)"},
        {"insertPreMeetingMaterials writes the meeting id before the list",
         [&] { return pendingText(port->insertPreMeetingMaterials(q("m-1"), {agendaMaterial()})); }, 48,
         WireBytes().text("m-1").i32(1).raw(agendaMaterialBytes()), WireBytes().u8(0).i32(0).i32(1).i32(2),
         "MaterialInsertResult(failedCount: 0, skippedCount: 1, replacedCount: 2)"},
        {"deletePreMeetingMaterials", [&] { return pendingText(port->deletePreMeetingMaterials(q("m-1"))); },
         25, WireBytes().text("m-1"), WireBytes().u8(0), "done"},
        {"listMaterials", [&] { return pendingText(port->listMaterials(q("m-1"))); }, 55,
         WireBytes().text("m-1"),
         WireBytes().u8(0).i32(1).text("id1").text("m-1").text("议程.md").i32(8).text("第一项").i32(2).i64(7),
         "[MaterialRecord(id: id1, meetingId: m-1, fileName: 议程.md, fileType: FileType.md, text: 第一项, "
         "status: "
         "PreMeetingMaterialStatus.ready, createdAt: 7)]"},
        {"deleteMaterial", [&] { return pendingText(port->deleteMaterial(q("id1"))); }, 24,
         WireBytes().text("id1"), WireBytes().u8(0), "done"},
    });
}

// Hotwords are written as a text and a four-byte weight, the same in requests and replies.
TEST_F(GoldenBindingTest, Hotwords)
{
    // The context is one text, line breaks included. An empty reply list is just a zero count and
    // renders as []. markPhrasesDone tells an empty list from an absent one: it sends 1 and then a
    // zero count, where absence would be a single zero byte.
    expectCalls({
        {"hotwordExtract: the context, then the flag",
         [&] { return pendingText(port->hotwordExtract(q("周会\n【术语】\nKPI"), true)); }, 44,
         WireBytes().text("周会\n【术语】\nKPI").u8(1), WireBytes().u8(0).i32(1).text("KPI").i32(4),
         "[Hotword(text: KPI, weight: 4)]"},
        {"historyHotwords", [&] { return pendingText(port->historyHotwords()); }, 6, Bytes{},
         WireBytes().u8(0).i32(0), "[]"},
        {"createPhrases writes the list before the meeting id",
         [&] {
             // Nothing marks the end of the list; only the leading count of 2 tells the reader
             // that the text after the second weight is the meeting id and not a third hotword.
             return pendingText(port->createPhrases({{q("KPI"), 4}, {q("王总"), 3}}, q("m-1")));
         },
         21, WireBytes().i32(2).text("KPI").i32(4).text("王总").i32(3).text("m-1"),
         WireBytes().u8(0).text("pt-1").u8(1), "PhraseSetResult(phraseId: pt-1, created: true)"},
        {"markPhrasesDone with no hotwords: present, then a zero count",
         [&] { return pendingText(port->markPhrasesDone(q("m-1"), QString(), QList<Hotword>{})); }, 60,
         WireBytes().text("m-1").i32(0).u8(1).i32(0), WireBytes().u8(0), "done"},
    });
}

// Import events are a tagged union: the four-byte tag decides what follows. Tag 0 is uploading
// with two eight-byte numbers, tag 2 is transcribing with nothing after it.
TEST_F(GoldenBindingTest, MeetingStreams)
{
    // The import's set-up reply carries a task id that does not appear in the collected item. In
    // the meeting state event the last two zero bytes mean different things: the first is an
    // absent message, rendered as null, the second is persistFailed being false. The meeting id
    // there is optional too, hence the 1 before it.
    expectStreams({
        {"importAudioUpload: four plain texts, two lists, then the sink",
         [&] {
             // Two empty texts and two empty lists give the same sixteen zero bytes in whatever
             // order they are written, so this row cannot prove their order; the next one does.
             return collectItems(
                 port->importAudioUpload(q("/m/会议.mp3"), q("m-9"), QString(), QString(), {}, {}));
         },
         46, WireBytes().text("/m/会议.mp3").text("m-9").i32(0).i32(0).i32(0).i32(0), Bytes{},
         WireBytes().u8(0).text("task-1"), WireBytes().u8(0).i32(0).u64(10).u64(100),
         "ImportProgress.uploading(uploaded: 10, total: 100)"},
        {"importAudioUpload with participants and materials",
         [&] {
             // Distinct values fix the order of the texts and lists. Here the participants are a
             // plain list with no presence byte before the count, unlike in meetingStart, though a
             // missing role still takes its own zero byte.
             return collectItems(port->importAudioUpload(q("/m/a.wav"), q("m-9"), q("周会"), q("议程"),
                                                         {{q("王总"), std::nullopt}}, {agendaMaterial()}));
         },
         46,
         WireBytes()
             .text("/m/a.wav")
             .text("m-9")
             .text("周会")
             .text("议程")
             .i32(1)
             .text("王总")
             .u8(0)
             .i32(1)
             .raw(agendaMaterialBytes()),
         Bytes{}, WireBytes().u8(0).text("task-2"), WireBytes().u8(0).i32(2),
         "ImportProgress.transcribing()"},
        {"meetingStateStream", [&] { return collectItems(port->meetingStateStream()); }, 72, Bytes{}, Bytes{},
         WireBytes().u8(0), WireBytes().u8(0).u8(1).text("m-1").i32(0).u8(1).u8(0).u8(0),
         "MeetingStateEvent(meetingId: m-1, status: MeetingStateStatus.recording, asrConnected: true, "
         "message: null, "
         "persistFailed: false)"},
        {"transcriptStream", [&] { return collectItems(port->transcriptStream()); }, 73, Bytes{}, Bytes{},
         WireBytes().u8(0), WireBytes().u8(0).i32(1).text("s-1").i32(0).text("你好").i64(0).i64(1500),
         "TranscriptEvent(kind: TranscriptKind.final_, segmentId: s-1, speaker: 0, text: 你好, startMs: 0, "
         "endMs: "
         "1500)"},
    });
}

// The wire layouts of minutes, transcript editing, question answering and action items, through the
// port over the fake core.
#include "binding_test_support.h"

using namespace norvale::core;
using namespace norvale::test;

// Most arguments here are strings of one type, so the compiler would accept a wrong order and the
// expected bytes are what pins it down.
TEST_F(GoldenBindingTest, MinutesRenamingAndSharing)
{
    // The style goes out as a presence byte and a four-byte index, so detailed, index 0, is still
    // distinct from no style at all. It comes back as text instead, which is why the second
    // regenerateNote reply can leave it empty. Empty texts there decode to empty strings, not to
    // null.
    expectCalls({
        {"hasNote", [&] { return pendingText(port->hasNote(q("m-1"))); }, 43, WireBytes().text("m-1"),
         WireBytes().u8(0).u8(1), "true"},
        {"isNoteGenerating", [&] { return pendingText(port->isNoteGenerating(q("m-1"))); }, 52,
         WireBytes().text("m-1"), WireBytes().u8(0).u8(0), "false"},
        {"exportNote ends with the text markdown",
         [&] { return pendingText(port->exportNote(q("m-1"), q("markdown"))); }, 69,
         WireBytes().text("m-1").text("markdown"), WireBytes().u8(0).text("# 纪要"), "# 纪要"},
        {"exportTranscript", [&] { return pendingText(port->exportTranscript(q("m-1"))); }, 95,
         WireBytes().text("m-1"), WireBytes().u8(0).text("[00:00] 你好"), "[00:00] 你好"},
        {"saveNote writes the meeting id before the content",
         [&] { return pendingText(port->saveNote(q("m-1"), q("# 新纪要"))); }, 70,
         WireBytes().text("m-1").text("# 新纪要"), WireBytes().u8(0), "done"},
        {"regenerateNote detailed: presence 1, then the style's index",
         [&] { return pendingText(port->regenerateNote(q("m-1"), SummaryStyle::detailed)); }, 79,
         WireBytes().text("m-1").u8(1).i32(0),
         WireBytes().u8(0).text("m-1").text("正文").text("detailed").i64(9),
         "RegeneratedNote(meetingId: m-1, content: 正文, style: detailed, generatedAt: 9)"},
        {"regenerateNote actionItems",
         [&] { return pendingText(port->regenerateNote(q("m-1"), SummaryStyle::actionItems)); }, 79,
         WireBytes().text("m-1").u8(1).i32(1), WireBytes().u8(0).text("").text("").text("").i64(0),
         "RegeneratedNote(meetingId: , content: , style: , generatedAt: 0)"},
        {"shareNote", [&] { return pendingText(port->shareNote(q("m-1"), q("周会"))); }, 87,
         WireBytes().text("m-1").text("周会"), WireBytes().u8(0).text("https://share.example/x").text("1234"),
         "ShareLink(link: https://share.example/x, password: 1234)"},
        {"renameMeeting", [&] { return pendingText(port->renameMeeting(q("m-1"), q("新标题"))); }, 65,
         WireBytes().text("m-1").text("新标题"), WireBytes().u8(0), "done"},
    });
}

// Replacing and undoing mirror each other: the changes returned by replaceAll, each a segment id
// with its previous text, have the same shape as the list undoTranscriptEdit takes.
TEST_F(GoldenBindingTest, TranscriptEditingAndNetworkGaps)
{
    // In the replaceAll reply the two adjacent ones are different fields: the first is the
    // result's count, the second the length of the changes list. An undo with no changes is still
    // sent, as the meeting id and a zero count, and its answer of 0 is rendered like any other
    // number.
    expectCalls({
        {"getNetworkGaps", [&] { return pendingText(port->getNetworkGaps(q("m-1"))); }, 36,
         WireBytes().text("m-1"), WireBytes().u8(0).i32(1).text("g1").i64(100).i64(200),
         "[NetworkGap(id: g1, startMs: 100, endMs: 200)]"},
        {"replaceAll writes meeting id, find text, replacement",
         [&] { return pendingText(port->replaceAll(q("m-1"), q("旧"), q("新"))); }, 96,
         WireBytes().text("m-1").text("旧").text("新"),
         WireBytes().u8(0).i32(1).i32(1).text("s-1").text("旧文本"),
         "ReplaceAllResult(count: 1, changes: [SegmentTextChange(segmentId: s-1, previousText: 旧文本)])"},
        {"updateSegment answers a count",
         [&] { return pendingText(port->updateSegment(q("m-1"), q("s-1"), q("新"))); }, 98,
         WireBytes().text("m-1").text("s-1").text("新"), WireBytes().u8(0).i32(1), "1"},
        {"undoTranscriptEdit with no changes writes a zero count",
         [&] { return pendingText(port->undoTranscriptEdit(q("m-1"), {})); }, 97,
         WireBytes().text("m-1").i32(0), WireBytes().u8(0).i32(0), "0"},
        {"undoTranscriptEdit",
         [&] {
             // The same pair as in the replaceAll reply above, now written as a request: count 1,
             // segment id, old text. Neither text is optional, so no presence bytes come between
             // them.
             return pendingText(port->undoTranscriptEdit(q("m-1"), {{q("s-1"), q("旧文本")}}));
         },
         97, WireBytes().text("m-1").i32(1).text("s-1").text("旧文本"), WireBytes().u8(0).i32(1), "1"},
        {"addHotword", [&] { return pendingText(port->addHotword(q("m-1"), q("KPI"))); }, 45,
         WireBytes().text("m-1").text("KPI"), WireBytes().u8(0), "done"},
    });
}

// These replies nest lists and mix widths: times take eight bytes, list counts four and flags one,
// so a field read at the wrong width would misplace everything behind it.
TEST_F(GoldenBindingTest, QuestionAnsweringAndActionItems)
{
    // The limit of 200 goes out as eight bytes. Each history turn holds its own citation list,
    // whose count comes right after the turn's time: 5 as an i64, then 1 as an i32. A topic has
    // three times in a row, set to 1, 2 and 3 so that a swap is visible, with the subtitle after
    // them. An action item's due date is plain text; only itemTime is a number.
    expectCalls({
        {"chatHistoryLoad ends with the eight-byte limit",
         [&] { return pendingText(port->chatHistoryLoad(q("s-1"), 200)); }, 9,
         WireBytes().text("s-1").i64(200),
         WireBytes()
             .u8(0)
             .i32(1)
             .text("user")
             .text("进度如何")
             .i64(5)
             .i32(1)
             .text("m-1")
             .text("周会")
             .i64(0)
             .i64(10)
             .text("摘录"),
         "[QaHistoryTurn(role: user, text: 进度如何, createdAt: 5, citations: [QaHistoryCitation(meetingId: "
         "m-1, "
         "meetingTitle: 周会, startMs: 0, endMs: 10, excerpt: 摘录)])]"},
        {"listQaTopics", [&] { return pendingText(port->listQaTopics()); }, 13, Bytes{},
         WireBytes().u8(0).i32(1).text("t1").text("话题").i64(1).i64(2).i64(3).text("副标题"),
         "[QaTopic(id: t1, title: 话题, createdAt: 1, updatedAt: 2, timeMs: 3, subtitle: 副标题)]"},
        {"createQaTopic", [&] { return pendingText(port->createQaTopic()); }, 10, Bytes{},
         WireBytes().u8(0).text("t2"), "t2"},
        {"renameQaTopic", [&] { return pendingText(port->renameQaTopic(q("t1"), q("新话题"))); }, 12,
         WireBytes().text("t1").text("新话题"), WireBytes().u8(0), "done"},
        {"deleteQaTopic", [&] { return pendingText(port->deleteQaTopic(q("t1"))); }, 11,
         WireBytes().text("t1"), WireBytes().u8(0), "done"},
        {"listOpenActionItems: five texts, a flag, an i64",
         [&] { return pendingText(port->listOpenActionItems()); }, 54, Bytes{},
         WireBytes()
             .u8(0)
             .i32(1)
             .text("m-1")
             .text("写周报")
             .text("王总")
             .text("2024-05-01")
             .text("高")
             .u8(0)
             .i64(123),
         "[ActionItem(meetingId: m-1, text: 写周报, owner: 王总, due: 2024-05-01, priority: 高, done: false, "
         "itemTime: 123)]"},
    });
}

// The position of the sink among the arguments is part of a stream's layout and differs between
// calls, so it cannot be assumed.
TEST_F(GoldenBindingTest, AnswerStream)
{
    // The block before the sink is empty and all four arguments come after it, the reverse of the
    // backup and import streams. The event is a bare text with no fields around it, and
    // "[THINKING]" is handed on unchanged like any other piece of text.
    expectStreams({
        {"ragAsk writes the sink first, then session, question, scope and one byte",
         [&] { return collectItems(port->ragAsk(q("m-1"), q("结论是什么"), q("current"), true)); }, 77,
         Bytes{}, WireBytes().text("m-1").text("结论是什么").text("current").u8(1), WireBytes().u8(0),
         WireBytes().u8(0).text("[THINKING]"), "[THINKING]"},
    });
}

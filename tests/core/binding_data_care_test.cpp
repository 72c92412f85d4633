// The wire layouts of backup, recordings, the account switches and the feedback upload, through the
// port over the fake core.
#include "binding_test_support.h"

using namespace norvale::core;
using namespace norvale::test;

// Each row gives a port call, the request bytes it must write, the reply bytes fed back and the
// text the decoded value must render to. The zero byte that opens a reply is not part of the
// value. Fields then follow by position alone, so swapping two of equal width would still decode;
// the preview's 1, 2, 3 and 4 differ so that a swap shows up in the text.
TEST_F(GoldenBindingTest, BackupPreviewAndRecordings)
{
    // Path and password are both strings, so only the bytes reveal a swap. In the last row the
    // days go out as a signed four-byte 30, while the reply's -1 has all 32 bits set and must be
    // read unsigned as 4294967295.
    expectCalls({
        {"previewBackup writes the file path before the password",
         [&] { return pendingText(port->previewBackup(q("/b/x.qsb"), q("pw-1"))); }, 5,
         WireBytes().text("/b/x.qsb").text("pw-1"),
         WireBytes().u8(0).text("acc-1").text("138****0000").i64(1).i32(2).u64(3).u64(4).text("v1"),
         "BackupPreview(accountId: acc-1, accountLabel: 138****0000, createdAt: 1, schemaVersion: 2, "
         "meetingCount: "
         "3, recordingCount: 4, backupVersion: v1)"},
        {"listRecordings", [&] { return pendingText(port->listRecordings()); }, 56, Bytes{},
         WireBytes().u8(0).i32(1).text("m-1").u64(2048).i64(7),
         "[RecordingFile(meetingId: m-1, size: 2048, createdAt: 7)]"},
        {"exportRecording", [&] { return pendingText(port->exportRecording(q("m-1"), q("/r/周会.wav"))); },
         28, WireBytes().text("m-1").text("/r/周会.wav"), WireBytes().u8(0), "done"},
        {"deleteRecording", [&] { return pendingText(port->deleteRecording(q("m-1"))); }, 26,
         WireBytes().text("m-1"), WireBytes().u8(0), "done"},
        {"deleteRecordingsBefore: four bytes of days, an unsigned count back",
         [&] { return pendingText(port->deleteRecordingsBefore(30)); }, 27, WireBytes().i32(30),
         WireBytes().u8(0).i32(-1), "4294967295"},
    });
}

// A switch travels as one byte: true is 1 in the first row, false is 0 in the second. Calls
// without arguments must write nothing at all.
TEST_F(GoldenBindingTest, AccountAndPrivacy)
{
    expectCalls({
        {"setCloudFeaturesEnabled", [&] { return pendingText(port->setCloudFeaturesEnabled(true)); }, 82,
         WireBytes().u8(1), WireBytes().u8(0), "done"},
        {"setStatsEnabled", [&] { return pendingText(port->setStatsEnabled(false)); }, 85, WireBytes().u8(0),
         WireBytes().u8(0), "done"},
        {"resetAnonId", [&] { return pendingText(port->resetAnonId()); }, 93, Bytes{}, WireBytes().u8(0),
         "done"},
        {"deleteAccount", [&] { return pendingText(port->deleteAccount()); }, 22, Bytes{}, WireBytes().u8(0),
         "done"},
    });
}

// A stream row splits the request into the bytes before the sink and those after it, then gives
// the set-up reply and one event. The event opens with its own zero byte, apart from the one in
// the set-up reply.
TEST_F(GoldenBindingTest, BackupAndFeedbackStreams)
{
    // The two backup calls take path and password in opposite orders, so neither layout can be
    // copied from the other. The counts 3 and 4 in the restore's set-up reply do not appear in the
    // collected item.
    expectStreams({
        {"exportBackup writes the password before the path; no account label is four zero bytes",
         [&] { return collectItems(port->exportBackup(q("pw-1"), q("/b/x.qsb"), QString())); }, 3,
         WireBytes().text("pw-1").text("/b/x.qsb").i32(0), Bytes{}, WireBytes().u8(0),
         WireBytes().u8(0).text("db").u64(1).u64(2).text(""),
         "BackupProgress(stage: db, done: 1, total: 2, detail: )"},
        {"restoreBackup writes the path before the password; its set-up reply carries two counts",
         [&] { return collectItems(port->restoreBackup(q("/b/x.qsb"), q("pw-1"))); }, 4,
         WireBytes().text("/b/x.qsb").text("pw-1"), Bytes{}, WireBytes().u8(0).u64(3).u64(4),
         WireBytes().u8(0).text("done").u64(0).u64(0).text(""),
         "BackupProgress(stage: done, done: 0, total: 0, detail: )"},
        {"uploadFeedback without contact or package: two zero bytes, then the list",
         [&] {
             // Each absent optional costs one zero byte, but the empty list still writes a
             // four-byte count, so six zero bytes follow the two texts.
             return collectItems(port->uploadFeedback(q("bug"), q("崩溃了"), std::nullopt, std::nullopt, {}));
         },
         90, WireBytes().text("bug").text("崩溃了").u8(0).u8(0).i32(0), Bytes{}, WireBytes().u8(0),
         WireBytes().u8(0).text("completed").i32(0).i32(1).u64(5).u64(5).u8(1).text("fb-1"),
         "FeedbackProgress(stage: completed, shotIndex: 0, shotCount: 1, sentBytes: 5, totalBytes: 5, "
         "feedbackId: "
         "fb-1)"},
        {"uploadFeedback with everything",
         [&] {
             // A present optional is a 1 and then its text. The list is its count, 2, and the bare
             // paths in order. The event's last zero byte is an absent feedbackId, rendered as
             // null.
             return collectItems(port->uploadFeedback(q("ux"), q("建议"), q("微信 abc"), q("/t/d.zip"),
                                                      {q("/t/a.png"), q("/t/b.png")}));
         },
         90,
         WireBytes()
             .text("ux")
             .text("建议")
             .u8(1)
             .text("微信 abc")
             .u8(1)
             .text("/t/d.zip")
             .i32(2)
             .text("/t/a.png")
             .text("/t/b.png"),
         Bytes{}, WireBytes().u8(0), WireBytes().u8(0).text("signing").i32(0).i32(2).u64(0).u64(0).u8(0),
         "FeedbackProgress(stage: signing, shotIndex: 0, shotCount: 2, sentBytes: 0, totalBytes: 0, "
         "feedbackId: "
         "null)"},
    });
}

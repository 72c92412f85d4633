// The transcript state of a finished meeting and its undo history over the fake port: loads that
// something newer overtook, reads that fall back to empty lists, silent refreshes, star toggles
// with their rollback, the bounded history, undo, and edits that answer after the meeting changed.
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "platform/async/detach.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/transcript_edit_history.h"
#include "support/fake_api_port.h"
#include "support/harness.h"
#include "support/log_capture.h"

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;

namespace transcript_state_test {

// The meeting id is fixed at m-1, so segments loaded as meeting m-2 still carry m-1; which meeting
// is shown comes from the id given to load. The end is derived: seg("s-2", 9000) runs from 9000 to
// 10000 ms.
core::SegmentRecord seg(const QString& id, qint64 startMs, const QString& text = QStringLiteral("文本"),
                        qint32 speaker = 0)
{
    core::SegmentRecord segment;
    segment.segmentId = id;
    segment.meetingId = QStringLiteral("m-1");
    segment.startMs = startMs;
    segment.endMs = startMs + 1000;
    segment.text = text;
    segment.speaker = speaker;
    return segment;
}

// The id is built from the start, so two gaps with the same start would share one. The default
// length of 8000 ms is well above the 3000 ms that LoadOutcomes shows being dropped.
core::NetworkGap gap(qint64 startMs, qint64 lengthMs = 8000)
{
    return core::NetworkGap{QStringLiteral("g-%1").arg(startMs), startMs, startMs + lengthMs};
}

core::KeySegment key(const QString& id, const QString& meetingId = QStringLiteral("m-1"))
{
    return core::KeySegment{meetingId, id, 0, 0, QStringLiteral("文本")};
}

// The flag is set only when the task ends normally; an exception skips that line, and the caller's
// wait then does not see it set. The flag is written through a pointer, so it has to outlive the
// detached task.
QCoro::Task<> markEnded(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

// The result goes into an optional so that "not finished" stays apart from a default value. For
// toggleKey this gives a nested optional: the outer one empty means no answer yet, the inner one
// empty means the toggle failed.
template <typename T> QCoro::Task<> keepResult(QCoro::Task<T> task, std::optional<T>* out, bool* done)
{
    *out = co_await std::move(task);
    *done = true;
}

// Turns a row into its kind and start time, so that an order of mixed rows can be compared as
// plain strings. A row that is not a segment has to be a gap, otherwise std::get throws.
QString rowText(const TranscriptRow& row)
{
    if (const auto* segment = std::get_if<core::SegmentRecord>(&row)) {
        return QStringLiteral("seg@%1").arg(segment->startMs);
    }
    return QStringLiteral("gap@%1").arg(std::get<core::NetworkGap>(row).startMs);
}

// Each test drives the real notifiers through the provider container and scripts the port
// underneath them. Replies, failures and holds have to be queued before the operation that makes
// the call.
class TranscriptStateTest : public ::testing::Test {
protected:
    PostMeetingTranscriptNotifier& transcript() { return providers->notifier(postMeetingTranscriptProvider); }
    // Returned by value, so a test can keep the result as a snapshot and compare it with a later
    // read.
    PostMeetingTranscriptState state() { return providers->read(postMeetingTranscriptProvider); }
    TranscriptEditNotifier& edits() { return providers->notifier(transcriptEditProvider); }
    TranscriptEditHistory history() { return providers->read(transcriptEditProvider); }

    // These accessors return the script of one port method by reference: the place to queue its
    // answers, to hold or release its calls and to count them.
    auto& segments() { return fake->on(&core::ApiPort::getFinalSegments); }
    auto& gaps() { return fake->on(&core::ApiPort::getNetworkGaps); }
    auto& keys() { return fake->on(&core::ApiPort::getKeySegments); }
    auto& keyed() { return fake->on(&core::ApiPort::setSegmentKeyed); }

    // Runs before the fixture's members are destroyed, so events still queued by detached tasks
    // are handled while the providers and the fake port exist.
    void TearDown() override { drainEvents(); }

    // Runs `task` to its end.
    void finish(QCoro::Task<> task)
    {
        bool done = false;
        platform::detach(QStringLiteral("test"), markEnded(std::move(task), &done));
        // ASSERT_TRUE returns from this function only. The calling test goes on after a timeout,
        // though it is already marked as failed.
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
    // A fatal assertion needs a void function, so the wait is checked with EXPECT_TRUE here. If
    // the task does not finish, the caller gets T{}, which for an optional looks like an empty
    // answer; the failed expectation tells the two apart.
    template <typename T> T result(QCoro::Task<T> task)
    {
        std::optional<T> out;
        bool done = false;
        platform::detach(QStringLiteral("test"), keepResult(std::move(task), &out, &done));
        EXPECT_TRUE(runUntil([&] { return done; }));
        return out.value_or(T{});
    }
    // Queues the segments and the stars, then runs a whole load, so the state is settled on
    // return. Gaps are not scripted here; a test that cares about them queues its own.
    void loaded(QList<core::SegmentRecord> list, QList<core::KeySegment> stars = {},
                const QString& meetingId = QStringLiteral("m-1"))
    {
        segments().replyOnce(std::move(list));
        keys().replyOnce(std::move(stars));
        finish(transcript().load(meetingId));
    }
    // The label doubles as the previous text of segment s-1. An undo that sends back the text "a"
    // can therefore be recognised as the entry pushed with the label "a".
    TranscriptEdit edit(const QString& label, const QString& meetingId = QStringLiteral("m-1"))
    {
        return TranscriptEdit{{core::SegmentTextChange{QStringLiteral("s-1"), label}}, label, meetingId};
    }

    // The order of these members matters: the fake port is built from the container, so it comes
    // after it, and destruction in reverse order removes the port first and the log capture last.
    LogCapture log;
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
};

// Runs six rounds, two overtakers times three outcomes, on the same fixture. An overtaken load has
// to stay silent about a core error, which no longer concerns what is shown, but an exception of
// an unexpected kind still leaves a trace in the log.
TEST_F(TranscriptStateTest, AnOvertakenLoadPublishesNothingButAnUnexpectedFailureIsStillLogged)
{
    enum class Overtaker { load, reset };
    enum class Outcome { success, apiError, other };
    for (const Overtaker overtaker : {Overtaker::load, Overtaker::reset}) {
        for (const Outcome outcome : {Outcome::success, Outcome::apiError, Outcome::other}) {
            SCOPED_TRACE(testing::Message()
                         << "overtaker " << int(overtaker) << ", outcome " << int(outcome));
            // The log is shared by all rounds; without clearing it, the error of an earlier round
            // would be counted again.
            log.clear();
            // Holds a single call, so the first load waits while the overtaking load of m-2 gets
            // its own reply from the queue.
            segments().holdOnce();
            bool firstDone = false;
            platform::detach(QStringLiteral("test"),
                             markEnded(transcript().load(QStringLiteral("m-1")), &firstDone));
            // The overtaker may start only once the first load has reached the port. Otherwise the
            // order of the two would not be certain.
            ASSERT_TRUE(runUntil([&] { return segments().heldCount() == 1; }));
            if (overtaker == Overtaker::load) {
                loaded({seg(QStringLiteral("b-1"), 0)}, {}, QStringLiteral("m-2"));
            } else {
                transcript().reset();
            }
            // Taken after the overtaker and before the old answer, so any difference found later
            // was published by the overtaken load.
            const PostMeetingTranscriptState before = state();
            if (outcome == Outcome::success) {
                // Index 0 is the one held call. A success brings a-1, which would replace b-1 or
                // refill the reset state if it were published.
                segments().release(0, {seg(QStringLiteral("a-1"), 0)});
            } else if (outcome == Outcome::apiError) {
                segments().releaseError(0,
                                        std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "offline")));
            } else {
                // CorePanicError stands for the unexpected kind: load reports it at error level,
                // unlike an ApiError.
                segments().releaseError(0, std::make_exception_ptr(core::CorePanicError("decoder broke")));
            }
            ASSERT_TRUE(runUntil([&] { return firstDone; }));
            EXPECT_EQ(state(), before);
            const QStringList errors = log.messages(
                {.tag = QStringLiteral("postmeeting_transcript"), .level = core::QsLogLevel::error});
            EXPECT_EQ(errors.size(), outcome == Outcome::other ? 1 : 0);
            if (outcome == Outcome::other) {
                EXPECT_TRUE(errors.value(0).startsWith(QStringLiteral("load 未预期异常: ")));
            }
        }
    }
}

// The segments are essential and the other two reads are not: a failure of gaps or stars costs
// only that list and one warning, while a failure of the segments becomes the error state without
// a warning.
TEST_F(TranscriptStateTest, LoadOutcomes)
{
    const core::ApiError offline("NETWORK_ERROR", "offline");
    const struct {
        const char* name;
        std::exception_ptr segmentsError;
        std::exception_ptr gapsError;
        std::exception_ptr keysError;
        bool expectError;
        int expectedGaps;
        int expectedKeys;
        // One prefix is expected for each warning. Only the start is compared, so the exception's
        // own text may follow it.
        QStringList warnings; // prefixes
    } cases[] = {
        {"all read", nullptr, nullptr, nullptr, false, 1, 1, {}},
        {"gaps fail: shown without them",
         nullptr,
         std::make_exception_ptr(offline),
         nullptr,
         false,
         0,
         1,
         {QStringLiteral("load getNetworkGaps(m-1) 降级空列表: ")}},
        {"key segments fail: shown without them",
         nullptr,
         nullptr,
         std::make_exception_ptr(offline),
         false,
         1,
         0,
         {QStringLiteral("load getKeySegments 降级空列表: ")}},
        {"segments fail: the error state",
         std::make_exception_ptr(offline),
         nullptr,
         nullptr,
         true,
         0,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Each read gets exactly one scripted answer, a failure or a reply, before load starts.
        if (c.segmentsError) {
            segments().failOnce(c.segmentsError);
        } else {
            segments().replyOnce({seg(QStringLiteral("s-1"), 0)});
        }
        if (c.gapsError) {
            gaps().failOnce(c.gapsError);
        } else {
            // 3000 ms does not count, 3001 ms does.
            gaps().replyOnce({gap(1000, 3000), gap(9000, 3001)});
        }
        if (c.keysError) {
            keys().failOnce(c.keysError);
        } else {
            keys().replyOnce({key(QStringLiteral("s-1"))});
        }
        // The cases share one notifier, so the last one starts with s-1 shown by the case before
        // it. Its empty segment list therefore proves that a failing load clears the old rows,
        // where a failing silent refresh keeps them.
        finish(transcript().load(QStringLiteral("m-1")));
        EXPECT_FALSE(state().loading);
        EXPECT_EQ(state().error.has_value(), c.expectError);
        if (c.expectError) {
            EXPECT_EQ(*state().error, core::errorMessageFor(core::QsException::fromApiError(offline)));
            EXPECT_TRUE(state().segments.isEmpty());
        }
        // Gap and star replies are queued in the segments-fail case too, so the zeros expected
        // there show that the error state publishes neither.
        EXPECT_EQ(state().gaps.size(), c.expectedGaps);
        EXPECT_EQ(state().keySegments.size(), c.expectedKeys);
        const QStringList warnings =
            log.messages({.tag = QStringLiteral("postmeeting_transcript"), .level = core::QsLogLevel::warn});
        // Fatal on purpose: the loop below indexes both lists with the same i and would run past
        // the shorter one if their sizes differed.
        ASSERT_EQ(warnings.size(), c.warnings.size());
        for (int i = 0; i < warnings.size(); ++i) {
            EXPECT_TRUE(warnings[i].startsWith(c.warnings[i])) << warnings[i].toStdString();
        }
    }
}

// Two things vary separately. Whether segments are shown decides between keeping the state and
// showing the error; the kind of exception decides whether a warning is logged. An ApiError leaves
// no warning even when it ends in the error state.
TEST_F(TranscriptStateTest, AFailingSilentRefreshKeepsShownSegmentsAndOtherwiseShowsTheError)
{
    const struct {
        const char* name;
        QList<core::SegmentRecord> shown;
        std::exception_ptr error;
        bool expectErrorState;
        QString warning;
    } cases[] = {
        {"segments shown, core error",
         {seg(QStringLiteral("s-1"), 0)},
         std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "x")),
         false,
         QString()},
        {"segments shown, other failure",
         {seg(QStringLiteral("s-1"), 0)},
         std::make_exception_ptr(core::CorePanicError("boom")),
         false,
         QStringLiteral("refreshSilent 未预期异常: ")},
        {"nothing shown, core error",
         {},
         std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "x")),
         true,
         QString()},
        {"nothing shown, other failure",
         {},
         std::make_exception_ptr(core::CorePanicError("boom")),
         true,
         QStringLiteral("refreshSilent 未预期异常: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loaded(c.shown);
        // Cleared after the load, so what is counted below comes from the refresh alone.
        log.clear();
        const PostMeetingTranscriptState before = state();
        segments().failOnce(c.error);
        finish(transcript().refreshSilent(QStringLiteral("m-1")));
        if (c.expectErrorState) {
            EXPECT_TRUE(state().error.has_value());
        } else {
            // Compares the whole state, so the refresh may not leave a changed loading flag or an
            // error behind either.
            EXPECT_EQ(state(), before);
        }
        const QStringList warnings =
            log.messages({.tag = QStringLiteral("postmeeting_transcript"), .level = core::QsLogLevel::warn});
        EXPECT_EQ(warnings.size(), c.warning.isEmpty() ? 0 : 1);
        if (!c.warning.isEmpty()) {
            EXPECT_TRUE(warnings.value(0).startsWith(c.warning));
        }
        // No tag is given, so this covers error messages from every source, also for the
        // unexpected exception that load would report at that level.
        EXPECT_TRUE(log.messages({.level = core::QsLogLevel::error}).isEmpty());
    }
}

// In the load round the newer load is for the same meeting, m-1. Comparing meeting ids would not
// be enough to drop the old answer; the refresh also has to notice that something newer has
// started.
TEST_F(TranscriptStateTest, ASilentRefreshOvertakenByALoadOrResetPublishesNothing)
{
    for (const bool byReset : {false, true}) {
        SCOPED_TRACE(byReset ? "reset" : "load");
        loaded({seg(QStringLiteral("a-1"), 0)});
        segments().holdOnce();
        bool done = false;
        platform::detach(QStringLiteral("test"),
                         markEnded(transcript().refreshSilent(QStringLiteral("m-1")), &done));
        // As with an overtaken load, the refresh has to be waiting at the port before the newer
        // operation runs.
        ASSERT_TRUE(runUntil([&] { return segments().heldCount() == 1; }));
        if (byReset) {
            transcript().reset();
        } else {
            loaded({seg(QStringLiteral("a-2"), 0)});
        }
        const PostMeetingTranscriptState before = state();
        // After a reset this answer would fill the emptied state again; after a load it would
        // replace a-2 with older rows.
        segments().release(0, {seg(QStringLiteral("stale"), 0)});
        ASSERT_TRUE(runUntil([&] { return done; }));
        EXPECT_EQ(state(), before);
    }
}

// Nothing overtakes the refresh here. Its answer is dropped because m-1 is shown while it was
// asked for m-2.
TEST_F(TranscriptStateTest, ASilentRefreshOfAnotherMeetingIsDropped)
{
    loaded({seg(QStringLiteral("a-1"), 0)});
    segments().holdOnce();
    bool done = false;
    platform::detach(QStringLiteral("test"),
                     markEnded(transcript().refreshSilent(QStringLiteral("m-2")), &done));
    ASSERT_TRUE(runUntil([&] { return segments().heldCount() == 1; }));
    segments().release(0, {seg(QStringLiteral("b-1"), 0)});
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(state().segments.value(0).segmentId, QStringLiteral("a-1"));
    EXPECT_EQ(state().meetingId, QStringLiteral("m-1"));
}

// The steps build on each other. The stars start as s-2, become s-2, ghost, then s-2, ghost, s-1,
// and after the failed unstar of s-2 they are ghost, s-1, s-2.
TEST_F(TranscriptStateTest, ToggleKey)
{
    loaded({seg(QStringLiteral("s-1"), 5000, QStringLiteral("第一段"), 2), seg(QStringLiteral("s-2"), 9000)},
           {key(QStringLiteral("s-2"))});

    // Starring an id that is not among the segments appends an empty entry.
    EXPECT_EQ(result(transcript().toggleKey(QStringLiteral("m-1"), QStringLiteral("ghost"))),
              std::optional(true));
    // With no segment to copy from, the entry gets start 0, speaker -1 and a null text.
    EXPECT_EQ(state().keySegments.constLast(),
              (core::KeySegment{QStringLiteral("m-1"), QStringLiteral("ghost"), 0, -1, QString()}));
    // A known segment's entry carries its time, speaker and text.
    EXPECT_EQ(result(transcript().toggleKey(QStringLiteral("m-1"), QStringLiteral("s-1"))),
              std::optional(true));
    EXPECT_EQ(state().keySegments.constLast(), (core::KeySegment{QStringLiteral("m-1"), QStringLiteral("s-1"),
                                                                 5000, 2, QStringLiteral("第一段")}));

    // A failed unstar puts the old entry back at the end.
    keyed().failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    log.clear();
    // An empty result reports the failure to the caller; the exception itself does not come out of
    // toggleKey.
    const std::optional<bool> failed =
        result(transcript().toggleKey(QStringLiteral("m-1"), QStringLiteral("s-2")));
    EXPECT_FALSE(failed.has_value());
    // Three entries again means that the removed star is back. Its place has changed, from the
    // front to the end, because the rollback appends it.
    ASSERT_EQ(state().keySegments.size(), 3);
    EXPECT_EQ(state().keySegments.constLast().segmentId, QStringLiteral("s-2"));
    EXPECT_EQ(log.messages({.level = core::QsLogLevel::warn}).size(), 1);
    EXPECT_TRUE(log.messages({.level = core::QsLogLevel::warn})
                    .value(0)
                    .startsWith(QStringLiteral("toggleKey 落库失败已回滚: ")));
}

// A rollback has to undo its own segment only. Putting back the list as it was before the first
// toggle, which was empty, would also lose the star of s-2 that the port accepted.
TEST_F(TranscriptStateTest, OverlappingTogglesRollBackOnlyTheSegmentThatFailed)
{
    loaded({seg(QStringLiteral("s-1"), 0), seg(QStringLiteral("s-2"), 1000)});
    // Unlike holdOnce, this keeps both calls waiting, so the two toggles really overlap.
    keyed().hold();
    std::optional<std::optional<bool>> first;
    std::optional<std::optional<bool>> second;
    bool firstDone = false;
    bool secondDone = false;
    platform::detach(
        QStringLiteral("test"),
        keepResult(transcript().toggleKey(QStringLiteral("m-1"), QStringLiteral("s-1")), &first, &firstDone));
    platform::detach(QStringLiteral("test"),
                     keepResult(transcript().toggleKey(QStringLiteral("m-1"), QStringLiteral("s-2")), &second,
                                &secondDone));
    ASSERT_TRUE(runUntil([&] { return keyed().heldCount() == 2; }));
    // Both stars are shown while neither call has been answered: the state changes first and is
    // taken back on failure.
    EXPECT_EQ(state().keySegments.size(), 2);
    // The first call fails and leaves the held list, so the second one has moved to index 0 for
    // the next release.
    keyed().releaseError(0, std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "offline")));
    keyed().release(0);
    ASSERT_TRUE(runUntil([&] { return firstDone && secondDone; }));
    EXPECT_EQ(*first, std::nullopt);
    EXPECT_EQ(*second, std::optional(true));
    ASSERT_EQ(state().keySegments.size(), 1);
    EXPECT_EQ(state().keySegments[0].segmentId, QStringLiteral("s-2"));
}

// Meeting m-2 has its own star on a segment that is also called s-1. A rollback that looked at the
// segment id alone would remove it.
TEST_F(TranscriptStateTest, AStarRollbackLeavesAnotherMeetingAlone)
{
    loaded({seg(QStringLiteral("s-1"), 0)});
    keyed().holdOnce();
    std::optional<std::optional<bool>> toggled;
    bool done = false;
    platform::detach(
        QStringLiteral("test"),
        keepResult(transcript().toggleKey(QStringLiteral("m-1"), QStringLiteral("s-1")), &toggled, &done));
    ASSERT_TRUE(runUntil([&] { return keyed().heldCount() == 1; }));
    loaded({seg(QStringLiteral("s-1"), 0)}, {key(QStringLiteral("s-1"), QStringLiteral("m-2"))},
           QStringLiteral("m-2"));
    // The m-2 state with its star, taken while the toggle of m-1 is still unanswered.
    const PostMeetingTranscriptState other = state();
    keyed().releaseError(0, std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "offline")));
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(state(), other);
}

// Only start times decide the order. The gap at 5000 follows the segment that starts at 5000,
// although that segment lasts until 6000, and comes before the one at 9000.
TEST_F(TranscriptStateTest, MergeTranscriptRows)
{
    const struct {
        const char* name;
        QList<core::SegmentRecord> segments;
        QList<core::NetworkGap> gaps;
        QStringList expected;
    } cases[] = {
        {"a gap at a segment's start comes after it",
         {seg("a", 0), seg("b", 5000), seg("c", 9000)},
         {gap(5000), gap(12000)},
         {"seg@0", "seg@5000", "gap@5000", "seg@9000", "gap@12000"}},
        {"nothing", {}, {}, {}},
        {"only gaps", {}, {gap(1), gap(2)}, {"gap@1", "gap@2"}},
        {"all gaps first", {seg("a", 100)}, {gap(1), gap(2)}, {"gap@1", "gap@2", "seg@100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList texts;
        for (const TranscriptRow& row : mergeTranscriptRows(c.segments, c.gaps)) {
            texts << rowText(row);
        }
        EXPECT_EQ(texts, c.expected);
    }
}

// The history holds 20 entries. After e1 to e21 are pushed, e1 is gone and e2 is the oldest.
TEST_F(TranscriptStateTest, TheTwentyFirstEditDropsTheOldestAndUndoGoesBackTwentyAtMost)
{
    loaded({seg(QStringLiteral("s-1"), 0)});
    for (int i = 1; i <= 21; ++i) {
        edits().push(edit(QStringLiteral("e%1").arg(i)));
    }
    ASSERT_EQ(history().entries.size(), 20);
    EXPECT_EQ(history().entries.constFirst().label, QStringLiteral("e2"));
    int undone = 0;
    // The optional is tested for having a value, so the loop ends with the first undo that finds
    // no entry.
    while (result(edits().undo(QStringLiteral("m-1")))) {
        ++undone;
    }
    EXPECT_EQ(undone, 20);
    // The loop calls undo 21 times but the port is reached 20 times: the last undo finds the
    // history empty and makes no call.
    EXPECT_EQ(fake->on(&core::ApiPort::undoTranscriptEdit).callCount(), 20u);
}

// A replacement that hits nothing must leave no entry, or the next undo would appear to do
// nothing. It also saves the re-read of the segments, which the unchanged call count shows.
TEST_F(TranscriptStateTest, ReplaceAllRemembersOnlyWhatChanged)
{
    loaded({seg(QStringLiteral("s-1"), 0, QStringLiteral("张三说")), seg(QStringLiteral("s-2"), 1000)});
    auto& replace = fake->on(&core::ApiPort::replaceAll);
    replace.replyOnce(core::ReplaceAllResult{0, {}});
    const std::size_t readsBefore = segments().callCount();
    // The order of the arguments is easy to get wrong: the meeting id stands between the text to
    // find and its replacement.
    const ReplaceAllOutcome none =
        result(edits().replaceAll(QStringLiteral("王五"), QStringLiteral("m-1"), QStringLiteral("李四")));
    EXPECT_EQ(none.result.count, 0u);
    EXPECT_FALSE(none.editId.has_value());
    EXPECT_TRUE(history().entries.isEmpty());
    EXPECT_EQ(segments().callCount(), readsBefore);

    // The count is of places and the list is of segments, so they may differ: here 3 places with
    // one changed segment. The label uses the count, and the list keeps the previous text for
    // undo.
    replace.replyOnce(core::ReplaceAllResult{
        3, {core::SegmentTextChange{QStringLiteral("s-1"), QStringLiteral("张三说")}}});
    // This answers the re-read that follows a successful replacement; the new text on screen comes
    // from it.
    segments().replyOnce(
        {seg(QStringLiteral("s-1"), 0, QStringLiteral("李四说")), seg(QStringLiteral("s-2"), 1000)});
    const ReplaceAllOutcome some =
        result(edits().replaceAll(QStringLiteral("张三"), QStringLiteral("m-1"), QStringLiteral("李四")));
    ASSERT_EQ(history().entries.size(), 1);
    // The returned id names the new history entry, so the caller can refer to this very edit
    // later.
    EXPECT_EQ(some.editId, history().entries[0].id);
    EXPECT_EQ(history().entries[0].label, QStringLiteral("替换 张三→李四（3 处）"));
    EXPECT_EQ(state().segments[0].text, QStringLiteral("李四说"));
}

// Covers an empty history, entries of two meetings and a failing port call, in that order on one
// notifier.
TEST_F(TranscriptStateTest, Undo)
{
    loaded({seg(QStringLiteral("s-1"), 0)});
    auto& undoCall = fake->on(&core::ApiPort::undoTranscriptEdit);

    // Empty: none, and no call.
    EXPECT_EQ(result(edits().undo(QStringLiteral("m-1"))), std::nullopt);
    EXPECT_EQ(undoCall.callCount(), 0u);

    // Only the meeting's own entries are sent back.
    edits().push(edit(QStringLiteral("a"), QStringLiteral("m-1")));
    edits().push(edit(QStringLiteral("b"), QStringLiteral("m-other")));
    // The newest entry is b, but it belongs to m-other. Undo passes over it, takes a and leaves b
    // in the history.
    EXPECT_EQ(result(edits().undo(QStringLiteral("m-1"))), std::optional(QStringLiteral("a")));
    // The recorded call is a tuple of its arguments; the second one is the list of text changes
    // sent back.
    EXPECT_EQ(std::get<1>(undoCall.lastCall()).value(0).previousText, QStringLiteral("a"));
    ASSERT_EQ(history().entries.size(), 1);
    EXPECT_EQ(history().entries[0].meetingId, QStringLiteral("m-other"));

    // A failed undo is passed on and its entry returns to its place.
    edits().clear();
    edits().push(edit(QStringLiteral("first")));
    edits().push(edit(QStringLiteral("second")));
    undoCall.failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    bool failed = false;
    [&]() -> void {
        std::optional<std::optional<QString>> out;
        bool done = false;
        // markEnded would not set its flag when the task throws, so this coroutine catches the
        // error itself. Being a static function with parameters, it keeps its pointers in the
        // coroutine frame; the captures of a lambda would live in the closure object instead.
        struct Catch {
            static QCoro::Task<> run(QCoro::Task<std::optional<QString>> task, bool* failed, bool* done)
            {
                try {
                    co_await std::move(task);
                } catch (const core::ApiError&) {
                    *failed = true;
                }
                *done = true;
            }
        };
        platform::detach(QStringLiteral("test"),
                         Catch::run(edits().undo(QStringLiteral("m-1")), &failed, &done));
        ASSERT_TRUE(runUntil([&] { return done; }));
    }();
    EXPECT_TRUE(failed);
    // The entry has to be back in second place, so that a retry undoes the same edit and not the
    // one before it.
    ASSERT_EQ(history().entries.size(), 2);
    EXPECT_EQ(history().entries[1].label, QStringLiteral("second"));
}

// Both meetings have a segment s-1. If the late answer were recorded, an undo in meeting B could
// write A's old text into B's segment.
TEST_F(TranscriptStateTest, AnEditOfOneMeetingAnsweringAfterAnotherWasLoadedChangesNothingThere)
{
    loaded({seg(QStringLiteral("s-1"), 0, QStringLiteral("A 的文本"))});
    auto& update = fake->on(&core::ApiPort::updateSegment);
    update.holdOnce();
    std::optional<quint32> count;
    bool done = false;
    platform::detach(QStringLiteral("test"),
                     keepResult(edits().updateSegment(QStringLiteral("m-1"), QStringLiteral("新"),
                                                      QStringLiteral("A 的文本"), QStringLiteral("s-1")),
                                &count, &done));
    ASSERT_TRUE(runUntil([&] { return update.heldCount() == 1; }));
    // The page opens meeting B, whose segment ids repeat A's.
    transcript().reset();
    edits().clear();
    loaded({seg(QStringLiteral("s-1"), 0, QStringLiteral("B 的文本"))}, {}, QStringLiteral("m-2"));
    const PostMeetingTranscriptState shownB = state();
    // Counted after B's load, so one more read would mean that the late answer started a refresh.
    const std::size_t reads = segments().callCount();
    update.release(0, 1u);
    ASSERT_TRUE(runUntil([&] { return done; }));
    // The caller still learns that its edit was stored; only the history and the shown transcript
    // are left alone.
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(history().entries.isEmpty());
    EXPECT_EQ(segments().callCount(), reads);
    EXPECT_EQ(state(), shownB);
    // Nothing of A is there for B's undo to send.
    EXPECT_EQ(result(edits().undo(QStringLiteral("m-2"))), std::nullopt);
    EXPECT_EQ(fake->on(&core::ApiPort::undoTranscriptEdit).callCount(), 0u);
}

} // namespace transcript_state_test

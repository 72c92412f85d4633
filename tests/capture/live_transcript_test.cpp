// The live transcript: drafts and finals by segment id, stored finals and stars, and the finals
// model that inserts one row per new final instead of resetting.
#include "capture/live/final_transcript_model.h"
#include "capture/live/live_transcript_controller.h"
#include "platform/state/provider_container.h"

#include <gtest/gtest.h>

using namespace norvale;
using capture::FinalsChange;
using capture::LiveTranscriptController;
using capture::SegmentList;
using capture::TranscriptSegment;
using core::TranscriptEvent;
using core::TranscriptKind;

namespace {

// The trailing 0 and 10 are the same in both event builders, so tests differ only in kind, id,
// text and speaker. The speaker defaults to 0, which the model test later relies on for the name
// of row 0.
TranscriptEvent draft(const QString& id, const QString& text, qint32 speaker = 0)
{
    return TranscriptEvent{TranscriptKind::draft, id, speaker, text, 0, 10};
}

TranscriptEvent finalOf(const QString& id, const QString& text, qint32 speaker = 0)
{
    return TranscriptEvent{TranscriptKind::final_, id, speaker, text, 0, 10};
}

// Only the id and the text are set; every other field keeps the record's default, because the
// tests compare nothing else of a stored final.
core::SegmentRecord stored(const QString& id, const QString& text)
{
    core::SegmentRecord record;
    record.segmentId = id;
    record.text = text;
    return record;
}

// Renders each segment as id=text with a trailing star when it is a key segment, for instance
// "s2=two*". One list comparison then checks order, text and star together. Other fields, such as
// justReplaced, don't show here and need their own assertions.
QStringList ids(const QList<TranscriptSegment>& segments)
{
    QStringList out;
    for (const auto& s : segments) {
        out << s.segmentId + QStringLiteral("=") + s.text + (s.isKey ? QStringLiteral("*") : QString());
    }
    return out;
}

} // namespace

TEST(LiveTranscriptController, DraftsAndFinalsFollowTheirSegmentIds)
{
    LiveTranscriptController c;
    c.applyDraftEvent(draft("a", "he"));
    c.applyDraftEvent(draft("b", "wo"));
    // The second draft for "a" overwrites the text of the first where it stands. The list keeps
    // the order in which ids were first seen, so "a" stays ahead of "b".
    c.applyDraftEvent(draft("a", "hello"));
    EXPECT_EQ(ids(c.state().drafts), QStringList({"a=hello", "b=wo"}));

    // A final removes only its own draft and arrives highlighted.
    c.applyFinalEvent(finalOf("a", "hello."));
    EXPECT_EQ(ids(c.state().drafts), QStringList({"b=wo"}));
    ASSERT_EQ(c.state().finals.size(), 1);
    EXPECT_TRUE(c.state().finals.at(0).justReplaced);
    // The final for "a" added a first row and replaced none, and the controller reports that as a
    // default FinalsChange.
    EXPECT_EQ(c.lastFinalsChange(), FinalsChange{});

    // A final without a draft is appended; one whose id is known replaces its row in place.
    c.applyFinalEvent(finalOf("c", "third"));
    // "a" has been at row 0 since its first final, so this one changes that row and "c" stays at
    // row 1. It has no draft left to remove, which is why "b" must still be there afterwards.
    c.applyFinalEvent(finalOf("a", "hello!"));
    EXPECT_EQ(ids(c.state().finals.toList()), QStringList({"a=hello!", "c=third"}));
    EXPECT_EQ(ids(c.state().drafts), QStringList({"b=wo"}));
}

TEST(LiveTranscriptController, StoredFinalsAndStarsKeepEachOther)
{
    LiveTranscriptController c;
    c.applyDraftEvent(draft("d", "typing"));
    c.toggleKey(QStringLiteral("s2")); // starred before the finals were loaded
    // Loading has to apply a star whose segment had no row when it was made: s2 comes out as
    // "two*". Draft "d" survives because no stored final carries its id, and loaded rows are not
    // highlighted the way live finals are.
    c.setFinals({stored("s1", "one"), stored("s2", "two"), stored("s3", "three")});
    EXPECT_EQ(ids(c.state().finals.toList()), QStringList({"s1=one", "s2=two*", "s3=three"}));
    EXPECT_EQ(ids(c.state().drafts), QStringList({"d=typing"}));
    EXPECT_FALSE(c.state().finals.at(0).justReplaced);

    // The stored stars add to those made meanwhile, never remove one.
    c.setKeyedIds({QStringLiteral("s3")});
    EXPECT_EQ(ids(c.state().finals.toList()), QStringList({"s1=one", "s2=two*", "s3=three*"}));

    // A final for a starred id arrives starred; toggling flips and reports the new flag.
    c.applyFinalEvent(finalOf("s4", "four"));
    // Nothing has starred s4 yet, so it arrives plain. toggleKey returns the flag it has just set,
    // while setSegmentKey takes the wanted value. Both must keep the row's isKey and the keyedIds
    // set in step, or a later load would bring back a star that was removed.
    EXPECT_FALSE(c.state().finals.last().isKey);
    EXPECT_TRUE(c.toggleKey(QStringLiteral("s4")));
    EXPECT_TRUE(c.state().finals.last().isKey);
    c.setSegmentKey(QStringLiteral("s4"), false);
    EXPECT_FALSE(c.state().finals.last().isKey);
    EXPECT_FALSE(c.state().keyedIds.contains(QStringLiteral("s4")));

    c.resetTranscript();
    // Compares the whole state with a default one, so drafts, finals and stars must all be gone.
    EXPECT_EQ(c.state(), capture::TranscriptViewState{});
    // After a reset an id seen before is new again.
    c.applyFinalEvent(finalOf("s1", "again"));
    // If the reset cleared the rows but still knew the id, this final would be treated as a
    // replacement for a row that no longer exists.
    EXPECT_EQ(ids(c.state().finals.toList()), QStringList({"s1=again"}));
}

TEST(LiveTranscriptController, StoredFinalsTakeTheDraftsOfTheirSegments)
{
    LiveTranscriptController c;
    // Drafts seen before the page went; the core finished one of them meanwhile.
    c.applyDraftEvent(draft("s2", "tw"));
    c.applyDraftEvent(draft("s3", "thr"));
    // s2 is now stored, so its draft "tw" must go, while s3 has no stored final and keeps its
    // draft. Without this the page would show s2 twice.
    c.setFinals({stored("s1", "one"), stored("s2", "two")});
    EXPECT_EQ(ids(c.state().finals.toList()), QStringList({"s1=one", "s2=two"}));
    EXPECT_EQ(ids(c.state().drafts), QStringList({"s3=thr"}))
        << "a segment is a draft or a final, never both";
}

TEST(SegmentList, CopiesShareAllButTheChunkThatChanged)
{
    QList<TranscriptSegment> segments;
    for (int i = 0; i < 600; ++i) {
        segments.append(TranscriptSegment{QString::number(i), 0, QStringLiteral("t"), i, i, false, false});
    }
    const SegmentList list = SegmentList::of(segments);
    // appended and replacedAt return new lists and leave the one they are called on as it was. The
    // checks below read the older lists again to prove that: list stays at 600 rows, and longer
    // still has "t" at row 3.
    const SegmentList longer =
        list.appended(TranscriptSegment{QStringLiteral("x"), 1, QStringLiteral("new")});
    const SegmentList fixed =
        longer.replacedAt(3, TranscriptSegment{QStringLiteral("3"), 2, QStringLiteral("fixed")});
    EXPECT_EQ(list.size(), 600);
    EXPECT_EQ(longer.size(), 601);
    EXPECT_EQ(longer.last().text, QStringLiteral("new"));
    EXPECT_EQ(list.at(3).text, QStringLiteral("t"));
    EXPECT_EQ(fixed.at(3).text, QStringLiteral("fixed"));
    EXPECT_EQ(longer.at(3).text, QStringLiteral("t"));
    // Row 3 is the only difference, so everything from row 4 on must match, including the row
    // added at the end.
    EXPECT_EQ(fixed.toList().mid(4), longer.toList().mid(4));
    EXPECT_FALSE(fixed == longer);
    // Equality goes by content: a list rebuilt from plain segments equals one that grew by
    // appending.
    EXPECT_TRUE(SegmentList::of(longer.toList()) == longer);
    // Filling a chunk exactly, then one more.
    SegmentList grown;
    // Each id equals its index, and the loop runs one past kChunkSize. The last segment is
    // therefore the first one after a full chunk, where a wrong split between chunk and offset
    // would show.
    for (int i = 0; i < SegmentList::kChunkSize + 1; ++i) {
        grown = grown.appended(TranscriptSegment{QString::number(i)});
    }
    EXPECT_EQ(grown.at(SegmentList::kChunkSize).segmentId, QString::number(SegmentList::kChunkSize));
}

TEST(FinalTranscriptModel, ANewFinalInsertsOneRowAndAReplacementChangesOne)
{
    platform::ScopedProviders providers;
    auto& c = providers->notifier(capture::liveTranscriptProvider);
    capture::FinalTranscriptModel model;
    // The finals and the change that led to them have to reach the model together, as the change
    // tells it which row to insert or update. The callback holds model by reference, so sub is
    // declared after it and destroyed first.
    auto sub = providers->watch(capture::liveTranscriptProvider, [&](const capture::TranscriptViewState& s) {
        model.apply(s.finals, providers->notifier(capture::liveTranscriptProvider).lastFinalsChange());
    });
    // The first load happens before the signals are connected, so it isn't counted below.
    c.setFinals({stored("s1", "one"), stored("s2", "two")});
    ASSERT_EQ(model.rowCount(), 2);

    QList<int> inserted;
    int reset = 0;
    int changed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int) { inserted << first; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++reset; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    c.applyFinalEvent(finalOf("s3", "three", 1));
    EXPECT_EQ(inserted, QList<int>({2}));
    c.applyFinalEvent(finalOf("s1", "one!"));
    c.toggleKey(QStringLiteral("s2"));
    // One change is the new text of s1, the other the star on s2. Neither may add a row or reset
    // the model.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("one!"));
    EXPECT_TRUE(model.index(1).data(capture::FinalTranscriptModel::IsKeyRole).toBool());

    // Names come from the speakers' labels; -1 is the unknown speaker.
    c.applyFinalEvent(finalOf("s4", "who", -1));
    // The labels arrive after the rows, so names already shown must follow them. Row 2 has speaker
    // 1 and takes the label. Row 0 has speaker 0 without a label and falls back to its number plus
    // one, hence "发言人 1".
    model.setSpeakerLabels({{1, QStringLiteral("王总")}});
    EXPECT_EQ(model.index(2).data(capture::FinalTranscriptModel::SpeakerNameRole).toString(),
              QStringLiteral("王总"));
    EXPECT_EQ(model.index(0).data(capture::FinalTranscriptModel::SpeakerNameRole).toString(),
              QStringLiteral("发言人 1"));
    EXPECT_EQ(model.index(3).data(capture::FinalTranscriptModel::SpeakerNameRole).toString(),
              QStringLiteral("未知发言人"));
}

// The small text rules of the transcript drawer: match counting, hotword candidates, key chip texts,
// speaker colours, the labelled-speakers bucket and the speaker names of the rows.
#include "core/utils/format.h"
#include "review/transcript/transcript_text.h"
#include "shared/speakers/speaker_label_editor.h"
#include "shared/speakers/speakers_controller.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::review;

namespace transcript_text_test {

TEST(TranscriptText, CountMatches)
{
    // The scan resumes after a whole match: "aaaa" holds "aa" at 0 and 2, and the overlapping one
    // at 1 is not counted. An empty find gives 0, not a match at each position.
    const struct {
        const char* name;
        QString text;
        QString find;
        qsizetype expected;
    } cases[] = {
        {"empty find", QStringLiteral("abc"), QString(), 0},
        {"one space counts spaces", QStringLiteral("a b c "), QStringLiteral(" "), 3},
        {"no overlaps", QStringLiteral("aaaa"), QStringLiteral("aa"), 2},
        {"case-sensitive", QStringLiteral("Kpi kpi KPI"), QStringLiteral("KPI"), 1},
        {"CJK", QStringLiteral("张三说张三来了"), QStringLiteral("张三"), 2},
        {"emoji", QStringLiteral("好👍好👍👍"), QStringLiteral("👍"), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countMatches(c.text, c.find), c.expected);
    }
}

TEST(TranscriptText, HotwordCandidates)
{
    // The accepted lengths run from 2 to 10: one character fails, ten pass and eleven fail.
    const struct {
        QString replacement;
        bool expected;
    } cases[] = {
        {QStringLiteral(" 张三 "), true},
        {QStringLiteral("张"), false},
        {QString(), false},
        {QStringLiteral("一二三四五六七八九十"), true},
        {QStringLiteral("一二三四五六七八九十一"), false},
        {QStringLiteral("👍👍"), true}, // two code points, four units
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacement.toStdString());
        EXPECT_EQ(isHotwordCandidate(c.replacement), c.expected);
    }
}

TEST(TranscriptText, KeyChipTextCutsAtTwelveUnitsWithoutSplittingAPair)
{
    // Exactly twelve units stay whole without an ellipsis; the thirteenth, added below, brings the
    // cut.
    const QString twelve = QStringLiteral("一二三四五六七八九十甲乙");
    EXPECT_EQ(keyChipText(QStringLiteral("00:01:00"), twelve), QStringLiteral("00:01:00  ") + twelve);
    EXPECT_EQ(keyChipText(QStringLiteral("00:01:00"), twelve + QStringLiteral("丙")),
              QStringLiteral("00:01:00  ") + twelve + QStringLiteral("…"));
    // An emoji across the 12th and 13th units stays out whole.
    const QString split = QStringLiteral("一二三四五六七八九十甲👍乙");
    // A cut at exactly 12 would leave half a surrogate pair, so eleven units remain before the
    // ellipsis.
    EXPECT_EQ(keyChipText(QStringLiteral("t"), split), QStringLiteral("t  一二三四五六七八九十甲…"));
}

TEST(TranscriptText, SpeakerColours)
{
    // Five colours repeat, so 5 gives the colour of 0 and 9 that of 4. Negative indices wrap
    // upwards: -1 and -6 both land on 4, which a bare % would not give, since -6 % 5 is -1 in C++.
    const struct {
        int index;
        QColor expected;
    } cases[] = {
        {0, QColor(0x2E, 0x7D, 0x4F)}, {1, QColor(0x1F, 0x66, 0xC2)},  {2, QColor(0xB4, 0x5F, 0x0E)},
        {3, QColor(0x65, 0x58, 0xC0)}, {4, QColor(0x9C, 0x4D, 0xAC)},  {5, QColor(0x2E, 0x7D, 0x4F)},
        {9, QColor(0x9C, 0x4D, 0xAC)}, {-1, QColor(0x9C, 0x4D, 0xAC)}, {-6, QColor(0x9C, 0x4D, 0xAC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(shared::speakerColor(c.index), c.expected);
    }
}

TEST(TranscriptText, LabelledSpeakersBucket)
{
    // The rows at 2, 3, 5 and 6 pin both edges of the middle bucket.
    const struct {
        qsizetype labelled;
        const char* expected;
    } cases[] = {{1, "1"}, {2, "2"}, {3, "3_5"}, {5, "3_5"}, {6, "gt_5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labelled);
        EXPECT_EQ(speakerCountBucket(c.labelled), QString::fromLatin1(c.expected));
    }
}

TEST(TranscriptText, RowSpeakerNames)
{
    // The entries cover a set label, no label and an empty one. Fallback names count from 1 while
    // indices count from 0, so index 1 reads as number 2. The index -1 gets the name of an unknown
    // speaker, without a number.
    const QList<shared::SpeakerEntry> speakers = {
        {0, QStringLiteral("王总")}, {1, std::nullopt}, {2, QString()}};
    const QMap<int, QString> labels = shared::speakerLabelMap(speakers);
    EXPECT_EQ(core::speakerDisplayName(-1, labels), QStringLiteral("未知发言人"));
    EXPECT_EQ(core::speakerDisplayName(0, labels), QStringLiteral("王总"));
    EXPECT_EQ(core::speakerDisplayName(1, labels), QStringLiteral("发言人 2"));
    // An empty label counts as none.
    EXPECT_EQ(core::speakerDisplayName(2, labels), QStringLiteral("发言人 3"));
}

} // namespace transcript_text_test

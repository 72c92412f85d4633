// The hotword helpers: weighted lengths, the surname split, local hotwords with their weights and
// limits, the extraction context and its length, and the participant normalisation.
#include "core/utils/code_points.h"
#include "shared/meeting_form/hotword_pipeline.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace norvale;
using namespace norvale::shared;
using core::Hotword;
using core::Participant;
using norvale::core::codePointCount;
using norvale::core::leftCodePoints;

namespace {

// One code point stored as a surrogate pair, so code that counts or cuts by QChar gives a
// different result from code that works on code points.
const QString kEmoji = QString::fromUtf8("😀"); // two UTF-16 units

} // namespace

TEST(HotwordCodePoints, PairsCountOnceAndAreNeverSplit)
{
    // With no low surrogate after it, the high one counts as a code point by itself, so this
    // string has two.
    const QString lone = QString(QChar(0xD83D)) + QStringLiteral("a"); // a high surrogate on its own
    EXPECT_EQ(codePointCount(kEmoji + QStringLiteral("ab")), 3);
    EXPECT_EQ(codePointCount(lone), 2);
    EXPECT_EQ(leftCodePoints(kEmoji + kEmoji, 1), kEmoji);
    EXPECT_EQ(leftCodePoints(QStringLiteral("abc"), 10), QStringLiteral("abc"));
    // A negative limit gives an empty string, as zero would, and a limit beyond the end gives the
    // whole text.
    EXPECT_EQ(leftCodePoints(QStringLiteral("abc"), -3), QString());
}

TEST(HotwordWeightedLength, IdeographsCountTwoAndEverythingElseOne)
{
    struct Case {
        QString text;
        int weight;
    };
    // The block edges are tested from both sides: 0x3400, 0x4DBF, 0x4E00 and 0x9FFF weigh two
    // each, while 0x33FF and 0xA000 weigh one. The last row, 5 × 2 + 1 = 11, is the smallest
    // weight over the limit of 10 that applies to terms.
    const std::vector<Case> cases = {
        {QString(), 0},
        {QStringLiteral("KPI"), 3},
        {QStringLiteral("张总"), 4},
        {QString(QChar(0x3400)) + QChar(0x4DBF), 4}, // extension A, both ends
        {QString(QChar(0x4E00)) + QChar(0x9FFF), 4}, // unified block, both ends
        {QString(QChar(0x33FF)) + QChar(0xA000), 2}, // just outside
        {QStringLiteral("，、"), 2},                 // CJK punctuation is not an ideograph
        {kEmoji, 1},                                 // one code point
        {QString(QChar(0xDC00)), 1},                 // a lone surrogate
        {QStringLiteral("汉").repeated(5) + QStringLiteral("a"), 11},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(weightedTermLength(c.text), c.weight) << c.text.toStdString();
    }
}

TEST(HotwordSurnames, SplitFollowsCompoundThenSingleSurnames)
{
    struct Case {
        QString name;
        std::optional<QString> surname;
        QString given;
    };
    // Compound surnames are tried first, so 欧阳娜娜 splits after two characters. A split must leave a
    // given name: 欧阳 and 张 alone come back whole with no surname. A middle dot of either kind also
    // keeps the name whole, even where it starts with a known surname, as in 张•三.
    const std::vector<Case> cases = {
        {QString(), std::nullopt, QString()},
        {QStringLiteral("张小明"), QStringLiteral("张"), QStringLiteral("小明")},
        {QStringLiteral("张三"), QStringLiteral("张"), QStringLiteral("三")},
        {QStringLiteral("欧阳娜娜"), QStringLiteral("欧阳"), QStringLiteral("娜娜")},
        {QStringLiteral("欧阳"), std::nullopt, QStringLiteral("欧阳")},
        {QStringLiteral("第五言"), QStringLiteral("第五"), QStringLiteral("言")},
        {QStringLiteral("约翰·史密斯"), std::nullopt, QStringLiteral("约翰·史密斯")},
        {QStringLiteral("张•三"), std::nullopt, QStringLiteral("张•三")},
        {QStringLiteral("张"), std::nullopt, QStringLiteral("张")},
        {QStringLiteral("Tom"), std::nullopt, QStringLiteral("Tom")},
        {QStringLiteral("于谦"), QStringLiteral("于"), QStringLiteral("谦")},
        {kEmoji + QStringLiteral("三"), std::nullopt, kEmoji + QStringLiteral("三")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitSurname(c.name), (SurnameSplit{c.surname, c.given})) << c.name.toStdString();
    }
    // The sizes pin the tables, so an entry lost or added by accident shows up even if no sample
    // name uses it.
    EXPECT_EQ(commonSurnames().size(), 406);
    EXPECT_EQ(compoundSurnames().size(), 61);
}

TEST(HotwordLocal, ParticipantsGiveNameCompoundSurnameAndGivenNameOnce)
{
    struct Case {
        const char* what;
        QStringList names;
        std::vector<QString> texts;
    };
    // Each name gives itself, then its surname if that is a compound one, then its given name if
    // that has at least two characters: 张三 adds nothing, 张小明 adds 小明. Texts already in the list
    // are skipped. A name of 11 code points is dropped with all its parts, although its given name
    // of 10 would fit. The limit here counts code points and not weight, since ten ideographs
    // weigh 20 and are kept.
    const std::vector<Case> cases = {
        {"single surname", {QStringLiteral("张小明")}, {QStringLiteral("张小明"), QStringLiteral("小明")}},
        {"compound surname",
         {QStringLiteral("欧阳娜娜")},
         {QStringLiteral("欧阳娜娜"), QStringLiteral("欧阳"), QStringLiteral("娜娜")}},
        {"one-character given name", {QStringLiteral("张三")}, {QStringLiteral("张三")}},
        {"compound surname alone", {QStringLiteral("欧阳")}, {QStringLiteral("欧阳")}},
        {"name kept whole", {QStringLiteral("约翰·史密斯")}, {QStringLiteral("约翰·史密斯")}},
        {"same name twice", {QStringLiteral("李雷"), QStringLiteral("李雷")}, {QStringLiteral("李雷")}},
        {"name equal to another's given name",
         {QStringLiteral("王小明"), QStringLiteral("小明")},
         {QStringLiteral("王小明"), QStringLiteral("小明")}},
        {"11 code points", {QStringLiteral("张").repeated(11)}, {}},
        {"10 code points",
         {QStringLiteral("张") + QStringLiteral("明").repeated(9)},
         {QStringLiteral("张") + QStringLiteral("明").repeated(9), QStringLiteral("明").repeated(9)}},
    };
    for (const auto& c : cases) {
        std::vector<QString> texts;
        for (const Hotword& hotword : buildLocalHotwords(c.names, {})) {
            // Everything that comes from a participant has weight 3, derived surnames and given
            // names included. Terms get 4.
            EXPECT_EQ(hotword.weight, 3) << c.what;
            texts.push_back(hotword.text);
        }
        EXPECT_EQ(texts, c.texts) << c.what;
    }
}

TEST(HotwordLocal, TermsAreTrimmedLimitedAndFollowTheParticipants)
{
    test::LogCapture log;
    const QString sixIdeographs = QStringLiteral("术").repeated(6);
    const QString fiveAndLetter = QStringLiteral("术").repeated(5) + QStringLiteral("a");
    // "  OKR " is trimmed, which makes the second OKR a duplicate, and the blank term vanishes
    // without a log line. Five ideographs and ten letters both weigh 10 and stay, while six
    // ideographs weigh 12 and five plus a letter weigh 11, so those are skipped and logged.
    const QList<Hotword> hotwords =
        buildLocalHotwords({QStringLiteral("张三")},
                           {QStringLiteral("  OKR "), QStringLiteral("OKR"), QStringLiteral("   "),
                            QStringLiteral("张三"), sixIdeographs, QStringLiteral("术").repeated(5),
                            QStringLiteral("abcdefghij"), fiveAndLetter, sixIdeographs},
                           QStringLiteral("import"));

    // Duplicates are removed within the participants and within the terms but not across the two,
    // so 张三 is listed with weight 3 and again with weight 4.
    const QList<Hotword> expected = {
        {QStringLiteral("张三"), 3},           {QStringLiteral("OKR"), 4},
        {QStringLiteral("张三"), 4}, // a term that is also a participant appears in both parts
        {QStringLiteral("术").repeated(5), 4}, {QStringLiteral("abcdefghij"), 4},
    };
    EXPECT_EQ(hotwords, expected);
    // Long terms are not remembered, so the repeated one is reported again.
    const QString prefix =
        QStringLiteral("import: work_term 超术语长度限（5 汉字/10 字母折算），跳过热词表: ");
    EXPECT_EQ(log.lines({.level = core::QsLogLevel::info}),
              (QStringList{prefix + sixIdeographs, prefix + fiveAndLetter, prefix + sixIdeographs}));
}

TEST(HotwordContext, PartsInOrderWithHeadingsAndEmptyPartsDropped)
{
    // The names are passed before the terms but come after them in the text. A missing agenda or
    // material leaves neither a heading nor an empty line.
    EXPECT_EQ(buildHotwordContext(QStringLiteral("周会"), std::nullopt, {QStringLiteral("张三")},
                                  {QStringLiteral("OKR"), QStringLiteral("SaaS")}, std::nullopt),
              QStringLiteral("周会\n【术语】\nOKR\nSaaS\n【参会人】\n张三"));
    // Terms are written as given, so the spaces around A survive. The title, agenda and material
    // text carry no heading of their own.
    EXPECT_EQ(buildHotwordContext(QString(), QStringLiteral("议程"), {}, {QStringLiteral(" A ")},
                                  QStringLiteral("材料")),
              QStringLiteral("议程\n【术语】\n A \n材料"));
    EXPECT_EQ(buildHotwordContext(std::nullopt, std::nullopt, {}, {}, QString()), QString());
}

TEST(HotwordContext, ExtractableLengthCountsOnlyTitleAgendaAndMaterials)
{
    struct Case {
        std::optional<QString> title;
        std::optional<QString> agenda;
        std::optional<QString> materials;
        qsizetype length;
    };
    // Present parts are counted as joined by one line break: 10 + 10 + 1 = 21. In the third row
    // the empty title adds no break, which leaves 2 + 1 + 2 = 5. Lengths are in code points, so
    // the emoji counts as one.
    const std::vector<Case> cases = {
        {QStringLiteral("标").repeated(19), std::nullopt, std::nullopt, 19},
        {QStringLiteral("标").repeated(10), QStringLiteral("议").repeated(10), std::nullopt, 21},
        {QString(), QStringLiteral("ab"), QStringLiteral("cd"), 5},
        {kEmoji, std::nullopt, std::nullopt, 1},
        {std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractableLength(c.title, c.agenda, c.materials), c.length);
    }
}

TEST(HotwordInputs, NamesTrimmedAndMaterialTextsJoinedWithAnEmptyLine)
{
    EXPECT_TRUE(participantNames(std::nullopt).isEmpty());
    // The entry with a blank name is dropped although it has a role, and the roles themselves are
    // not part of the result.
    EXPECT_EQ(participantNames(QList<Participant>{{QStringLiteral(" 张三 "), std::nullopt},
                                                  {QStringLiteral("  "), QStringLiteral("PM")},
                                                  {QStringLiteral("李四"), std::nullopt}}),
              (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));

    core::PreMeetingMaterialInput first;
    first.text = QStringLiteral("第一份");
    // Its text is never set, and it sits between the two filled materials so that a wrong join
    // would show as extra line breaks.
    core::PreMeetingMaterialInput empty;
    core::PreMeetingMaterialInput second;
    second.text = QStringLiteral("第二份");
    EXPECT_EQ(joinMaterialTexts({first, empty, second}), QStringLiteral("第一份\n\n第二份"));
    EXPECT_EQ(joinMaterialTexts({}), QString());
}

TEST(HotwordParticipants, NamesSplitAtSeparatorsShareTheTrimmedRole)
{
    struct Case {
        const char* what;
        QList<Participant> input;
        QList<Participant> output;
    };
    // Names are cut at 、 and at the comma and semicolon in both their ASCII and full-width forms.
    // A space inside a name or a slash does not separate, so 张 三/李四 stays one person. Adjacent
    // separators give empty pieces, which are dropped. Repeated names are kept here, unlike in
    // buildLocalHotwords, which lists each text once.
    const std::vector<Case> cases = {
        {"three names, one role",
         {{QStringLiteral("张三、李四;王五"), QStringLiteral("产品")}},
         {{QStringLiteral("张三"), QStringLiteral("产品")},
          {QStringLiteral("李四"), QStringLiteral("产品")},
          {QStringLiteral("王五"), QStringLiteral("产品")}}},
        {"every separator, pieces trimmed, empty pieces dropped",
         {{QStringLiteral(" a ,b，c；d;;  ,e "), std::nullopt}},
         {{QStringLiteral("a"), std::nullopt},
          {QStringLiteral("b"), std::nullopt},
          {QStringLiteral("c"), std::nullopt},
          {QStringLiteral("d"), std::nullopt},
          {QStringLiteral("e"), std::nullopt}}},
        {"blank role becomes none, role trimmed",
         {{QStringLiteral("张三"), QStringLiteral("   ")},
          {QStringLiteral("李四"), QStringLiteral(" 研发 ")}},
         {{QStringLiteral("张三"), std::nullopt}, {QStringLiteral("李四"), QStringLiteral("研发")}}},
        {"empty name gives nobody, order and repeats kept",
         {{QString(), QStringLiteral("x")}, {QStringLiteral("乙,甲,乙"), std::nullopt}},
         {{QStringLiteral("乙"), std::nullopt},
          {QStringLiteral("甲"), std::nullopt},
          {QStringLiteral("乙"), std::nullopt}}},
        {"other punctuation is part of the name",
         {{QStringLiteral("张 三/李四"), std::nullopt}},
         {{QStringLiteral("张 三/李四"), std::nullopt}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeParticipants(c.input), c.output) << c.what;
    }
}

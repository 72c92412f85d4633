// Materials and hotwords in the stand-in core: reading the user's files, storing them with drafts and
// meetings without duplicates, extraction, history and phrase tables.
#include "qs_core_client.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

using namespace norvale::test;
using norvale::core::FileType;
using norvale::core::Hotword;
using norvale::core::MaterialInfo;
using norvale::core::MaterialInsertResult;
using norvale::core::MaterialRecord;
using norvale::core::MeetingSummary;
using norvale::core::Participant;
using norvale::core::PhraseSetResult;
using norvale::core::PreMeetingMaterialInput;
using norvale::core::PreMeetingMaterialStatus;

namespace {

using Materials = QList<PreMeetingMaterialInput>;

class MaterialTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        signIn();
        call(CoreFunctionId::grantSensitiveConsent, QStringLiteral("1.9"));
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    // materialInfo of a file turned into what a form hands back to the core.
    PreMeetingMaterialInput converted(const QString& path, const QString& name)
    {
        const auto info = call<MaterialInfo>(CoreFunctionId::materialInfo, path);
        return PreMeetingMaterialInput{info.materialKey, name, info.fileType, info.text};
    }
    QList<MaterialRecord> stored(const QString& meetingId)
    {
        return call<QList<MaterialRecord>>(CoreFunctionId::listMaterials, meetingId);
    }
    // What the pre-meeting page makes of a stored draft's materials.
    static Materials readBack(const QList<MaterialRecord>& records)
    {
        Materials inputs;
        for (const MaterialRecord& r : records) {
            inputs.append(PreMeetingMaterialInput{r.id, r.fileName, r.fileType, r.text});
        }
        return inputs;
    }
    QString saveDraft(OptText draftId, const Materials& materials)
    {
        return call<QString>(CoreFunctionId::meetingSaveDraft, draftId, QStringLiteral("评审会"), OptText(),
                             OptParticipants(), materials);
    }
    MaterialInsertResult insert(const QString& meetingId, const Materials& materials)
    {
        return call<MaterialInsertResult>(CoreFunctionId::insertPreMeetingMaterials, meetingId, materials);
    }
};

} // namespace

TEST_F(MaterialTest, MaterialInfoReadsTheTypeAndThePlainTextOfTheUsersFile)
{
    const QString notes = file(QStringLiteral("会议纪要.txt"), "\xEF\xBB\xBF第一季度目标：OKR 对齐");
    const auto info = call<MaterialInfo>(CoreFunctionId::materialInfo, notes);
    EXPECT_EQ(info.fileType, FileType::txt);
    EXPECT_EQ(info.text, QStringLiteral("第一季度目标：OKR 对齐")) << "the byte-order mark is not text";
    EXPECT_TRUE(info.materialKey.startsWith(QStringLiteral("mk1-")));
    EXPECT_EQ(call<MaterialInfo>(CoreFunctionId::materialInfo,
                                 file(QStringLiteral("copy.md"), "\xEF\xBB\xBF第一季度目标：OKR 对齐"))
                  .materialKey,
              info.materialKey)
        << "the key follows the content, not the name";
    EXPECT_EQ(
        call<MaterialInfo>(CoreFunctionId::materialInfo, file(QStringLiteral("bad.TXT"), "ok \xFF end")).text,
        QStringLiteral("ok \uFFFD end"));

    struct Case {
        const char* name;
        QByteArray bytes;
        FileType type;
    };
    for (const Case& c :
         {Case{"plan.PDF", "%PDF-1.7", FileType::pdf}, Case{"shot.png", "\x89PNG", FileType::image},
          Case{"sheet.xlsx", "PK", FileType::xlsx}, Case{"old.doc", "\xD0\xCF", FileType::doc}}) {
        const auto other =
            call<MaterialInfo>(CoreFunctionId::materialInfo, file(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(other.fileType, c.type) << c.name;
        EXPECT_TRUE(other.text.isEmpty()) << c.name;
    }

    // Files it cannot read are refused with the conversion code, and nothing blocks.
    QFile big(dir.filePath(QStringLiteral("big.txt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(20LL * 1024 * 1024 + 1));
    big.close();
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.txt"))).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));
    for (const QString& name :
         {QStringLiteral("big.txt"), QStringLiteral("pipe.txt"), QStringLiteral("folder.txt"),
          QStringLiteral("missing.txt"), QStringLiteral("tool.exe")}) {
        if (name == QStringLiteral("tool.exe")) {
            file(name, "MZ");
        }
        const CoreError error = callError(CoreFunctionId::materialInfo, dir.filePath(name));
        EXPECT_EQ(error.code, "MATERIAL_CONVERT_FAILED") << name.toStdString();
        EXPECT_FALSE(error.message.empty());
    }
    EXPECT_EQ(host.control("log").find("会议纪要"), std::string::npos) << "a file name reached the call log";
}

TEST_F(MaterialTest, ADraftKeepsItsMaterialsAndTheStartStoresThemWithoutDuplicates)
{
    const auto agenda =
        converted(file(QStringLiteral("agenda.txt"), "议程：发布计划"), QStringLiteral("agenda.txt"));
    const auto slides =
        converted(file(QStringLiteral("slides.pdf"), "%PDF slides"), QStringLiteral("slides.pdf"));
    const QString draft = saveDraft(std::nullopt, Materials{agenda, slides});

    // Read back as the pre-meeting page does.
    const auto records = stored(draft);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].fileName, QStringLiteral("agenda.txt"));
    EXPECT_EQ(records[0].fileType, FileType::txt);
    EXPECT_EQ(records[0].text, QStringLiteral("议程：发布计划"));
    EXPECT_EQ(records[0].status, PreMeetingMaterialStatus::ready);
    EXPECT_EQ(records[0].meetingId, draft);
    EXPECT_EQ(records[1].fileName, QStringLiteral("slides.pdf"));

    // Saved again with what was read back plus a new file: three, not five.
    const auto notes = converted(file(QStringLiteral("notes.md"), "# 备注"), QStringLiteral("notes.md"));
    Materials form = readBack(records);
    form.append(notes);
    EXPECT_EQ(saveDraft(draft, form), draft);
    ASSERT_EQ(stored(draft).size(), 3);
    form = readBack(stored(draft));

    // The start replaces the draft's materials with the form's, keyed by the ids of the records it
    // just deleted.
    call<QString>(CoreFunctionId::meetingStart, draft, OptText(QStringLiteral("评审会")), OptText(),
                  OptParticipants(), OptText(), OptHotwords());
    call(CoreFunctionId::deletePreMeetingMaterials, draft);
    EXPECT_TRUE(stored(draft).isEmpty());
    EXPECT_EQ(insert(draft, form), (MaterialInsertResult{0, 0, 0}));
    EXPECT_EQ(stored(draft).size(), 3);

    // Identical content is skipped, a new version of a name replaces the old, a material without a
    // key fails.
    const auto agenda2 = converted(file(QStringLiteral("agenda2.txt"), "议程：发布计划（修订）"),
                                   QStringLiteral("agenda.txt"));
    EXPECT_EQ(insert(draft, Materials{agenda, slides, agenda2,
                                      PreMeetingMaterialInput{
                                          QString(), QStringLiteral("x.txt"), FileType::txt, {}}}),
              (MaterialInsertResult{1, 2, 1}));
    const auto after = stored(draft);
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0].text, QStringLiteral("议程：发布计划（修订）"));

    call(CoreFunctionId::deleteMaterial, after[1].id);
    EXPECT_EQ(stored(draft).size(), 2);
    EXPECT_EQ(
        callError(CoreFunctionId::insertPreMeetingMaterials, QStringLiteral("no-such-meeting"), form).code,
        "BAD_REQUEST");
}

TEST_F(MaterialTest, RecurringPhrasesDropThePiecesOfLongerOnesAndRankByCountThenFirstPlace)
{
    const QString context = QStringLiteral(
        "季度复盘\n【术语】\nOKR\nK8s\n【参会人】\n张三\n灰度发布上线前先做灰度测试，灰度发布需要回滚预案。"
        "「灰度发布」在 Q3 完成，OKR "
        "对齐；回滚预案由张三负责，回滚预案已评审。我们需要灰度测试，我们需要灰度测试。");
    // 灰度 stands on its own as it occurs more often than 灰度发布; the pieces of 回滚预案 do not; the
    // quoted 灰度发布 counts with its other occurrences; 我们 and 需要 are too common; ties go by first
    // place.
    EXPECT_EQ(call<QList<Hotword>>(CoreFunctionId::hotwordExtract, context, true),
              (QList<Hotword>{{"灰度", 5},
                              {"灰度发布", 5},
                              {"灰度测试", 4},
                              {"回滚预案", 4},
                              {"OKR", 3},
                              {"张三", 3},
                              {"我们需要", 3},
                              {"们需要灰", 3},
                              {"需要灰度", 3},
                              {"要灰度测", 3},
                              {"K8s", 2},
                              {"Q3", 2}}));
    EXPECT_EQ(call<QList<Hotword>>(CoreFunctionId::hotwordExtract, context, false),
              (QList<Hotword>{{"OKR", 3}, {"K8s", 2}, {"灰度发布", 2}, {"Q3", 2}}));
}

// The core thread answers every other call after this one: a material of a few hundred KiB must not
// hold it for long (its time once grew with the square of the text). The host waits 5 s for a reply.
TEST_F(MaterialTest, ExtractionFromALargeContextAnswersInTime)
{
    const QString alphabet =
        QStringLiteral("灰度发布项目管理目标复盘会议讨论进行时间表一二三四五六七八九十甲乙丙丁");
    QString context;
    quint32 seed = 7;
    while (context.size() < 200 * 1024) {
        seed = seed * 1103515245u + 12345u;
        context += alphabet.at(static_cast<int>((seed >> 16) % 30));
        if ((seed >> 8) % 17 == 0) {
            context += QStringLiteral(" OKR 「灰度发布」\n");
        }
    }
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(call<QList<Hotword>>(CoreFunctionId::hotwordExtract, context, true).size(), 30);
    RecordProperty("milliseconds", static_cast<int>(timer.elapsed()));
}

TEST_F(MaterialTest, HotwordsAreExtractedRememberedAndTurnedIntoPhraseTables)
{
    const QString context = QStringLiteral("季度评审\n【术语】\nOKR\nSaaS\n【参会人】\n张三\n"
                                           "讨论「灰度发布」的节奏，灰度发布需要在 Q3 前完成，OKR 复盘。");
    auto texts = [](const QList<Hotword>& hotwords) {
        QStringList out;
        for (const Hotword& h : hotwords) {
            out.append(h.text);
        }
        return out;
    };
    const auto deep = call<QList<Hotword>>(CoreFunctionId::hotwordExtract, context, true);
    // The most frequent first: 灰度发布 three times (once quoted), OKR twice, the others once.
    ASSERT_GE(deep.size(), 4);
    EXPECT_EQ(texts(deep).mid(0, 2), (QStringList{QStringLiteral("灰度发布"), QStringLiteral("OKR")}));
    for (const QString& term : {QStringLiteral("SaaS"), QStringLiteral("Q3")}) {
        EXPECT_TRUE(texts(deep).contains(term)) << term.toStdString();
    }
    EXPECT_FALSE(texts(deep).contains(QStringLiteral("术语"))) << "headings are no terms";
    for (const Hotword& h : deep) {
        EXPECT_GE(h.weight, 2);
        EXPECT_LE(h.weight, 5);
    }
    const auto shallow = call<QList<Hotword>>(CoreFunctionId::hotwordExtract, context, false);
    EXPECT_TRUE(texts(shallow).contains(QStringLiteral("灰度发布"))) << "quoted terms are found either way";
    EXPECT_FALSE(texts(shallow).contains(QStringLiteral("复盘")));

    // Phrase tables: one per meeting and hotword list.
    const QList<Hotword> hotwords{{QStringLiteral("OKR"), 4}, {QStringLiteral("灰度发布"), 3}};
    const auto table = call<PhraseSetResult>(CoreFunctionId::createPhrases, hotwords, QStringLiteral("m-1"));
    EXPECT_TRUE(table.phraseId.startsWith(QStringLiteral("pt-")));
    EXPECT_TRUE(table.created);
    EXPECT_EQ(call<PhraseSetResult>(CoreFunctionId::createPhrases, hotwords, QStringLiteral("m-1")),
              (PhraseSetResult{table.phraseId, false}));
    EXPECT_EQ(callError(CoreFunctionId::createPhrases, QList<Hotword>{}, QStringLiteral("m-1")).code,
              "PHRASE_TABLE_UNAVAILABLE");

    // History: the hotwords kept with earlier meetings, the most common first.
    const QString a = saveDraft(std::nullopt, {});
    const QString b = saveDraft(std::nullopt, {});
    call(CoreFunctionId::markPhrasesDone, a, table.phraseId, OptHotwords(hotwords));
    call(CoreFunctionId::markPhrasesDone, b, QString(),
         OptHotwords(QList<Hotword>{{QStringLiteral("灰度发布"), 5}}));
    EXPECT_EQ(call<QList<Hotword>>(CoreFunctionId::historyHotwords),
              (QList<Hotword>{{QStringLiteral("灰度发布"), 5}, {QStringLiteral("OKR"), 4}}));

    ASSERT_EQ(host.control("switch cloud=0"), "ok");
    EXPECT_EQ(callError(CoreFunctionId::hotwordExtract, context, true).code, "CLOUD_DISABLED");
    EXPECT_EQ(callError(CoreFunctionId::historyHotwords).code, "CLOUD_DISABLED");
    EXPECT_EQ(callError(CoreFunctionId::createPhrases, hotwords, a).code, "CLOUD_DISABLED");
}

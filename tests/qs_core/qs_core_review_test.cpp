// Meeting review in the stand-in core: minutes generated from a recorded meeting and from an import,
// their refusals, saving with the items taken from the text, sharing, renaming, the transcript
// export, network gaps, hotwords, transcript edits with undo, deleting, and what the call log keeps.
#include "qs_core_review_fixture.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <functional>

using namespace norvale::test;
using norvale::core::ActionItem;
using norvale::core::Hotword;
using norvale::core::MeetingStateEvent;
using norvale::core::MeetingStateStatus;
using norvale::core::NetworkGap;
using norvale::core::Participant;
using norvale::core::PreMeetingMaterialInput;
using norvale::core::RegeneratedNote;
using norvale::core::ReplaceAllResult;
using norvale::core::SegmentRecord;
using norvale::core::SegmentTextChange;
using norvale::core::ShareLink;
using norvale::core::SummaryStyle;

namespace {

class ReviewTest : public ReviewFixture {
protected:
    QList<ActionItem> itemsOf(const QString& id)
    {
        QList<ActionItem> mine;
        for (const ActionItem& item : call<QList<ActionItem>>(CoreFunctionId::listOpenActionItems)) {
            if (item.meetingId == id) {
                mine << item;
            }
        }
        return mine;
    }
    QMap<QString, QString> textsOf(const QString& id)
    {
        QMap<QString, QString> texts;
        for (const SegmentRecord& s : call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id)) {
            texts.insert(s.segmentId, s.text);
        }
        return texts;
    }
};

QString dateText(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

// The first day with ISO weekday `weekday` from `base` on, and that weekday of the week after base's.
QDate onOrAfter(const QDate& base, int weekday)
{
    return base.addDays((weekday - base.dayOfWeek() + 7) % 7);
}
QDate nextWeek(const QDate& base, int weekday)
{
    return base.addDays(8 - base.dayOfWeek() + weekday - 1);
}

} // namespace

TEST_F(ReviewTest, MinutesOfAScriptedMeetingNameItsSpeakersAndListItsItemsWithOwnersAndDues)
{
    const QString id = recordScriptedMeeting();
    EXPECT_FALSE(call<bool>(CoreFunctionId::hasNote, id)) << "ending a meeting makes no minutes";
    call(CoreFunctionId::labelSpeaker, id, qint32(0), OptText(QStringLiteral("王芳")));

    ScopedEnv delay("QS_CORE_NOTE_DELAY_MS", "60000");
    const auto reply = postedCall(CoreFunctionId::regenerateNote, id,
                                  std::optional<SummaryStyle>(SummaryStyle::actionItems));
    EXPECT_EQ(decodeReply<RegeneratedNote>(reply.bytes).style, QStringLiteral("actionItems"));
    std::uint64_t generatingOrder = 0;
    EXPECT_EQ(nextItem<MeetingStateEvent>(states, &generatingOrder),
              (MeetingStateEvent{id, MeetingStateStatus::generating, false, std::nullopt, false}));
    EXPECT_LT(reply.order, generatingOrder);

    // While it runs: generating, no minutes yet, a second request joins it, and an edit is refused.
    EXPECT_TRUE(call<bool>(CoreFunctionId::isNoteGenerating, id));
    EXPECT_FALSE(call<bool>(CoreFunctionId::hasNote, id));
    EXPECT_EQ(regenerate(id, SummaryStyle::detailed).style, QStringLiteral("actionItems"));
    const CoreError refused = callError(CoreFunctionId::saveNote, id, QStringLiteral("手写纪要"));
    EXPECT_EQ(refused.code, "INTERNAL_ERROR");
    EXPECT_EQ(QString::fromStdString(refused.message).left(7), QStringLiteral("纪要正在生成中"));

    EXPECT_EQ(nextItem<MeetingStateEvent>(states),
              (MeetingStateEvent{id, MeetingStateStatus::ended, false, std::nullopt, false}))
        << "one generation, one generating item";
    EXPECT_FALSE(call<bool>(CoreFunctionId::isNoteGenerating, id));
    EXPECT_TRUE(call<bool>(CoreFunctionId::hasNote, id));
    const QString minutes = call<QString>(CoreFunctionId::exportNote, id, QStringLiteral("markdown"));
    for (const char* name : {"王芳", "发言人 2", "发言人 3"}) {
        EXPECT_TRUE(minutes.contains(QString::fromUtf8(name))) << name;
    }
    EXPECT_LT(minutes.indexOf(QStringLiteral("## 待办")), minutes.indexOf(QStringLiteral("## 发言要点")))
        << "the action-items style leads with the items";

    const auto meeting = listed(id);
    ASSERT_TRUE(meeting.has_value());
    EXPECT_EQ(meeting->title, QStringLiteral("本周的项目例会")) << "a meeting without title gets one";
    EXPECT_EQ(meeting->titleGenerated, 1);
    EXPECT_EQ(meeting->hasNote, 1);
    EXPECT_TRUE(meeting->notePreview.has_value());

    // The lines that commit someone to something, with their owner, deadline and priority.
    const QDate base = QDateTime::fromMSecsSinceEpoch(meeting->startedAt).date();
    struct Expected {
        const char* text;
        const char* owner;
        QString due;
        const char* priority;
    };
    const std::vector<Expected> expected = {
        {"可以，我今天下午先定位一下，预计周三前给出修复。", "发言人 2", dateText(onOrAfter(base, 3)), "高"},
        {"导出格式的问题我来跟进，周四之前提交修改。", "发言人 3", dateText(onOrAfter(base, 4)), "中"},
        {"同意，回归测试的用例我会在下周一之前整理出来。", "发言人 3", dateText(nextWeek(base, 1)), "中"},
        {"那就这么定了，会后我把纪要和待办事项发到群里。", "王芳", QStringLiteral("待定"), "中"},
    };
    const QList<ActionItem> items = itemsOf(id);
    ASSERT_EQ(items.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ActionItem& item = items[qsizetype(i)];
        EXPECT_EQ(item.text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(item.owner, QString::fromUtf8(expected[i].owner)) << i;
        EXPECT_EQ(item.due, expected[i].due) << i;
        EXPECT_EQ(item.priority, QString::fromUtf8(expected[i].priority)) << i;
        EXPECT_FALSE(item.done);
        EXPECT_GT(item.itemTime, meeting->startedAt);
        EXPECT_TRUE(minutes.contains(QStringLiteral("- [ ] %1（负责人：%2；截止：%3；优先级：%4）")
                                         .arg(item.text, item.owner, item.due, item.priority)));
        if (i > 0) {
            EXPECT_GT(item.itemTime, items[qsizetype(i) - 1].itemTime) << "in the order they were said";
        }
    }

    // The detailed style: the points first; the same input always gives the same minutes.
    const QString detailed = minutesOf(id, SummaryStyle::detailed);
    EXPECT_GT(detailed.indexOf(QStringLiteral("## 待办")), detailed.indexOf(QStringLiteral("## 发言要点")));
    EXPECT_EQ(minutesOf(id, SummaryStyle::detailed), detailed);
    EXPECT_EQ(itemsOf(id).size(), qsizetype(expected.size())) << "the items were replaced, not added";
}

TEST_F(ReviewTest, DeadlinesAndPrioritiesComeFromTheLinesCountedFromTheMeetingsDate)
{
    struct Case {
        const char* line;
        std::function<QString(const QDate&)> due;
        const char* priority;
    };
    const auto date = [](int y, int m, int d) {
        return [=](const QDate&) { return dateText(QDate(y, m, d)); };
    };
    const auto days = [](int n) { return [=](const QDate& base) { return dateText(base.addDays(n)); }; };
    const auto undecided = [](const QDate&) { return QStringLiteral("待定"); };
    const std::vector<Case> cases = {
        {"我会在2030-3-5之前提交方案", date(2030, 3, 5), "中"},
        {"我会在2030年12月1日前完成", date(2030, 12, 1), "中"},
        {"我会明天整理好，最晚2030/1/2", days(1), "中"}, // the first day when none is a deadline
        {"我来后天跟进", days(2), "中"},
        {"我会在下下周二之前给出结论",
         [](const QDate& base) { return dateText(nextWeek(base, 2).addDays(7)); }, "中"},
        {"我会在3月5号前确认", [](const QDate&) { return QStringLiteral("3月5日"); },
         "中"}, // as said, no year
        {"报销单我来补交，原定昨天截止", days(-1), "中"},
        {"我会把上周五之前该交的周报补上",
         [](const QDate& base) { return dateText(base.addDays(5 - base.dayOfWeek() - 7)); }, "中"},
        {"我会在二十号之前发出",
         [](const QDate& base) {
             const QDate day(base.year(), base.month(), 20);
             return dateText(day < base ? day.addMonths(1) : day);
         },
         "中"},
        {"我会尽快处理，不晚于周五", [](const QDate& base) { return dateText(onOrAfter(base, 5)); }, "高"},
        {"我会在2月30日前处理", undecided, "中"},
        {"这个不急，我来看看", undecided, "低"},
    };
    QFile script(dir.filePath(QStringLiteral("script.txt")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    for (const Case& c : cases) {
        script.write(QByteArray("0: ") + c.line + "\n");
    }
    script.close();
    ScopedEnv lines("QS_CORE_SCRIPT", QFile::encodeName(script.fileName()));
    const QString id = call<QString>(CoreFunctionId::generateMeetingId);
    call<QString>(CoreFunctionId::meetingStart, id, OptText(QStringLiteral("排期")), OptText(),
                  OptParticipants(), OptText(), OptHotwords());
    scale(2000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (call<QList<SegmentRecord>>(CoreFunctionId::getFinalSegments, id).size() <
               qsizetype(cases.size()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    scale(100);
    call(CoreFunctionId::endFast, id);
    stateOf(id, MeetingStateStatus::ended);
    minutesOf(id);

    const QDate base = QDateTime::fromMSecsSinceEpoch(listed(id)->startedAt).date();
    const QList<ActionItem> items = itemsOf(id);
    ASSERT_EQ(items.size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(items[qsizetype(i)].due, cases[i].due(base)) << cases[i].line;
        EXPECT_EQ(items[qsizetype(i)].priority, QString::fromUtf8(cases[i].priority)) << cases[i].line;
    }
    EXPECT_EQ(listed(id)->title, QStringLiteral("排期")) << "a meeting's own title stays";
}

TEST_F(ReviewTest, RegenerationRefusesWhatItCannotSummariseAndAFailedOneStoresNothing)
{
    const QString recorded = recordScriptedMeeting();
    const QString draft = call<QString>(CoreFunctionId::meetingSaveDraft, OptText(), QStringLiteral("草稿"),
                                        OptText(), OptParticipants(), QList<PreMeetingMaterialInput>{});
    struct Case {
        const char* name;
        QString meetingId;
        const char* setting;
        const char* value;
        const char* control;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"no final segment", draft, nullptr, nullptr, nullptr, "VAD_NO_VOICE"},
        {"unknown meeting", QStringLiteral("no-such-meeting"), nullptr, nullptr, nullptr, "BAD_REQUEST"},
        {"too long", recorded, "QS_CORE_NOTE_MAX_CHARS", "100", nullptr, "CONTENT_TOO_LONG"},
        {"cloud off", recorded, nullptr, nullptr, "switch cloud=0", "CLOUD_DISABLED"},
    };
    for (const Case& c : cases) {
        std::optional<ScopedEnv> setting;
        if (c.setting != nullptr) {
            setting.emplace(c.setting, c.value);
        }
        if (c.control != nullptr) {
            ASSERT_EQ(host.control(c.control), "ok");
        }
        EXPECT_EQ(callError(CoreFunctionId::regenerateNote, c.meetingId,
                            std::optional<SummaryStyle>(SummaryStyle::detailed))
                      .code,
                  c.code)
            << c.name;
        EXPECT_FALSE(call<bool>(CoreFunctionId::isNoteGenerating, c.meetingId)) << c.name;
        ASSERT_EQ(host.control("switch cloud=1"), "ok");
    }

    // A generation that fails upstream ends without minutes; the page can see both states.
    ASSERT_EQ(host.control("note next=fail"), "ok");
    regenerate(recorded);
    const auto ended = stateOf(recorded, MeetingStateStatus::ended).back();
    EXPECT_TRUE(ended.message.has_value());
    EXPECT_FALSE(call<bool>(CoreFunctionId::hasNote, recorded));
    EXPECT_TRUE(itemsOf(recorded).isEmpty());
    EXPECT_EQ(call<QString>(CoreFunctionId::exportNote, recorded, QStringLiteral("markdown")),
              QStringLiteral("纪要尚未生成"));
    {
        ScopedEnv placeholder("QS_CORE_NOTE_PLACEHOLDER", "尚无纪要的说明文字");
        EXPECT_EQ(call<QString>(CoreFunctionId::exportNote, recorded, QStringLiteral("markdown")),
                  QStringLiteral("尚无纪要的说明文字"));
    }
    EXPECT_EQ(callError(CoreFunctionId::exportNote, recorded, QStringLiteral("docx")).code, "BAD_REQUEST");
    EXPECT_EQ(callError(CoreFunctionId::exportNote, QStringLiteral("gone"), QStringLiteral("markdown")).code,
              "BAD_REQUEST");
}

// The post-meeting page tells its states apart by hasNote and a blank or non-blank minutes text: a
// meeting of the default stand-in reaches each of them.
TEST_F(ReviewTest, TheDefaultMeetingsReachEveryStateOfThePostMeetingPage)
{
    const QString withoutMinutes = recordScriptedMeeting();
    const QString withMinutes = recordScriptedMeeting();
    minutesOf(withMinutes);
    const QString silent =
        call<QString>(CoreFunctionId::meetingSaveDraft, OptText(), QStringLiteral("无人发言"), OptText(),
                      OptParticipants(), QList<PreMeetingMaterialInput>{});
    struct Case {
        const char* name;
        QString meetingId;
        bool hasNote;
        bool blank;
    };
    const std::vector<Case> cases = {
        {"transcript without minutes: the transcript to edit", withoutMinutes, false, false},
        {"no segment: the ready card", silent, false, true},
        {"minutes: the editor", withMinutes, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call<bool>(CoreFunctionId::hasNote, c.meetingId), c.hasNote) << c.name;
        const QString text =
            call<QString>(CoreFunctionId::exportNote, c.meetingId, QStringLiteral("markdown"));
        EXPECT_EQ(text.trimmed().isEmpty(), c.blank) << c.name << ": " << text.toStdString();
    }
}

TEST_F(ReviewTest, AnImportHasItsMinutesBeforeItsEndedItem)
{
    QFile media(dir.filePath(QStringLiteral("访谈.mp3")));
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    ASSERT_TRUE(media.resize(64 * 1024));
    media.close();
    const QString id = call<QString>(CoreFunctionId::generateMeetingId);
    const std::int64_t sink = host.openSink();
    call<QString>(CoreFunctionId::importAudioUpload, media.fileName(), id, QString(), QString(),
                  QList<Participant>{}, QList<PreMeetingMaterialInput>{}, QString::number(sink));
    stateOf(id, MeetingStateStatus::ended);
    EXPECT_TRUE(call<bool>(CoreFunctionId::hasNote, id));
    EXPECT_TRUE(call<QString>(CoreFunctionId::exportNote, id, QStringLiteral("markdown"))
                    .startsWith(QStringLiteral("## 概览")));
    EXPECT_EQ(itemsOf(id).size(), 4);
}

TEST_F(ReviewTest, SavedMinutesReplaceTheItemsWithThoseTheTextLists)
{
    seedLong(1, 40);
    const QString id = QStringLiteral("long-1");
    QString minutes = minutesOf(id);
    const QList<ActionItem> generated = itemsOf(id);
    ASSERT_GE(generated.size(), 2);

    // The first item ticked off, a new one with all fields, one written freely.
    const QString firstLine = QStringLiteral("- [ ] ") + generated[0].text;
    ASSERT_TRUE(minutes.contains(firstLine));
    minutes.replace(minutes.indexOf(firstLine), 6, QStringLiteral("- [x] "));
    const QString heading = QStringLiteral("## 待办\n\n");
    minutes.insert(
        minutes.indexOf(heading) + heading.size(),
        QStringLiteral("- [ ] 准备发布说明（负责人：王五；截止：2030-1-2；优先级：低）\n- 整理会议录音\n"));
    call(CoreFunctionId::saveNote, id, minutes);
    EXPECT_EQ(call<QString>(CoreFunctionId::exportNote, id, QStringLiteral("markdown")), minutes);

    const QList<ActionItem> saved = itemsOf(id);
    ASSERT_EQ(saved.size(), generated.size() + 1);
    EXPECT_EQ(saved[0].text, QStringLiteral("准备发布说明"));
    EXPECT_EQ(saved[0].owner, QStringLiteral("王五"));
    EXPECT_EQ(saved[0].due, QStringLiteral("2030-1-2"));
    EXPECT_EQ(saved[0].priority, QStringLiteral("低"));
    EXPECT_EQ(saved[1].text, QStringLiteral("整理会议录音"));
    EXPECT_EQ(saved[1].owner, QString());
    EXPECT_EQ(saved[1].due, QStringLiteral("待定"));
    EXPECT_EQ(saved[1].priority, QStringLiteral("中"));
    EXPECT_EQ(saved[2], generated[1]) << "an item the edit kept is unchanged, its time included";

    // Without the section nothing is open any more.
    call(CoreFunctionId::saveNote, id, QStringLiteral("## 概览\n\n- 改写后的纪要\n"));
    EXPECT_TRUE(itemsOf(id).isEmpty());
    EXPECT_TRUE(call<bool>(CoreFunctionId::hasNote, id));
    EXPECT_EQ(listed(id)->notePreview, std::optional<QString>(QStringLiteral("改写后的纪要")));
}

TEST_F(ReviewTest, TranscriptEditsReplaceLiterallyUndoExactlyAndSurviveReopening)
{
    seedLong(1, 40);
    const QString id = QStringLiteral("long-1");
    EXPECT_EQ(call<quint32>(CoreFunctionId::updateSegment, id, QStringLiteral("seg-0001"),
                            QStringLiteral("哈哈哈哈")),
              1u);
    EXPECT_EQ(call<quint32>(CoreFunctionId::updateSegment, id, QStringLiteral("seg-0002"),
                            QStringLiteral("OKR okr")),
              1u);
    EXPECT_EQ(
        call<quint32>(CoreFunctionId::updateSegment, id, QStringLiteral("seg-9999"), QStringLiteral("x")),
        0u);
    EXPECT_EQ(call<quint32>(CoreFunctionId::updateSegment, QStringLiteral("other"),
                            QStringLiteral("seg-0001"), QStringLiteral("x")),
              0u);
    const QMap<QString, QString> before = textsOf(id);

    struct Case {
        const char* find;
        const char* replacement;
        quint32 count;
        qsizetype segments;
        const char* segmentId; // one of the changed segments and its new text
        const char* changed;
    };
    const std::vector<Case> cases = {
        {"导出格式", "导出样式", 4, 4, "seg-0006", "导出样式的问题我来跟进，周四之前提交修改。"},
        {"哈哈", "嘿", 2, 1, "seg-0001", "嘿嘿"},    // not overlapping: two, not three
        {"okr", "KPI", 1, 1, "seg-0002", "OKR KPI"}, // letter case counts
        {"导出", "", 8, 8, "seg-0003",
         "测试这边发现了两个问题，一个是弱网下重连太慢，另一个是文档的格式不对。"},
        {"不存在的词", "x", 0, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto result = call<ReplaceAllResult>(CoreFunctionId::replaceAll, id, QString::fromUtf8(c.find),
                                                   QString::fromUtf8(c.replacement));
        EXPECT_EQ(result.count, c.count) << c.find;
        ASSERT_EQ(result.changes.size(), c.segments) << c.find;
        for (const SegmentTextChange& change : result.changes) {
            EXPECT_EQ(change.previousText, before.value(change.segmentId)) << c.find;
        }
        if (c.segmentId != nullptr) {
            EXPECT_EQ(textsOf(id).value(QString::fromUtf8(c.segmentId)), QString::fromUtf8(c.changed));
        }
        EXPECT_EQ(call<quint32>(CoreFunctionId::undoTranscriptEdit, id, result.changes.list()),
                  quint32(c.segments));
        EXPECT_EQ(textsOf(id), before) << "undo restores the exact texts: " << c.find;
    }
    EXPECT_EQ(callError(CoreFunctionId::replaceAll, id, QString(), QStringLiteral("x")).code, "BAD_REQUEST");
    EXPECT_EQ(call<quint32>(CoreFunctionId::undoTranscriptEdit, id, QList<SegmentTextChange>{}), 0u);

    // The edits are in the database, not in memory.
    call<ReplaceAllResult>(CoreFunctionId::replaceAll, id, QStringLiteral("导出格式"),
                           QStringLiteral("导出样式"));
    restart(userDatabase(userId));
    const QMap<QString, QString> reopened = textsOf(id);
    EXPECT_EQ(reopened.value(QStringLiteral("seg-0006")),
              QStringLiteral("导出样式的问题我来跟进，周四之前提交修改。"));
    EXPECT_EQ(reopened.value(QStringLiteral("seg-0001")), QStringLiteral("哈哈哈哈"));
}

TEST_F(ReviewTest, TheTranscriptTextIsolatesARightToLeftNameFromItsText)
{
    seedLong(1, 3);
    const QString id = QStringLiteral("long-1");
    call(CoreFunctionId::labelSpeaker, id, qint32(0), OptText(QStringLiteral("محمد")));
    const QStringList lines = call<QString>(CoreFunctionId::exportTranscript, id).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    // Past the time stamp: the name and the text.
    const auto said = [](const QString& line) { return line.mid(line.indexOf(QStringLiteral("] ")) + 2); };
    EXPECT_EQ(said(lines[0]),
              QStringLiteral("\u2068محمد\u2069：\u2068大家好，我们开始本周的项目例会，先过一下"
                             "上周的进度。\u2069"));
    EXPECT_EQ(said(lines[2]),
              QStringLiteral("发言人 3：测试这边发现了两个问题，一个是弱网下重连太慢，另一个是"
                             "导出文档的格式不对。"))
        << "a line without right-to-left letters stays as it was";
}

TEST_F(ReviewTest, ARenameStoresTheTitleAsTheAppDoesAndRefusesOneLeftBlank)
{
    seedLong(1, 4);
    const QString id = QStringLiteral("long-1");
    struct Case {
        QString typed;
        QString stored; // empty: refused
    };
    const Case cases[] = {
        {QStringLiteral("\u00A0周会复盘\u2003"), QStringLiteral("周会复盘")},
        {QStringLiteral("\u202E周会\uFEFF复盘\u200F"), QStringLiteral("周会复盘")},
        {QStringLiteral("\u2066 \u00A0产品\u3000例会 \u2069"), QStringLiteral("产品\u3000例会")},
        {QStringLiteral("\u200F \u00A0\uFEFF\u202F"), QString()},
        {QStringLiteral("\u2028\u205F"), QString()},
    };
    for (const Case& c : cases) {
        const QString before = listed(id)->title;
        if (c.stored.isEmpty()) {
            const auto refused = callError(CoreFunctionId::renameMeeting, id, c.typed);
            EXPECT_EQ(refused.code, "BAD_REQUEST") << c.typed.toStdString();
            EXPECT_EQ(refused.message, "会议标题不能为空") << c.typed.toStdString();
            EXPECT_EQ(listed(id)->title, before) << "a refused title changes nothing";
        } else {
            call(CoreFunctionId::renameMeeting, id, c.typed);
            EXPECT_EQ(listed(id)->title, c.stored) << c.typed.toStdString();
        }
    }
}

TEST_F(ReviewTest, SharingRenamingTheTranscriptTextGapsAndHotwords)
{
    seedLong(1, 40);
    const QString id = QStringLiteral("long-1");
    EXPECT_EQ(callError(CoreFunctionId::shareNote, id, QStringLiteral("周会")).code, "BAD_REQUEST")
        << "nothing to share without minutes";
    minutesOf(id);
    const auto first = call<ShareLink>(CoreFunctionId::shareNote, id, QStringLiteral("周会"));
    const auto second = call<ShareLink>(CoreFunctionId::shareNote, id, QStringLiteral("周会"));
    const QRegularExpression link(QStringLiteral("^https://share\\.norvale\\.example/s/[A-Za-z0-9]{16}$"));
    const QRegularExpression password(QStringLiteral("^[a-z0-9]{6}$"));
    for (const ShareLink& share : {first, second}) {
        EXPECT_TRUE(link.match(share.link).hasMatch()) << share.link.toStdString();
        EXPECT_TRUE(password.match(share.password).hasMatch()) << share.password.toStdString();
    }
    EXPECT_NE(first.link, second.link);

    EXPECT_EQ(callError(CoreFunctionId::renameMeeting, id, QStringLiteral("  \u3000 ")).code, "BAD_REQUEST");
    call(CoreFunctionId::renameMeeting, id, QStringLiteral("  周会复盘 "));
    EXPECT_EQ(listed(id)->title, QStringLiteral("周会复盘"));
    EXPECT_EQ(listed(id)->titleGenerated, 0);

    // One line a segment: time in the meeting, the speaker's label or number, the text.
    const QStringList lines = call<QString>(CoreFunctionId::exportTranscript, id).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines[0],
              QStringLiteral("[00:00:01] 张三：大家好，我们开始本周的项目例会，先过一下上周的进度。"));
    EXPECT_EQ(lines[2],
              QStringLiteral("[00:14:58] 发言人 3：测试这边发现了两个问题，一个是弱网下重连太慢，另一个是"
                             "导出文档的格式不对。"));
    EXPECT_TRUE(lines[39].startsWith(QStringLiteral("[04:"))) << lines[39].toStdString();
    const QRegularExpression line(
        QStringLiteral("^\\[\\d\\d:[0-5]\\d:[0-5]\\d\\] (张三|李四|发言人 3)：\\S.*$"));
    for (const QString& l : lines) {
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    }

    const auto gaps = call<QList<NetworkGap>>(CoreFunctionId::getNetworkGaps, id);
    ASSERT_EQ(gaps.size(), 4);
    const std::vector<qint64> lengths = {8000, 2000, 45000, 4000};
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        EXPECT_EQ(gaps[i].endMs - gaps[i].startMs, lengths[std::size_t(i)]);
        if (i > 0) {
            EXPECT_GT(gaps[i].startMs, gaps[i - 1].startMs);
        }
    }
    EXPECT_TRUE(call<QList<NetworkGap>>(CoreFunctionId::getNetworkGaps, QStringLiteral("other")).isEmpty());

    EXPECT_EQ(callError(CoreFunctionId::addHotword, id, QStringLiteral("  ")).code, "BAD_REQUEST");
    call(CoreFunctionId::addHotword, id, QStringLiteral(" 回归测试 "));
    call(CoreFunctionId::addHotword, id, QStringLiteral("回归测试"));
    const auto history = call<QList<Hotword>>(CoreFunctionId::historyHotwords);
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                            [](const Hotword& h) { return h.text == QStringLiteral("回归测试"); }),
              1);
}

TEST_F(ReviewTest, DeletingAMeetingTakesItsMinutesItemsAndAnswersWithIt)
{
    seedLong(2, 40);
    const QString gone = QStringLiteral("long-1");
    const QString kept = QStringLiteral("long-2");
    minutesOf(gone);
    minutesOf(kept);
    call<ShareLink>(CoreFunctionId::shareNote, gone, QStringLiteral("周会"));
    EXPECT_TRUE(askAndRead(gone, QStringLiteral("导出格式谁跟进"), QStringLiteral("current")).ended);
    ASSERT_EQ(history(gone).size(), 2);

    call(CoreFunctionId::deleteMeeting, gone);
    EXPECT_FALSE(call<bool>(CoreFunctionId::hasNote, gone));
    EXPECT_EQ(callError(CoreFunctionId::exportNote, gone, QStringLiteral("markdown")).code, "BAD_REQUEST");
    EXPECT_TRUE(history(gone).isEmpty());
    const auto open = call<QList<ActionItem>>(CoreFunctionId::listOpenActionItems);
    EXPECT_FALSE(open.isEmpty());
    for (const ActionItem& item : open) {
        EXPECT_EQ(item.meetingId, kept);
    }
}

TEST_F(ReviewTest, TheCallLogShowsNoTextLinkOrPasswordOfTheUser)
{
    seedLong(1, 40);
    const QString id = QStringLiteral("long-1");
    minutesOf(id);
    ASSERT_EQ(host.control("clear-log"), "ok");
    const QStringList sentinels = {QStringLiteral("哨兵替换ZQY"), QStringLiteral("哨兵问题ZQX"),
                                   QStringLiteral("哨兵纪要ZQV"), QStringLiteral("哨兵标题ZQW"),
                                   QStringLiteral("哨兵热词ZQU"), QStringLiteral("哨兵对话ZQT")};
    const auto share = call<ShareLink>(CoreFunctionId::shareNote, id, sentinels[3]);
    call<ReplaceAllResult>(CoreFunctionId::replaceAll, id, QStringLiteral("导出格式"), sentinels[0]);
    EXPECT_TRUE(askAndRead(id, sentinels[1], QStringLiteral("current")).ended);
    call(CoreFunctionId::saveNote, id, sentinels[2]);
    call(CoreFunctionId::renameMeeting, id, sentinels[3]);
    call(CoreFunctionId::addHotword, id, sentinels[4]);
    const QString topic = call<QString>(CoreFunctionId::createQaTopic);
    call(CoreFunctionId::renameQaTopic, topic, sentinels[5]);
    call<quint32>(CoreFunctionId::updateSegment, id, QStringLiteral("seg-0001"), sentinels[0]);

    const std::string log = host.control("log");
    ASSERT_LT(log.size(), 4000u) << "the log came back whole";
    EXPECT_NE(log.find("shareNote"), std::string::npos);
    const QStringList secrets = QStringList(sentinels)
                                << share.password << share.link.section(QLatin1Char('/'), -1);
    for (const QString& secret : secrets) {
        EXPECT_EQ(log.find(secret.toStdString()), std::string::npos) << secret.toStdString();
    }
}

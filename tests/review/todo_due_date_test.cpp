// How the action items page reads deadlines: the forms it accepts, impossible dates, the rollover
// of a month and day without a year, what counts as overdue, and how items are grouped and ordered.
#include "review/todos/todo_due_date.h"
#include "review/todos/todo_groups.h"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::review;

namespace todo_due_date_test {

// Local midnight of 5 September 2026: 183 days earlier is local midnight of 6 March 2026.
const QDateTime kNow(QDate(2026, 9, 5), QTime(0, 0));

core::ActionItem item(const QString& meetingId, const QString& text,
                      const QString& due = QStringLiteral("待定"), qint64 itemTime = 0)
{
    core::ActionItem made;
    made.meetingId = meetingId;
    made.text = text;
    made.due = due;
    made.itemTime = itemTime;
    return made;
}

core::MeetingSummary meeting(const QString& id, const QString& title, qint64 startedAt)
{
    core::MeetingSummary summary;
    summary.id = id;
    summary.title = title;
    summary.startedAt = startedAt;
    return summary;
}

QStringList texts(const TodoGroup& group)
{
    QStringList out;
    for (const core::ActionItem& i : group.items) {
        out << i.text;
    }
    return out;
}

} // namespace todo_due_date_test

using namespace todo_due_date_test;

TEST(TodoDueDate, TheFormsOfADeadlineAndTheTextsWithoutADate)
{
    const std::optional<QDate> march5(QDate(2025, 3, 5));
    const std::optional<QDate> next(QDate(2027, 3, 5));
    const std::optional<QDate> none;
    struct Case {
        const char* due;
        std::optional<QDate> date;
    };
    const std::vector<Case> cases{
        {"2025-3-5", march5},
        {"2025/03/05", march5},
        {"2025-03/05", march5}, // separators may be mixed
        {"  2025-3-5\t", march5},
        {"2025年3月5日", march5},
        {"2025年3月5号", march5},
        {"2025年3月5", none}, // the long form needs its suffix
        // A month and day: this year's, or next year's once this year's is more than 183 days back.
        {"3月5日", next},
        {"3月5号", next},
        {"3月5", next},
        {"3月6日", QDate(2026, 3, 6)}, // exactly 183 days back
        {"3月7日", QDate(2026, 3, 7)},
        {"12月24日", QDate(2026, 12, 24)},
        {"13月5日", none},
        {"2月30日", none},
        {"2025-2-29", none},
        {"2024-2-29", QDate(2024, 2, 29)},
        {"2025-13-01", none},
        {"2025-0-10", none},
        {"3月0日", none},
        {"待定", none},
        {"", none},
        {"   ", none},
        {"下周五", none},
        {"周三前", none},
        {"截止 2025-3-5", none},
        {"2025-3-5\n", QDate(2025, 3, 5)}, // a trailing line break is trimmed, not matched by the pattern
        {"２０２５-3-5", none},            // full-width digits are no digits here
        {"３月５日", none},
        {"25-3-5", none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseDueDate(QString::fromUtf8(c.due), kNow), c.date) << c.due;
    }
}

TEST(TodoDueDate, AnImpossibleShortDateIsNotTriedInTheNextYear)
{
    // 2027 has no 29 February, 2028 has: the short form stays without a date.
    EXPECT_EQ(parseDueDate(QStringLiteral("2月29日"), QDateTime(QDate(2027, 9, 5), QTime(12, 0))),
              std::nullopt);
    // This year's 29 February exists and lies back more than 183 days; next year's does not.
    EXPECT_EQ(parseDueDate(QStringLiteral("2月29日"), QDateTime(QDate(2028, 9, 5), QTime(12, 0))),
              std::nullopt);
    EXPECT_EQ(parseDueDate(QStringLiteral("2月29日"), QDateTime(QDate(2028, 5, 1), QTime(12, 0))),
              QDate(2028, 2, 29));
}

TEST(TodoDueDate, OverdueIsADayBeforeToday)
{
    const QDateTime afternoon(QDate(2026, 9, 5), QTime(15, 30));
    struct Case {
        const char* due;
        bool overdue;
    };
    const std::vector<Case> cases{
        {"2026-9-4", true}, {"2026-09-05", false}, {"2026-9-6", false}, {"9月4日", true},
        {"9月5号", false},  {"待定", false},       {"2月30日", false},  {"2020-1-1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isOverdue(QString::fromUtf8(c.due), afternoon), c.overdue) << c.due;
    }
}

TEST(TodoGroups, GroupsKeepTheOrderOfFirstOccurrenceWithTitlesAndDates)
{
    const QList<core::ActionItem> items{
        item("B", "b1", "待定", 500), item("A", "a1", "待定", 300), item("B", "b2", "待定", 900),
        item("C", "c1", "待定", 700), item("C", "c2", "待定", 200),
    };
    const QList<core::MeetingSummary> meetings{meeting("A", "周会", 1000), meeting("B", QString(), 2000)};
    const QList<TodoGroup> groups = groupTodosByMeeting(items, meetings, kNow);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].meetingId, "B");
    EXPECT_EQ(groups[0].meetingTitle, "无标题会议");
    EXPECT_EQ(groups[0].groupDate, 2000);
    EXPECT_EQ(texts(groups[0]), QStringList({"b2", "b1"}));
    EXPECT_EQ(groups[1].meetingId, "A");
    EXPECT_EQ(groups[1].meetingTitle, "周会");
    EXPECT_EQ(groups[1].groupDate, 1000);
    EXPECT_EQ(groups[2].meetingId, "C");
    EXPECT_EQ(groups[2].meetingTitle, "已删除会议");
    EXPECT_EQ(groups[2].groupDate, 200) << "a meeting no longer listed is dated by its earliest item";
    EXPECT_TRUE(groupTodosByMeeting({}, meetings, kNow).isEmpty());
}

TEST(TodoGroups, DatedItemsComeFirstEarliestDeadlineFirstThenTheNewestItem)
{
    const QList<core::ActionItem> items{
        item("M", "undated old", "待定", 100),
        item("M", "late", "2026-10-1", 100),
        item("M", "impossible", "2月30日", 800),
        item("M", "early", "2026-9-10", 100),
        item("M", "same day newer", "9月10日", 600),
        item("M", "free words", "下周五", 400),
        item("M", "empty", "", 900),
        item("M", "same day older", "2026/09/10", 50),
    };
    const QList<TodoGroup> groups = groupTodosByMeeting(items, {meeting("M", "排期", 1)}, kNow);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(texts(groups[0]), QStringList({"same day newer", "early", "same day older", "late", "empty",
                                             "impossible", "free words", "undated old"}));
}

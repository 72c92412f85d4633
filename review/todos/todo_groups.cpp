/*
 * Sorts a flat list of action items into one group per meeting and orders each group by deadline.
 * groupTodosByMeeting first spreads the items over groups, then fills in titles and dates from the
 * meeting list and sorts small keyed records, copying the full items last, in their final order.
 * fetchTodoGroups gets both lists from the service and hands them to that function.
 */
#include "review/todos/todo_groups.h"

#include "platform/async/clock.h"
#include "review/todos/todo_due_date.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace norvale::review {

namespace {

constexpr qint64 kNoDate = std::numeric_limits<qint64>::max();

// One item with its deadline read once: a Julian day, or kNoDate.
struct Keyed {
    qint64 day;
    qint64 itemTime;
    qsizetype index;
};

// Equal keys compare false both ways, as the sort requires, and stable_sort then keeps their input
// order.
bool before(const Keyed& a, const Keyed& b)
{
    if (a.day != b.day) {
        return a.day < b.day; // an undated item (kNoDate) sorts after every dated one
    }
    return a.itemTime > b.itemTime;
}

} // namespace

QList<TodoGroup> groupTodosByMeeting(const QList<core::ActionItem>& items,
                                     const QList<core::MeetingSummary>& meetings, const QDateTime& now)
{
    // Holds pointers into `meetings`, so that list must not change while the map is in use. If an
    // id occurs twice, the later meeting wins.
    QHash<QString, const core::MeetingSummary*> byId;
    byId.reserve(meetings.size());
    for (const core::MeetingSummary& meeting : meetings) {
        byId.insert(meeting.id, &meeting);
    }

    QHash<QString, qsizetype> groupOf;
    // members[g] holds the keys for groups[g], so a new group must be appended to both lists
    // together.
    std::vector<std::vector<Keyed>> members;
    QList<TodoGroup> groups;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const core::ActionItem& item = items[i];
        auto found = groupOf.constFind(item.meetingId);
        qsizetype group;
        if (found == groupOf.constEnd()) {
            group = groups.size();
            groupOf.insert(item.meetingId, group);
            groups.append(TodoGroup{item.meetingId, QString(), 0, {}});
            members.emplace_back();
        } else {
            group = *found;
        }
        const auto due = parseDueDate(item.due, now);
        members[std::size_t(group)].push_back(Keyed{due ? due->toJulianDay() : kNoDate, item.itemTime, i});
    }

    for (qsizetype g = 0; g < groups.size(); ++g) {
        TodoGroup& group = groups[g];
        std::vector<Keyed>& keyed = members[std::size_t(g)];
        if (const auto meeting = byId.constFind(group.meetingId); meeting != byId.constEnd()) {
            group.meetingTitle =
                (*meeting)->title.isEmpty() ? QString::fromUtf8(kUntitledMeetingTitle) : (*meeting)->title;
            group.groupDate = (*meeting)->startedAt;
        } else {
            group.meetingTitle = QString::fromUtf8(kDeletedMeetingTitle);
            // A group is created by its first item, so `keyed` is never empty and the loop runs at
            // least once.
            qint64 earliest = std::numeric_limits<qint64>::max();
            for (const Keyed& k : keyed) {
                earliest = std::min(earliest, k.itemTime);
            }
            group.groupDate = earliest;
        }
        // Items with days 10, none and 10 and times 5, 9 and 7 come out as 10 with 7, 10 with 5,
        // then the undated one.
        std::stable_sort(keyed.begin(), keyed.end(), before);
        group.items.reserve(qsizetype(keyed.size()));
        for (const Keyed& k : keyed) {
            group.items.append(items[k.index]);
        }
    }
    return groups;
}

QList<TodoGroup> groupTodosByMeeting(const QList<core::ActionItem>& items,
                                     const QList<core::MeetingSummary>& meetings)
{
    return groupTodosByMeeting(items, meetings, platform::appClock().now());
}

// The service pointer is taken by value, so the coroutine holds it across both awaits even if the
// caller lets go of its own.
QCoro::Task<core::Result<QList<TodoGroup>>> fetchTodoGroups(std::shared_ptr<core::MeetingService> service)
{
    // Both calls start before either is awaited.
    auto meetingsCall = service->listMeetings();
    auto itemsCall = service->listOpenActionItems();
    const core::Result<QList<core::MeetingSummary>> meetings = co_await std::move(meetingsCall);
    // The items are awaited even when the meetings have failed, so neither call is still pending
    // when an error is returned.
    const core::Result<QList<core::ActionItem>> items = co_await std::move(itemsCall);
    if (meetings.isErr()) {
        co_return core::Err{meetings.error()};
    }
    if (items.isErr()) {
        co_return core::Err{items.error()};
    }
    co_return core::Ok{groupTodosByMeeting(items.value(), meetings.value())};
}

} // namespace norvale::review

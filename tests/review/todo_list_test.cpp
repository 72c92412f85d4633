// The action items list state over the fake port, and the page that shows it offscreen: loads that
// overtake each other, a quiet refresh that fails, a sign-out while loading, the page's four
// states, the cards and headers that open their meeting, and the refresh by pulling.
#include "core/errors/qs_exception.h"
#include "kit/painted_list.h"
#include "kit/row_key_role.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "review/todos/todo_list_model.h"
#include "review/todos/todo_list_notifier.h"
#include "review/todos/todos_page.h"
#include "review/todos/todos_refresh_area.h"
#include "support/harness.h"
#include "support/list_rows.h"
#include "support/log_capture.h"
#include "support/themed_window.h"
#include "support/widget_input.h"
#include "todos_test_support.h"

#include <QAccessible>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::review;
using core::ApiPort;

namespace todo_list_test {

using todos_test_support::actionItem;
using todos_test_support::listedMeeting;

// Drives the notifier against a scripted port and checks what reaches the state, the page and the
// router's location. A test scripts the answers of the two list calls first, then starts a load,
// either directly or by opening the page, and pumps events with runUntil until the result shows.
// Calls put on hold are answered later by their index, which lets a test choose the order of the
// answers. The state lives in the provider container rather than in the page, so it outlasts
// closePage() and the next page starts from it.
class TodoListTest : public ::testing::Test {
protected:
    TodoListNotifier& todos() { return providers->notifier(todoListProvider); }
    TodoListState state() { return providers->read(todoListProvider); }
    auto& meetings() { return fake->on(&ApiPort::listMeetings); }
    auto& items() { return fake->on(&ApiPort::listOpenActionItems); }
    QString location() { return providers->read(platform::routerProvider)->location(); }

    // Runs what detached loads still have queued while the providers, the port and the window
    // exist; the members are destroyed after this.
    void TearDown() override { test::drainEvents(); }

    // The window is made once and reused, so a test can leave the page and visit it again. The new
    // page is added beside whatever the layout holds, so closePage() has to come before a second
    // call. The window owns the page.
    TodosPage* openPage()
    {
        if (!window) {
            window = test::themedWindow(1100, 760);
            new QVBoxLayout(window.get());
            window->layout()->setContentsMargins(0, 0, 0, 0);
        }
        page = new TodosPage(window.get());
        window->layout()->addWidget(page);
        return page;
    }
    void closePage()
    {
        // Deleting the page clears the QPointer and takes the widget out of the layout, so list()
        // gives null until the next openPage().
        delete page.data();
        test::drainEvents();
    }
    // Null also while an open page has no list yet, as during its first load, so tests wait for it
    // before they use it.
    QListView* list() { return page ? page->list() : nullptr; }
    QModelIndex row(const QString& key) { return test::rowByKey(list(), key); }

    // The order of the members matters: the port is built from the providers, and destruction runs
    // backwards, so the window and its page go while the providers are still there.
    platform::ScopedProviders providers;
    test::ScopedFakePort fake{providers.get()};
    todos_test_support::StubRouter router;
    std::unique_ptr<QWidget> window;
    QPointer<TodosPage> page;
};

} // namespace todo_list_test

using namespace todo_list_test;

TEST_F(TodoListTest, BothCallsStartTogetherAndTheFirstFailureIsTheOneReported)
{
    meetings().hold();
    items().hold();
    // The load runs up to its first wait inside this call, so both counts can be checked before
    // any event is processed.
    platform::detach(QStringLiteral("test"), todos().load());
    EXPECT_EQ(meetings().callCount(), 1u);
    EXPECT_EQ(items().callCount(), 1u) << "the items are asked before the meetings answer";
    // The items fail first in time and the meetings second. Answered the other way round, the test
    // would also pass for a load that reports whichever failure arrives first.
    items().releaseError(0,
                         std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), "offline")));
    meetings().releaseError(0, std::make_exception_ptr(core::ApiError(QStringLiteral("UNAUTHORIZED"), "no")));
    ASSERT_TRUE(test::runUntil([&] { return state().hasError(); }));
    try {
        // An error of another type is not caught below and fails the test.
        std::rethrow_exception(state().error);
    } catch (const core::QsException& error) {
        EXPECT_EQ(error.code(), core::QsErrorCode::unauthorized) << "the meetings' failure wins";
    }
    EXPECT_TRUE(todos().lastLoadFailed());
}

TEST_F(TodoListTest, TheLaterOfTwoLoadsWinsWhateverOrderTheyAnswerIn)
{
    meetings().reply({listedMeeting("m1", "周会", 1000)});
    items().hold();
    platform::detach(QStringLiteral("test"), todos().load());
    platform::detach(QStringLiteral("test"), todos().load());
    // Both loads must be waiting before either is answered: index 0 is then the call of the first
    // load, index 1 that of the second.
    ASSERT_TRUE(test::runUntil([&] { return items().heldCount() == 2; }));
    items().release(1, {actionItem("m1", "later", "待定")});
    ASSERT_TRUE(test::runUntil([&] { return state().hasValue(); }));
    items().release(0, {actionItem("m1", "earlier", "待定")});
    // Gives the outdated answer its chance to be applied; without this the check below could pass
    // before the answer had been handled.
    test::drainEvents();
    ASSERT_EQ(state().groups.size(), 1);
    EXPECT_EQ(state().groups[0].items[0].text, "later");
}

TEST_F(TodoListTest, AFailedQuietRefreshKeepsTheListAndTheNextVisitLoadsInFull)
{
    test::LogCapture log;
    meetings().reply({listedMeeting("m1", "周会", 1000)});
    // Answers one call, that of the first visit; the later visits script their own answer before
    // the page opens, since opening it starts the load.
    items().replyOnce({actionItem("m1", "写方案", "待定")});
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return list() != nullptr; }));
    const TodoListState shown = state();
    closePage();

    items().failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    openPage();
    EXPECT_NE(list(), nullptr) << "the last list shows at once";
    // The failure leaves the state as it was, so the flag is what tells that the refresh has
    // ended.
    ASSERT_TRUE(test::runUntil([&] { return todos().lastLoadFailed(); }));
    EXPECT_EQ(state(), shown) << "the list stays";
    EXPECT_NE(list(), nullptr);
    // The whole list is compared: one message for the failed refresh and none from the successful
    // load before it.
    EXPECT_EQ(log.messages({.tag = QStringLiteral("todo_list")}), QStringList({"loadSilent 失败"}));
    closePage();

    items().hold();
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return items().heldCount() == 1; }));
    EXPECT_TRUE(state().isLoading()) << "after a failure the next visit loads in full";
    EXPECT_NE(test::findByKey(page, QStringLiteral("app-loading-view")), nullptr);
    items().release(0, {actionItem("m1", "新的", "待定")});
    ASSERT_TRUE(test::runUntil([&] { return list() != nullptr && !todos().lastLoadFailed(); }));
    EXPECT_EQ(state().groups[0].items[0].text, "新的");
}

TEST_F(TodoListTest, ASignOutWhileLoadingLeavesTheNextUsersListUntouched)
{
    meetings().reply({});
    items().hold();
    platform::detach(QStringLiteral("test"), todos().load());
    ASSERT_TRUE(test::runUntil([&] { return items().heldCount() == 1; }));
    // From here state() reads a fresh state, which begins as loading and without groups. A late
    // write by the old load would show as a value or a group.
    providers->invalidateUserScope();
    EXPECT_TRUE(state().isLoading());
    items().release(0, {actionItem("m1", "上一个用户的", "待定")});
    test::drainEvents();
    EXPECT_TRUE(state().isLoading()) << "the new user's list is not touched";
    EXPECT_TRUE(state().groups.isEmpty());
}

TEST_F(TodoListTest, ThePageShowsLoadingErrorEmptyAndTheList)
{
    items().hold();
    meetings().reply(
        {listedMeeting("m1", "产品评审", QDateTime(QDate(2026, 1, 5), QTime(9, 0)).toMSecsSinceEpoch()),
         listedMeeting("m2", QString(), QDateTime(QDate(2026, 1, 4), QTime(9, 0)).toMSecsSinceEpoch())});
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return items().heldCount() == 1; }));
    EXPECT_NE(test::findByKey(page, QStringLiteral("app-loading-view")), nullptr);
    test::expectScreenSaved(window.get(), QStringLiteral("todos-loading"));

    items().releaseError(0,
                         std::make_exception_ptr(core::ApiError(QStringLiteral("NETWORK_ERROR"), "offline")));
    ASSERT_TRUE(
        test::runUntil([&] { return test::findByKey(page, QStringLiteral("app-error-retry")) != nullptr; }));
    test::expectScreenSaved(window.get(), QStringLiteral("todos-error"));

    // Scripted before the click, because the retry asks for the items again.
    items().reply({});
    test::click(test::findByKey(page, QStringLiteral("app-error-retry")));
    ASSERT_TRUE(
        test::runUntil([&] { return test::findByKey(page, QStringLiteral("todos-empty")) != nullptr; }));
    test::expectScreenSaved(window.get(), QStringLiteral("todos-empty"));
    ASSERT_NE(test::findByKey(page, QStringLiteral("empty-state-action")), nullptr);
    test::click(test::findByKey(page, QStringLiteral("empty-state-action")));
    test::drainEvents();
    EXPECT_EQ(location(), "/pre-meeting");
    // Puts the location back, so that the checks after the row clicks start from this page's own
    // path.
    providers->read(platform::routerProvider)->go(QStringLiteral("/todos"));

    // A deadline of yesterday is overdue, today's is not; "高" on one card.
    const QDateTime now = platform::appClock().now().toLocalTime();
    // Written with its year on purpose. On 1 January the short form of yesterday, 12月31日, would be
    // read as the coming December and would not be overdue.
    const QString yesterday = now.date().addDays(-1).toString(QStringLiteral("yyyy-M-d"));
    const QString today = now.date().toString(QStringLiteral("M月d日"));
    items().reply(
        {actionItem("m1", "整理发布说明并同步给客户成功团队，确认上线窗口与回滚方案", yesterday, "高", 10),
         actionItem("m1", "更新测试用例", today, "中", 20), actionItem("m2", "预约会议室", "待定", "低", 30),
         actionItem("gone", "补充会议录音", "待定", "", 40)});
    platform::detach(QStringLiteral("test"), todos().load());
    // Seven rows: four items and three headers, for m1, m2 and the unlisted meeting "gone".
    ASSERT_TRUE(test::runUntil([&] { return list() != nullptr && list()->model()->rowCount() == 7; }));
    test::drainEvents();
    // The number in the key counts within one meeting. Yesterday's deadline sorts before today's,
    // so the overdue card is 0 and today's is 1.
    EXPECT_TRUE(row("todo-item-m1-0").data(TodoListModel::overdueRole).toBool());
    EXPECT_EQ(row("todo-item-m1-0").data(TodoListModel::deadlineKeyRole).toString(),
              "todo-item-m1-0-deadline");
    EXPECT_TRUE(row("todo-item-m1-0").data(TodoListModel::highPriorityRole).toBool());
    EXPECT_FALSE(row("todo-item-m1-1").data(TodoListModel::overdueRole).toBool());
    EXPECT_EQ(row("todo-group-m2").data(Qt::DisplayRole).toString(), "无标题会议");
    EXPECT_EQ(row("todo-group-gone").data(Qt::DisplayRole).toString(), "已删除会议");
    EXPECT_EQ(todoGroupSubtitle(state().groups[0]), "2026-01-05 · 2 项待办");
    EXPECT_LE(list()->width(), TodosPage::kListMaxWidth);
    test::expectScreenSaved(window.get(), QStringLiteral("todos-list"));

    ASSERT_TRUE(test::clickRowByKey(list(), QStringLiteral("todo-item-gone-0")));
    test::drainEvents();
    EXPECT_EQ(location(), "/postmeeting/gone") << "an item of a deleted meeting still opens its id";
    // The page sits in the test's window and not in the router, so it is still there for a second
    // click after the first one has navigated.
    ASSERT_TRUE(test::clickRowByKey(list(), QStringLiteral("todo-group-m2")));
    test::drainEvents();
    EXPECT_EQ(location(), "/postmeeting/m2");
}

TEST_F(TodoListTest, PullingTheListRunsAFullLoad)
{
    meetings().reply({listedMeeting("m1", "周会", 1000)});
    items().reply({actionItem("m1", "写方案", "待定")});
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return list() != nullptr && !state().isLoading(); }));
    // Held only once the first load is over, so the call the pull makes is the one at index 0.
    items().hold();
    platform::detach(QStringLiteral("test"), page->refreshArea()->pull());
    // Checked with no event processed in between: the pull sets the loading state before its first
    // wait.
    EXPECT_TRUE(state().isLoading()) << "a pull loads in full, not quietly";
    items().release(0, {actionItem("m1", "改方案", "待定")});
    ASSERT_TRUE(test::runUntil([&] { return state().hasValue(); }));
    EXPECT_EQ(state().groups[0].items[0].text, "改方案");
}

TEST_F(TodoListTest, AQuietRefreshKeepsTheScrolledPlace)
{
    QList<core::ActionItem> many;
    // Forty items and a header make 41 rows, more than the window can show. The scroll bar clamps
    // setValue to its maximum, so the rows must overflow by at least 400 for the final check to
    // hold.
    for (int i = 0; i < 40; ++i) {
        many << actionItem("m1", QStringLiteral("第 %1 项").arg(i), "待定", "中", i);
    }
    meetings().reply({listedMeeting("m1", "周会", 1000)});
    items().reply(many);
    openPage();
    ASSERT_TRUE(
        test::runUntil([&] { return list() != nullptr && list()->verticalScrollBar()->maximum() > 0; }));
    list()->verticalScrollBar()->setValue(400);
    platform::detach(QStringLiteral("test"), todos().loadSilent());
    // The first call belongs to the opening of the page, the second to the quiet refresh; waiting
    // for it makes sure the refresh has really asked before the port settles.
    ASSERT_TRUE(test::runUntil([&] { return items().callCount() == 2; }));
    ASSERT_TRUE(fake->settle());
    EXPECT_EQ(list()->verticalScrollBar()->value(), 400);
}

TEST_F(TodoListTest, APageLeftWhileLoadingShowsNothingLate)
{
    meetings().reply({});
    items().hold();
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return items().heldCount() == 1; }));
    closePage();
    // The load belongs to the notifier, so its answer still arrives after the page is deleted. It
    // must reach the state without touching the page.
    items().release(0, {actionItem("m1", "写方案", "待定")});
    test::drainEvents();
    EXPECT_TRUE(state().hasValue()) << "the notifier outlives the page";
}

// By keys alone: the list is one Tab stop, the arrows go through the group headers and the items,
// Enter opens the meeting of the row, as a click does; a screen reader reads each row whole.
TEST_F(TodoListTest, TheRowsAreReachedAndOpenedByKeysAndReadWhole)
{
    meetings().reply(
        {listedMeeting("m1", "产品评审", QDateTime(QDate(2026, 1, 5), QTime(9, 0)).toMSecsSinceEpoch()),
         listedMeeting("m2", "周会", QDateTime(QDate(2026, 1, 4), QTime(9, 0)).toMSecsSinceEpoch())});
    items().reply({actionItem("m1", "更新测试用例", "待定", "高", 10),
                   actionItem("m2", "预约会议室", "待定", "低", 30)});
    openPage();
    // Two headers and two items: row 0 is the header of m1, 1 its item, 2 the header of m2 and 3
    // its item.
    ASSERT_TRUE(test::runUntil([&] { return list() != nullptr && list()->model()->rowCount() == 4; }));
    test::drainEvents();

    EXPECT_TRUE(list()->focusPolicy() & Qt::TabFocus) << "a Tab stop";
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::List);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("我的待办"));
    ASSERT_EQ(face->childCount(), 4);
    EXPECT_EQ(face->child(0)->role(), QAccessible::ListItem);
    // A header is read as its title and its subtitle in one name, so the date and the count are
    // not lost to a screen reader.
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QStringLiteral("产品评审，2026-01-05 · 1 项待办"));
    EXPECT_EQ(face->child(1)->text(QAccessible::Name),
              QStringLiteral("更新测试用例，张三，截止 待定，优先级 高"));

    list()->setFocus(Qt::TabFocusReason);
    kit::PaintedList* keys = kit::PaintedList::of(list());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->keyboardRow(), 0);
    // Focus by Tab has put the keyboard on row 0, so three steps down end on row 3, the item of
    // m2. Were headers skipped, the walk would end elsewhere or run out of rows.
    for (int step = 0; step < 3; ++step) {
        test::pressKey(list(), Qt::Key_Down);
    }
    test::drainEvents();
    EXPECT_EQ(keys->keyboardRow(), 3) << "headers and items alike";
    test::pressKey(list(), Qt::Key_Return, QStringLiteral("\r"));
    test::drainEvents();
    EXPECT_EQ(location(), "/postmeeting/m2");
}

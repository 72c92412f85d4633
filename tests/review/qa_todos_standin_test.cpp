// The Q&A page and the action items page against the stand-in core through the real library: a
// question asked on the Q&A page streams into the topic made for it and the list shows the topic's
// new title; the action items of a meeting's minutes are listed in deadline order with the overdue
// ones marked, and a card opens its meeting.
#include "core/api/api_providers.h"
#include "core/bridge_test_support.h"
#include "core/services/meeting_service.h"
#include "kit/row_key_role.h"
#include "kit/widgets/elided_label.h"
#include "review/qa/qa_page.h"
#include "review/qa/qa_topics.h"
#include "review/qa/rag_qa_controller.h"
#include "review/qa/rag_qa_panel.h"
#include "review/todos/todo_list_model.h"
#include "review/todos/todo_list_notifier.h"
#include "review/todos/todos_page.h"
#include "support/harness.h"
#include "support/list_rows.h"
#include "support/scoped_env.h"
#include "support/test_paths.h"
#include "support/themed_window.h"
#include "todos_test_support.h"

#include <QListView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::test;
using core::ApiPort;

namespace qa_todos_standin_test {

class QaTodosStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The opened core has to be in its provider before the port is read, because the port is
        // built on it.
        providers->notifier(core::apiHolderProvider).set(standIn.open());
        port = providers->read(core::apiPortProvider);
        const QString phone = QStringLiteral("13812345678");
        // The order is that of a real sign-in: the code is requested, the login uses it, and the
        // consent is given by the user who is then signed in.
        awaitTask(port->sendSms(phone));
        awaitTask(port->login(phone, QStringLiteral("123456"), QStringLiteral("device-1"),
                              QStringLiteral("windows")));
        awaitTask(port->grantSensitiveConsent(QStringLiteral("1.9")));
        awaitTask(port->configSet(QStringLiteral("auto_pause_enabled"), QStringLiteral("false")));
        window = themedWindow(1280, 800);
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override
    {
        // The widgets go while the providers they use are still alive. The time scale is then put
        // back to 1, so that a test's factor does not carry over into the next one.
        window.reset();
        drainEvents();
        standInCommand("time-scale factor=1");
    }
    QString location() { return providers->read(platform::routerProvider)->location(); }

    StandInCore standIn;
    platform::ScopedProviders providers;
    todos_test_support::StubRouter router;
    std::shared_ptr<ApiPort> port;
    std::unique_ptr<QWidget> window;
};

} // namespace qa_todos_standin_test

using namespace qa_todos_standin_test;

TEST_F(QaTodosStandInTest, AQuestionStreamsIntoItsTopicAndTheListShowsTheTopicsNewTitle)
{
    standInCommand("time-scale factor=20");
    auto* page = new review::QaPage(window.get());
    window->layout()->addWidget(page);
    // A user without topics gets one.
    ASSERT_TRUE(
        runUntil([&] { return page->selectedTopicId().has_value() && page->questionPanel() != nullptr; }));
    // Kept for the comparison at the end: the topic gets a new title, but its id and the selection
    // must not change.
    const QString topicId = *page->selectedTopicId();
    auto& qa = providers->notifier(review::ragQaControllerProvider);
    ASSERT_TRUE(runUntil([&] { return qa.sessionId() == topicId && !qa.state().loading; }));

    page->questionPanel()->submitQuestion(QStringLiteral("登录模块的进度怎么样？"));
    // The flag is set within submitQuestion() itself; were it set later, the wait below could end
    // before the answer had begun.
    ASSERT_TRUE(qa.state().sending) << "from the question on";
    ASSERT_TRUE(runUntil([&] { return !qa.state().sending; }, 15000));
    ASSERT_GE(qa.state().messages.size(), 2);
    EXPECT_FALSE(qa.state().messages.constLast().content.isEmpty()) << "the answer arrived in the topic";

    // The end of the answer refreshes the list: the topic is named by its first question.
    ASSERT_TRUE(runUntil([&] {
        // A list that is being reloaded may still hold its previous value, so the title counts
        // only once loading is over.
        const auto topics = providers->read(review::qaTopicsProvider);
        return topics.hasValue() && !topics.isLoading() && topics.value().size() == 1 &&
               topics.value()[0].title == QStringLiteral("登录模块的进度怎么样？");
    }));
    EXPECT_EQ(page->selectedTopicId(), topicId);
    EXPECT_EQ(findByKey<kit::ElidedLabel>(window.get(), QStringLiteral("qa-header-title"))->text(),
              QStringLiteral("登录模块的进度怎么样？"));
    expectScreenSaved(window.get(), QStringLiteral("qa-answer-standin"));
}

TEST_F(QaTodosStandInTest, TheItemsOfGeneratedMinutesAreListedInDeadlineOrderAndACardOpensItsMeeting)
{
    ScopedEnv script("QS_CORE_SCRIPT",
                     (norvale::test::sourceDir() + QStringLiteral("/qs_core/samples/action_items.txt")));
    standInCommand("time-scale factor=2000");
    const auto meetings = providers->read(core::meetingServiceProvider);
    const QString id = awaitTask(port->generateMeetingId());
    ASSERT_TRUE(awaitTask(meetings->start(id, QStringLiteral("排期复盘"), std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt))
                    .isOk());
    // Waits for all seven segments of the script; a meeting ended earlier would give minutes
    // without some of the items.
    ASSERT_TRUE(runUntil([&] { return awaitTask(port->getFinalSegments(id)).size() == 7; }, 20000));
    // The transcript runs at 2000 times the normal speed; ending the meeting and writing the
    // minutes run at 100.
    standInCommand("time-scale factor=100");
    ASSERT_TRUE(awaitTask(meetings->endFast(id)).isOk());
    awaitTask(port->regenerateNote(id, core::SummaryStyle::actionItems));
    // The page is opened only after the note exists, so its first load already finds the items.
    ASSERT_TRUE(runUntil([&] { return awaitTask(port->hasNote(id)); }, 20000));

    auto* page = new review::TodosPage(window.get());
    window->layout()->addWidget(page);
    ASSERT_TRUE(runUntil([&] { return page->list() != nullptr; }, 10000));
    const review::TodoListState state = providers->read(review::todoListProvider);
    ASSERT_EQ(state.groups.size(), 1);
    EXPECT_EQ(state.groups[0].meetingTitle, QStringLiteral("排期复盘"));
    QStringList dues;
    for (const core::ActionItem& item : state.groups[0].items) {
        dues << item.due;
    }
    const QDate today = QDate::currentDate();
    // Month and day are written without leading zeros, for example 2026-3-9.
    const QString yesterday = today.addDays(-1).toString(QStringLiteral("yyyy-M-d"));
    // The year-old deadline, then yesterday's, then the later ones; 3月5日 placed by the page; none last.
    ASSERT_EQ(dues.size(), 5);
    EXPECT_EQ(dues[0], QStringLiteral("2025-3-5"));
    EXPECT_EQ(dues[1], yesterday);
    // This deadline names no year, so its place depends on the day the test runs; only its
    // presence is checked.
    EXPECT_TRUE(dues.contains(QStringLiteral("3月5日")));
    EXPECT_EQ(dues.constLast(), QStringLiteral("待定"));
    const QString card0 = QStringLiteral("todo-item-%1-0").arg(id);
    const QString card1 = QStringLiteral("todo-item-%1-1").arg(id);
    // The year-old deadline and yesterday's are overdue; the item with suffix 4, the last of the
    // five, is not.
    EXPECT_TRUE(rowByKey(page->list(), card0).data(review::TodoListModel::overdueRole).toBool());
    EXPECT_TRUE(rowByKey(page->list(), card1).data(review::TodoListModel::overdueRole).toBool());
    EXPECT_FALSE(rowByKey(page->list(), QStringLiteral("todo-item-%1-4").arg(id))
                     .data(review::TodoListModel::overdueRole)
                     .toBool());
    expectScreenSaved(window.get(), QStringLiteral("todos-standin"));

    // The click goes to the second card, and the route must carry the id of the meeting that the
    // item came from.
    ASSERT_TRUE(clickRowByKey(page->list(), card1));
    drainEvents();
    EXPECT_EQ(location(), QStringLiteral("/postmeeting/") + id);
}

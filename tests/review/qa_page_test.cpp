// The Q&A page offscreen over the fake port: which topic it keeps selected (and the one automatic
// creation), the date groups and the search of the topics panel, the collapse flag, the chat
// column's width, renaming and deleting with their failures, and late results after the page went.
#include "core/bridge/core_errors.h"
#include "kit/app_snack_bar.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "rag_qa_test_support.h"
#include "review/qa/qa_page.h"
#include "review/qa/qa_rename_dialog.h"
#include "review/qa/qa_topics.h"
#include "review/qa/qa_topics_panel.h"
#include "review/qa/rag_qa_panel.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"
#include "todos_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::review;
using core::ApiPort;
using core::QaTopic;

namespace qa_page_test {

// Times are milliseconds since the epoch. The two stamps stay zero because the tests steer the
// date group through timeMs; left at its default of 0, an entry counts as "earlier".
QaTopic topic(const QString& id, const QString& title, qint64 timeMs = 0, const QString& subtitle = QString())
{
    return QaTopic{
        .id = id, .title = title, .createdAt = 0, .updatedAt = 0, .timeMs = timeMs, .subtitle = subtitle};
}

// Keeps one window for the whole test while pages come and go in it. Providers, fake port and
// snack bar messenger outlive a page, so a test can close the page, let a result arrive, and open
// another page on the same state.
class QaPageTest : public test::RagQaTest {
protected:
    // Each of these accessors gives the script of one port method: tests set its answers through
    // it and also read its call counts, which keep growing over the cases of a test.
    auto& topics() { return fake->on(&ApiPort::listQaTopics); }
    auto& creations() { return fake->on(&ApiPort::createQaTopic); }
    auto& renames() { return fake->on(&ApiPort::renameQaTopic); }
    auto& deletions() { return fake->on(&ApiPort::deleteQaTopic); }
    auto& configSets() { return fake->on(&ApiPort::configSet); }

    // The size matters on the first call only; a later call reuses the window and puts a new page
    // into its layout.
    QaPage* openPage(int width = 1280, int height = 760)
    {
        if (!window) {
            window = test::themedWindow(width, height);
            new QVBoxLayout(window.get());
            window->layout()->setContentsMargins(0, 0, 0, 0);
        }
        page = new QaPage(window.get());
        window->layout()->addWidget(page);
        test::drainEvents();
        return page;
    }
    // Destroys the page at once. The QPointer then turns null, so selected() gives nullopt instead
    // of touching a dead page, and the drain handles what the destruction left in the event queue.
    void closePage()
    {
        delete page.data();
        test::drainEvents();
    }
    template <typename T = QWidget> T* key(const QString& name)
    {
        return test::findByKey<T>(window.get(), name);
    }
    // A widget by key anywhere, popups included.
    template <typename T = QWidget> T* anywhere(const QString& name)
    {
        // Menus and dialogs may be top-level widgets of their own, which key() cannot reach from
        // the window. Hidden ones are skipped, so a popup that was closed but still exists is not
        // mistaken for the open one.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                if (auto* found = test::findByKey<T>(top, name)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    bool settled() { return !providers->read(qaTopicsProvider).isLoading(); }
    std::optional<QString> selected() { return page ? page->selectedTopicId() : std::nullopt; }
    // An empty string stands for "no snack bar", which is what the tests compare with when none
    // may appear.
    QString snackText()
    {
        auto* bar = kit::SnackBarMessenger::of(window.get())->current();
        return bar != nullptr ? bar->message() : QString();
    }
    // Opens the topic's menu and presses one entry, leaving the dialog it opens ready for the
    // caller. The ASSERT ends only this helper, not the calling test, so a caller goes on after a
    // missing entry.
    void openMenuItem(const QString& topicId, const QString& item)
    {
        test::click(key(QStringLiteral("qa-topic-menu-") + topicId));
        test::drainEvents();
        auto* button = anywhere<QPushButton>(item);
        ASSERT_NE(button, nullptr) << item.toStdString();
        button->click();
        test::drainEvents();
    }

    void SetUp() override
    {
        RagQaTest::SetUp();
        // Gives the config writes a default answer, so a test that toggles the panel needs a
        // script only when the write should fail.
        configSets().reply();
    }

    todos_test_support::StubRouter router;
    // Members are destroyed in reverse order: the window and the page in it go before the router
    // and before what the base fixture holds.
    std::unique_ptr<QWidget> window;
    QPointer<QaPage> page;
};

} // namespace qa_page_test

using namespace qa_page_test;

TEST(QaTopics, DateGroupsCountFromLocalMidnight)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));
    // Both times are built as local times, so the expected groups do not depend on the time zone
    // of the machine.
    const qint64 m = QDateTime(QDate(2026, 3, 10), QTime(0, 0)).toMSecsSinceEpoch();
    struct Case {
        qint64 time;
        QaTopicDateGroup group;
    };
    // Each boundary is tried on both sides. Yesterday runs from m - 86,400,000 to m - 1, and the
    // seven days reach back to m - 604,800,000 (7 × 86,400,000) inclusive; one millisecond more is
    // "earlier". A time an hour in the future still counts as today.
    const std::vector<Case> cases{
        {m, QaTopicDateGroup::today},
        {now.toMSecsSinceEpoch() + 3'600'000, QaTopicDateGroup::today},
        {m - 1, QaTopicDateGroup::yesterday},
        {m - 86'400'000, QaTopicDateGroup::yesterday},
        {m - 86'400'001, QaTopicDateGroup::last7Days},
        {m - 604'800'000, QaTopicDateGroup::last7Days},
        {m - 604'800'001, QaTopicDateGroup::earlier},
        {0, QaTopicDateGroup::earlier},
    };
    for (const Case& c : cases) {
        // The message gives the distance from midnight, which identifies the failing boundary.
        EXPECT_EQ(topicDateGroup(c.time, now), c.group) << c.time - m;
    }
    EXPECT_EQ(topicDateGroupLabel(QaTopicDateGroup::last7Days), "最近 7 天");
}

TEST_F(QaPageTest, TheTopicKeptSelected)
{
    struct Case {
        const char* name;
        QList<QaTopic> first;      // the list at opening
        QList<QaTopic> afterwards; // every later list
        bool createFails;
        std::optional<QString> selected;
        std::size_t creations;
        const char* snack;
    };
    // The third case is the one that could loop: creation succeeds, yet every list stays empty.
    // The page must keep "t-new" selected without finding it in the list, and must not take the
    // empty list as a reason to create again.
    const std::vector<Case> cases{
        {"empty: one is created and selected", {}, {topic("t-new", "新对话")}, false, "t-new", 1, ""},
        {"creation failing: nothing selected, no second try",
         {},
         {},
         true,
         std::nullopt,
         1,
         "新建对话失败，请重试"},
        {"a core that never lists it: no loop", {}, {}, false, "t-new", 1, ""},
        {"otherwise the first",
         {topic("t1", "一"), topic("t2", "二")},
         {topic("t1", "一"), topic("t2", "二")},
         false,
         "t1",
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one-time answer serves the load at opening, and the standing answer serves the
        // reloads after it. In the first case the list is thus empty at first and holds "t-new"
        // from the next load on.
        topics().replyOnce(c.first);
        topics().reply(c.afterwards);
        if (c.createFails) {
            creations().fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        } else {
            creations().reply(QStringLiteral("t-new"));
        }
        // The count runs on over the cases, so each case compares with its own starting value.
        const std::size_t before = creations().callCount();
        openPage();
        // A loaded list is not enough: an empty one starts a creation, so the wait also covers the
        // end of that creation.
        ASSERT_TRUE(test::runUntil([&] { return settled() && !page->autoCreating(); }));
        ASSERT_TRUE(fake->settle());
        // A few more loads of the list change nothing.
        for (int i = 0; i < 3; ++i) {
            providers->invalidate(qaTopicsProvider);
            ASSERT_TRUE(test::runUntil([&] { return settled(); }));
            ASSERT_TRUE(fake->settle());
        }
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(creations().callCount() - before, c.creations);
        EXPECT_EQ(snackText(), QString::fromUtf8(c.snack));
        if (c.afterwards.isEmpty() && !c.createFails) {
            EXPECT_EQ(key<QLabel>(QStringLiteral("qa-topics-none"))->text(), "暂无对话");
        }
        // The page goes first, so that it does not answer the invalidation with another load.
        // Hiding the bar and dropping the list then keep this case's message and topics out of the
        // next one.
        closePage();
        kit::SnackBarMessenger::of(window.get())->hideCurrent();
        providers->invalidate(qaTopicsProvider);
        test::drainEvents();
    }
}

// After a failed automatic creation the empty list stays without a topic while the page is shown;
// the page tries again when it is shown again, and "新建对话" creates one at any time.
TEST_F(QaPageTest, AFailedAutomaticCreationIsTriedAgain)
{
    // Both ways of retrying start from the same state: one failed creation, nothing selected, and
    // a list that stays empty.
    struct Case {
        const char* name;
        std::function<void(QaPage*)> retry;
    };
    const std::vector<Case> cases{
        {"the page shown again",
         [](QaPage* page) {
             // The drain between hiding and showing lets the page handle the first before the
             // second arrives.
             page->hide();
             test::drainEvents();
             page->show();
         }},
        {"新建对话", [this](QaPage*) { test::click(key(QStringLiteral("qa-new-topic"))); }},
    };
    topics().reply({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first creation fails and the following ones succeed, so "t-new" can only come from
        // the retry.
        creations().failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        creations().reply(QStringLiteral("t-new"));
        const std::size_t before = creations().callCount();
        openPage();
        // Waits for the call and for its end; checking autoCreating() alone could pass before the
        // creation has even begun.
        ASSERT_TRUE(
            test::runUntil([&] { return creations().callCount() == before + 1 && !page->autoCreating(); }));
        ASSERT_TRUE(fake->settle());
        EXPECT_EQ(snackText(), QStringLiteral("新建对话失败，请重试"));
        EXPECT_EQ(selected(), std::nullopt);
        c.retry(page);
        ASSERT_TRUE(test::runUntil([&] { return selected() == QStringLiteral("t-new"); }));
        // One failed attempt and one retry: showing the page again must not send more than a
        // single creation.
        EXPECT_EQ(creations().callCount(), before + 2);
        closePage();
        kit::SnackBarMessenger::of(window.get())->hideCurrent();
        providers->invalidate(qaTopicsProvider);
        test::drainEvents();
    }
}

TEST_F(QaPageTest, TheSelectionStaysAndTheTopicBeingAnsweredIsSelectedOnReturn)
{
    topics().reply({topic("t1", "一"), topic("t2", "二")});
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return selected() == QStringLiteral("t1"); }));
    // t2 is chosen because t1 is what a page picks by itself; a selection that was lost would show
    // up as t1.
    test::click(key(QStringLiteral("qa-topic-item-t2")));
    // The controller's session follows the selected topic. Its history has to be loaded before the
    // question below is sent.
    ASSERT_TRUE(test::runUntil([&] { return qa().sessionId() == QStringLiteral("t2") && !state().loading; }));
    providers->invalidate(qaTopicsProvider);
    ASSERT_TRUE(test::runUntil([&] { return settled(); }));
    ASSERT_TRUE(fake->settle());
    EXPECT_EQ(selected(), QStringLiteral("t2")) << "a selection the list still holds stays";

    // An answer streams in t2; the page is left and opened again.
    platform::detach(QStringLiteral("test"), qa().sendQuestion(QStringLiteral("进度如何？")));
    // The question's task is detached rather than awaited, since the answer stays open until end()
    // is called further down.
    ASSERT_TRUE(test::runUntil([&] { return state().sending && answers().callCount() == 1; }));
    answers().add(QStringLiteral("部分回答"));
    test::drainEvents();
    // Only the page is destroyed. The controller lives in the providers and goes on receiving the
    // answer, which is how the new page can learn which topic is being answered.
    closePage();
    openPage();
    // By the rule of the first topic a new page would select t1; the running answer takes
    // precedence.
    ASSERT_TRUE(test::runUntil([&] { return selected() == QStringLiteral("t2"); }));
    EXPECT_TRUE(state().sending) << "the answer still streams";
    EXPECT_EQ(qa().sessionId(), QStringLiteral("t2"));

    // While it streams, the answered topic cannot be deleted; another can.
    test::click(key(QStringLiteral("qa-topic-menu-t2")));
    test::drainEvents();
    ASSERT_NE(anywhere<QPushButton>(QStringLiteral("qa-topic-menu-delete")), nullptr);
    EXPECT_FALSE(anywhere<QPushButton>(QStringLiteral("qa-topic-menu-delete"))->isEnabled());
    // The menus of all topics use the same keys, so this one has to be closed before the menu of
    // t1 is opened, or the lookup could find the button of t2.
    anywhere(QStringLiteral("qa-topic-menu-popup"))->close();
    test::drainEvents();
    test::click(key(QStringLiteral("qa-topic-menu-t1")));
    test::drainEvents();
    EXPECT_TRUE(anywhere<QPushButton>(QStringLiteral("qa-topic-menu-delete"))->isEnabled());
    anywhere(QStringLiteral("qa-topic-menu-popup"))->close();

    // The answer ends: the list is asked again.
    const std::size_t lists = topics().callCount();
    answers().add(QStringLiteral("[DONE]"));
    answers().end();
    ASSERT_TRUE(test::runUntil([&] { return !state().sending; }));
    ASSERT_TRUE(test::runUntil([&] { return topics().callCount() == lists + 1; }));
}

TEST_F(QaPageTest, GroupsAndSearchOfTheTopicsPanel)
{
    // Midnight comes from the app's clock and not from the system's, so that the entries are
    // placed by the same time as the app uses.
    const qint64 m = platform::appClock().now().toLocalTime().date().startOfDay().toMSecsSinceEpoch();
    // The times sit on the edges of the groups: c is exactly seven days before midnight and still
    // in "最近 7 天", while d, one millisecond older, falls into "更早".
    topics().reply({topic("a", "今天的周会", m, QStringLiteral("发布计划")), topic("b", "昨天的复盘", m - 1),
                    topic("c", "Roadmap 讨论", m - 604'800'000, QStringLiteral("季度目标")),
                    topic("d", "年初规划", m - 604'800'001)});
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return page->topicsPanel() != nullptr && selected().has_value(); }));
    QaTopicsPanel* panel = page->topicsPanel();
    EXPECT_EQ(panel->shownGroups(), QStringList({"今天", "昨天", "最近 7 天", "更早"}));
    EXPECT_EQ(panel->shownTopicIds(), QStringList({"a", "b", "c", "d"}));
    // Waits for the history of the selected topic; the question is submitted only once the session
    // is ready.
    ASSERT_TRUE(test::runUntil([&] { return qa().sessionId() == QStringLiteral("a") && !state().loading; }));
    page->questionPanel()->submitQuestion(QStringLiteral("发布计划定了吗？"));
    ASSERT_TRUE(test::runUntil([&] { return answers().callCount() == 1; }));
    // Sends the answer's text and then the end mark, so that the screenshot shows a finished
    // answer beside the topic groups.
    frames({QStringLiteral("会议决定下周三发布新版本，由产品组跟进客户反馈。"), QStringLiteral("[DONE]")});
    answers().end();
    ASSERT_TRUE(test::runUntil([&] { return !state().sending; }));
    test::drainEvents();
    test::expectScreenSaved(window.get(), QStringLiteral("qa-topics"));

    auto* search = key<QLineEdit>(QStringLiteral("qa-topic-search"));
    struct Case {
        const char* text;
        QStringList shown;
    };
    const std::vector<Case> cases{
        {"季度", {"c"}},       // the subtitle alone
        {"roadmap", {}},       // letter case counts
        {"  Roadmap ", {"c"}}, // trimmed
        {"   ", {"a", "b", "c", "d"}},
        {"没有的", {}},
    };
    for (const Case& c : cases) {
        // The ids are read without running the event loop in between, so the filter has to apply
        // within setText() itself.
        search->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(page->topicsPanel()->shownTopicIds(), c.shown) << c.text;
    }
    search->setText(QStringLiteral("没有的"));
    // A search without matches has its own text; "暂无对话" is kept for a list that is really empty.
    EXPECT_EQ(key<QLabel>(QStringLiteral("qa-topics-none"))->text(), "无匹配对话");
    test::expectScreenSaved(window.get(), QStringLiteral("qa-topics-no-match"));
}

TEST_F(QaPageTest, TheCollapseFlag)
{
    topics().reply({topic("t1", "一")});
    // Answers only the collapse key; every other setting reads as never stored.
    fake->on(&ApiPort::configGet).handle([](const QString& key) -> std::optional<QString> {
        return key == QStringLiteral("qa_topics_panel_collapsed")
                   ? std::optional<QString>(QStringLiteral("1"))
                   : std::nullopt;
    });
    openPage();
    // The stored flag arrives asynchronously after the page is built, hence the wait.
    ASSERT_TRUE(test::runUntil([&] { return page->topicsPanelCollapsed(); }));
    ASSERT_NE(key(QStringLiteral("qa-expand-panel")), nullptr);
    // Collapsing squeezes the area to no width instead of removing it, so it is still there to be
    // widened again.
    EXPECT_EQ(page->topicsArea()->maximumWidth(), 0);
    test::drainEvents();
    test::expectScreenSaved(window.get(), QStringLiteral("qa-collapsed"));

    test::click(key(QStringLiteral("qa-expand-panel")));
    // The flag changes with the click itself, before the store has answered; the write follows and
    // is waited for separately.
    EXPECT_FALSE(page->topicsPanelCollapsed());
    // Exactly one write: reading the stored flag at opening must not write it back.
    ASSERT_TRUE(test::runUntil([&] { return configSets().callCount() == 1; }));
    EXPECT_EQ(configSets().lastCall(),
              std::make_tuple(QStringLiteral("qa_topics_panel_collapsed"), QStringLiteral("0")));
    // The area reaches its full width some time after the click, so the width is waited for and
    // not read at once.
    ASSERT_TRUE(
        test::runUntil([&] { return page->topicsArea()->width() == QaTopicsArea::kShownWidth; }, 2000));
    ASSERT_NE(key(QStringLiteral("qa-collapse-panel")), nullptr);

    // A failing store keeps the new state, with a warning.
    configSets().fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk"));
    test::click(key(QStringLiteral("qa-collapse-panel")));
    ASSERT_TRUE(test::runUntil([&] { return !log.startingWith(QStringLiteral("warn qa | ")).isEmpty(); }));
    EXPECT_TRUE(page->topicsPanelCollapsed());
    EXPECT_TRUE(log.startingWith(QStringLiteral("warn qa | "))[0].startsWith(
        "warn qa | persist panel collapsed state failed: "));
}

// A read that fails ends like a setting never stored: the panel stays open, and only the log tells
// of it.
TEST_F(QaPageTest, AFailedReadOfTheCollapseFlagLeavesThePanelShown)
{
    topics().reply({topic("t1", "一")});
    fake->on(&ApiPort::configGet).fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("disk"));
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return !log.startingWith(QStringLiteral("warn qa | ")).isEmpty(); }));
    EXPECT_TRUE(log.startingWith(QStringLiteral("warn qa | "))[0].startsWith(
        "warn qa | load panel collapsed state failed: "));
    EXPECT_FALSE(page->topicsPanelCollapsed());
    EXPECT_NE(key(QStringLiteral("qa-collapse-panel")), nullptr);
}

TEST(QaChatArea, TheColumnIsCentredOnlyAboveAThousandPixels)
{
    auto window = test::themedWindow(1400, 700);
    auto* area = new QaChatArea(window.get());
    area->show();
    // At 1000 the column still fills the area. One pixel more and it is 860 wide, centred: (1001 -
    // 860) / 2 = 70.5, which becomes 70 on the left.
    area->resize(1000, 600);
    EXPECT_EQ(area->column()->geometry(), QRect(0, 0, 1000, 600));
    area->resize(1001, 600);
    EXPECT_EQ(area->column()->geometry(), QRect(70, 0, 860, 600));
}

TEST_F(QaPageTest, RenamingATopic)
{
    // The list keeps giving the old title even after a rename, so every case starts from the same
    // topic.
    topics().reply({topic("t1", "旧标题")});
    renames().reply();
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return selected().has_value(); }));
    struct Case {
        const char* name;
        QString typed;
        QString kept; // what the field holds
        bool confirm; // press "保存" (else "取消")
        bool saveEnabled;
    };
    const QString sixty = QString(60, QLatin1Char('a'));
    QString emoji;
    // Each of these emoji takes two UTF-16 units, so sixty of them are 120 units long. A limit
    // counted in units would keep 25 of them; the field must keep 50.
    for (int i = 0; i < 60; ++i) {
        emoji += QString::fromUcs4(U"😀", 1);
    }
    QString emoji50;
    for (int i = 0; i < 50; ++i) {
        emoji50 += QString::fromUcs4(U"😀", 1);
    }
    const std::vector<Case> cases{
        {"sixty characters keep fifty", sixty, sixty.left(50), true, true},
        {"emoji count as one each", emoji, emoji50, true, true},
        {"spaces only cannot be saved", QStringLiteral("   "), QStringLiteral("   "), false, false},
        {"cancel sends nothing", QStringLiteral("新标题"), QStringLiteral("新标题"), false, true},
        {"trimmed on save", QStringLiteral("  新标题 "), QStringLiteral("  新标题 "), true, true},
    };
    std::size_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openMenuItem(QStringLiteral("t1"), QStringLiteral("qa-topic-menu-rename"));
        auto* field = anywhere<QLineEdit>(QStringLiteral("qa-rename-field"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name),
                  QStringLiteral("对话标题"));
        // Inserting over a selection replaces the old title the way typing or pasting would, with
        // the length limit applied to the new text.
        field->selectAll();
        field->insert(c.typed);
        EXPECT_EQ(field->text(), c.kept);
        // Counted in code points: fifty emoji read "50/50" although the string is 100 units long,
        // and three spaces read "3/50".
        EXPECT_EQ(anywhere<QLabel>(QStringLiteral("qa-rename-counter"))->text(),
                  QStringLiteral("%1/50").arg(c.kept.toUcs4().size()));
        EXPECT_EQ(anywhere<QPushButton>(QStringLiteral("qa-rename-confirm"))->isEnabled(), c.saveEnabled);
        if (std::string(c.name) == "sixty characters keep fifty") {
            test::expectScreenSaved(window.get(), QStringLiteral("qa-rename-dialog"));
        }
        anywhere<QPushButton>(c.confirm ? QStringLiteral("qa-rename-confirm")
                                        : QStringLiteral("qa-rename-cancel"))
            ->click();
        // Gives a rename that should not have been sent the time to reach the fake before the
        // calls are counted.
        ASSERT_TRUE(fake->settle());
        if (c.confirm) {
            ++calls;
            ASSERT_TRUE(test::runUntil([&] { return renames().callCount() == calls; }));
            // Trimming happens on the way out only: the field still holds "  新标题 " while the core
            // receives "新标题".
            EXPECT_EQ(renames().lastCall(), std::make_tuple(QStringLiteral("t1"), c.kept.trimmed()));
        }
        EXPECT_EQ(renames().callCount(), calls);
    }
}

TEST_F(QaPageTest, FailuresOfRenameAndDeleteShowPlainSnackBars)
{
    topics().reply({topic("t1", "一"), topic("t2", "二")});
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return selected().has_value(); }));
    // A null snack marks the case whose message carries the core's own explanation, which is
    // checked by its prefix and by not being empty after it.
    struct Case {
        const char* name;
        std::function<void()> script;
        const char* item;
        const char* confirmKey;
        const char* snack;
    };
    // The same rename fails in two ways: with an error code of the core, which adds a detail to
    // the message, and with some other exception, which leads to the fixed text only.
    const std::vector<Case> cases{
        {"rename refused by the core",
         [&] { renames().fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")); },
         "qa-topic-menu-rename", "qa-rename-confirm", nullptr},
        {"rename failing otherwise",
         [&] { renames().fail(std::make_exception_ptr(std::runtime_error("lost"))); }, "qa-topic-menu-rename",
         "qa-rename-confirm", "重命名失败，请重试"},
        {"delete failing",
         [&] { deletions().fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")); },
         "qa-topic-menu-delete", "qa-delete-confirm", "删除失败，请重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        openMenuItem(QStringLiteral("t2"), QString::fromLatin1(c.item));
        if (std::string(c.item) == "qa-topic-menu-delete") {
            test::expectScreenSaved(window.get(), QStringLiteral("qa-delete-dialog"));
        }
        // The rename dialog is confirmed with its title untouched, and the request is sent all the
        // same; the failure message depends on that.
        anywhere<QPushButton>(QString::fromLatin1(c.confirmKey))->click();
        ASSERT_TRUE(test::runUntil([&] { return !snackText().isEmpty(); }));
        if (c.snack != nullptr) {
            EXPECT_EQ(snackText(), QString::fromUtf8(c.snack));
        } else {
            EXPECT_TRUE(snackText().startsWith(QStringLiteral("重命名失败："))) << snackText().toStdString();
            EXPECT_NE(snackText(), QStringLiteral("重命名失败："));
        }
        EXPECT_EQ(kit::SnackBarMessenger::of(window.get())->current()->type(), kit::AppSnackBarType::info);
        // Without this the next case's wait for a text would end at once on the old bar.
        kit::SnackBarMessenger::of(window.get())->hideCurrent();
        test::drainEvents();
    }
    const QStringList errors = log.startingWith(QStringLiteral("error qa | "));
    // One line for each case, in their order. The first is compared whole to pin down topic id,
    // code and message; for the others the start is enough.
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0], "error qa | topic rename failed: t2: NETWORK_ERROR offline");
    EXPECT_TRUE(errors[1].startsWith("error qa | topic rename failed: t2: "));
    EXPECT_TRUE(errors[2].startsWith("error qa | topic delete failed: t2: "));
}

TEST_F(QaPageTest, DeletingTheSelectedAndTheLastTopic)
{
    QList<QaTopic> listed{topic("t1", "一"), topic("t2", "二")};
    // The three handlers work on one list, so a reload after a deletion or a creation shows its
    // effect just as a real core would.
    topics().handle([&listed] { return listed; });
    deletions().handle(
        [&listed](const QString& id) { listed.removeIf([&id](const QaTopic& t) { return t.id == id; }); });
    creations().handle([&listed] {
        listed.append(topic("t-new", "新对话"));
        return QStringLiteral("t-new");
    });
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return selected() == QStringLiteral("t1"); }));
    openMenuItem(QStringLiteral("t1"), QStringLiteral("qa-topic-menu-delete"));
    anywhere<QPushButton>(QStringLiteral("qa-delete-confirm"))->click();
    // With t1 gone from the reloaded list, the selection falls to the first one left, and no topic
    // is created as long as one remains.
    ASSERT_TRUE(test::runUntil([&] { return selected() == QStringLiteral("t2"); }))
        << "the first remaining topic after the refresh";
    EXPECT_EQ(creations().callCount(), 0u);

    openMenuItem(QStringLiteral("t2"), QStringLiteral("qa-topic-menu-delete"));
    anywhere<QPushButton>(QStringLiteral("qa-delete-confirm"))->click();
    // Deleting t2 empties the list, which leads to the same automatic creation as opening the page
    // without topics.
    ASSERT_TRUE(test::runUntil([&] { return selected() == QStringLiteral("t-new"); }))
        << "the last one: a new one";
    EXPECT_EQ(creations().callCount(), 1u);
}

TEST_F(QaPageTest, TheTopicsLoadErrorAndItsRetry)
{
    // Only the first load fails, so the retry button is what brings the list.
    topics().failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    topics().reply({topic("t1", "一")});
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return key(QStringLiteral("qa-topics-retry")) != nullptr; }));
    EXPECT_EQ(log.startingWith(QStringLiteral("error qa | chat topics list failed: ")).size(), 1);
    test::expectScreenSaved(window.get(), QStringLiteral("qa-topics-error"));
    test::click(key(QStringLiteral("qa-topics-retry")));
    ASSERT_TRUE(test::runUntil([&] { return selected() == QStringLiteral("t1"); }));
}

TEST_F(QaPageTest, LateResultsAfterThePageWent)
{
    topics().reply({topic("t1", "一")});
    openPage();
    ASSERT_TRUE(test::runUntil([&] { return selected().has_value(); }));
    // In each case a call is held open, the page is destroyed while it waits, and the call then
    // fails. A continuation that still used the page would touch freed memory.
    struct Case {
        const char* name;
        std::function<void()> hold;
        std::function<void()> start;
        std::function<void()> release;
    };
    // Each case holds a different method, so the held call has index 0 every time.
    const std::vector<Case> cases{
        {"creation", [&] { creations().hold(); },
         [&] { test::click(key(QStringLiteral("qa-header-new-topic"))); },
         [&] { creations().releaseError(0, std::make_exception_ptr(std::runtime_error("late"))); }},
        {"rename", [&] { renames().hold(); },
         [&] {
             openMenuItem(QStringLiteral("t1"), QStringLiteral("qa-topic-menu-rename"));
             anywhere<QPushButton>(QStringLiteral("qa-rename-confirm"))->click();
         },
         [&] { renames().releaseError(0, std::make_exception_ptr(std::runtime_error("late"))); }},
        {"delete", [&] { deletions().hold(); },
         [&] {
             openMenuItem(QStringLiteral("t1"), QStringLiteral("qa-topic-menu-delete"));
             anywhere<QPushButton>(QStringLiteral("qa-delete-confirm"))->click();
         },
         [&] { deletions().releaseError(0, std::make_exception_ptr(std::runtime_error("late"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hold();
        c.start();
        // Lets the request reach the fake before the page goes; otherwise there might be no held
        // call to release.
        ASSERT_TRUE(fake->settle());
        closePage();
        c.release();
        ASSERT_TRUE(fake->settle());
        // The messenger belongs to the window, which is still there, so a bar raised by the late
        // failure would be seen here.
        EXPECT_EQ(snackText(), QString()) << "no snack bar for a page that is gone";
        openPage();
        ASSERT_TRUE(test::runUntil([&] { return selected().has_value(); }));
    }
}

TEST_F(QaPageTest, ASignOutWhileTopicsLoadLeavesTheNextUsersListAlone)
{
    topics().hold();
    openPage();
    // The first user's load has to be under way before the sign-out, or there would be no late
    // result to test.
    ASSERT_TRUE(test::runUntil([&] { return topics().heldCount() == 1; }));
    closePage();
    providers->invalidateUserScope();
    // Completes the old load after the user scope was dropped. Loads are still held, so the new
    // one cannot finish, and any value seen below could only be the old user's.
    topics().release(0, {topic("old", "上一个用户的")});
    test::drainEvents();
    EXPECT_TRUE(providers->read(qaTopicsProvider).isLoading()) << "the next user's list loads afresh";
    EXPECT_FALSE(providers->read(qaTopicsProvider).hasValue());
}

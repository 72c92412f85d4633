// A menu's awaited answer: the choice made as the menu hides wins over "none", and a menu closed or
// destroyed without a choice answers "none" on the next turn of the event loop, never inside it.
#include "core/bridge_test_support.h"
#include "kit/awaited_answer.h"
#include "support/harness.h"
#include "support/themed_window.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace awaited_answer_test {

using norvale::platform::Completer;

TEST(AwaitedAnswer, AMenuAnswersItsChoiceOrNoneAfterItCloses)
{
    enum class Way { chosenAsItHides, hiddenWithoutChoice, destroyed };
    struct Case {
        const char* name;
        Way way;
        int answer;
    };
    const Case cases[] = {
        {"a choice made as the menu hides", Way::chosenAsItHides, 7},
        {"hidden without a choice", Way::hiddenWithoutChoice, -1},
        {"destroyed with the menu open", Way::destroyed, -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> window = norvale::test::themedWindow(400, 300);
        auto* menu = new QMenu(window.get());
        QAction* action = menu->addAction(QStringLiteral("导出"));
        Completer<int> answer;
        QObject::connect(action, &QAction::triggered, menu, [answer]() mutable { answer.complete(7); });
        norvale::kit::answerWhenMenuCloses(menu, answer, -1);
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        norvale::test::drainEvents();
        ASSERT_TRUE(menu->isVisible()) << c.name;

        switch (c.way) {
        case Way::chosenAsItHides:
            menu->hide(); // a click hides the menu before its action's signal
            action->trigger();
            break;
        case Way::hiddenWithoutChoice:
            menu->hide();
            break;
        case Way::destroyed:
            delete menu;
            break;
        }
        if (c.way != Way::chosenAsItHides) {
            EXPECT_FALSE(answer.isCompleted()) << c.name << ": answered inside the closing";
        }
        norvale::test::drainEvents();
        ASSERT_TRUE(answer.isCompleted()) << c.name;
        EXPECT_EQ(norvale::test::awaitTask(answer.future()), c.answer) << c.name;
    }
}

} // namespace awaited_answer_test

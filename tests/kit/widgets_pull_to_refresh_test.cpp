// The pull-to-refresh scroll area: a wheel or a drag past the top shows the indicator and runs the
// refresh until it completes, one at a time; elsewhere the content scrolls as usual.
#include "kit/widgets/pull_to_refresh_area.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace norvale;
using norvale::kit::PullToRefreshArea;

namespace pull_to_refresh_test {

// Shared by the fixture and the refresh callback. The count goes up with each start, and pending
// is replaced by the newest refresh's completer.
struct Refreshes {
    int started = 0;
    std::shared_ptr<platform::Completer<void>> pending;
};

// Takes the completer by value, so the coroutine holds its own share until the wait is over, even
// if pending has been replaced by then.
QCoro::Task<void> waitFor(std::shared_ptr<platform::Completer<void>> completer)
{
    co_await completer->wait();
}

class PullToRefreshTest : public ::testing::Test {
protected:
    PullToRefreshTest()
    {
        window = test::themedWindow(400, 300);
        auto* layout = new QVBoxLayout(window.get());
        area = new PullToRefreshArea(
            [refreshes = refreshes]() -> QCoro::Task<void> {
                // The lambda is a plain function that returns the task of waitFor, so the count
                // and pending are set as soon as it is called. Were it a coroutine itself, its
                // capture would live in the lambda and not in the coroutine's frame.
                ++refreshes->started;
                refreshes->pending = std::make_shared<platform::Completer<void>>();
                return waitFor(refreshes->pending);
            },
            window.get());
        area->setWidgetResizable(true);
        auto* content = new QWidget();
        // Far taller than the 300 high window, so there is something to scroll and a scroll value
        // of 500 is in range.
        content->setMinimumHeight(2000);
        button = new QPushButton(QStringLiteral("行"), content);
        button->setGeometry(10, 10, 200, 60);
        QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
        area->setWidget(content);
        layout->addWidget(area);
        test::drainEvents();
    }

    // Sends one wheel event straight to the viewport. In Qt a delta of 120 is one notch of a
    // common wheel, and a positive one scrolls towards the top.
    void wheel(int delta)
    {
        const QPointF at(100, 100);
        QWheelEvent event(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &event);
        test::drainEvents();
    }
    QWidget* indicator() { return area->findChild<QWidget*>(QStringLiteral("pull-to-refresh-indicator")); }
    // Completes the newest refresh and runs events so that the waiting task can go on. A failed
    // ASSERT leaves only this helper; the test itself continues.
    void finish()
    {
        ASSERT_TRUE(refreshes->pending);
        refreshes->pending->complete();
        test::drainEvents();
    }

    // Declared first, so it is in place before the area is built and outlives the window that
    // holds the area.
    platform::ScopedFakeClock clock;
    std::shared_ptr<Refreshes> refreshes = std::make_shared<Refreshes>();
    std::unique_ptr<QWidget> window;
    PullToRefreshArea* area = nullptr;
    QPushButton* button = nullptr;
    int buttonClicks = 0;
};

} // namespace pull_to_refresh_test

using pull_to_refresh_test::PullToRefreshTest;

TEST_F(PullToRefreshTest, WheelingPastTheTopRefreshesUntilTheTaskCompletes)
{
    EXPECT_FALSE(indicator()->isVisible());
    wheel(120);
    EXPECT_TRUE(indicator()->isVisible()) << "a short pull shows the indicator";
    EXPECT_EQ(refreshes->started, 0);
    // The rest drops the first 120, so the next pull starts from nothing and takes both notches,
    // 240 together, to start a refresh.
    clock->advance(1000);
    EXPECT_FALSE(indicator()->isVisible()) << "a pull that rests is let go";

    wheel(120);
    wheel(120);
    EXPECT_EQ(refreshes->started, 1);
    EXPECT_TRUE(area->isRefreshing());
    EXPECT_TRUE(indicator()->isVisible());
    // Neither another full pull nor a direct call may start a second refresh while one is running.
    wheel(240);
    area->refresh();
    EXPECT_EQ(refreshes->started, 1) << "one refresh at a time";
    clock->advance(1000);
    EXPECT_TRUE(indicator()->isVisible()) << "it turns until the refresh completes";
    finish();
    EXPECT_FALSE(area->isRefreshing());
    EXPECT_FALSE(indicator()->isVisible());

    // Below the top the wheel scrolls.
    area->verticalScrollBar()->setValue(500);
    // Three notches would be more than enough for a refresh at the top; from 500 they move the
    // content up instead.
    wheel(360);
    EXPECT_EQ(refreshes->started, 1);
    EXPECT_LT(area->verticalScrollBar()->value(), 500);
}

TEST_F(PullToRefreshTest, OneWheelFlickRefreshesOnceEvenWhenTheRefreshEndsBeforeTheFlick)
{
    // A flick is a run of wheel events without a rest. The refresh it starts may end before the
    // flick does; the rest of the flick must not start another.
    for (int notch = 0; notch < 12; ++notch) {
        // Steps of 30 are too short to count as a rest. Two notches start the refresh, it ends at
        // the fourth, and the eight notches left, 960 in all, would be enough for another if the
        // flick were not remembered.
        wheel(120);
        clock->advance(30);
        if (notch == 3) {
            EXPECT_EQ(refreshes->started, 1);
            finish();
        }
    }
    EXPECT_EQ(refreshes->started, 1) << "one flick, one refresh";
    EXPECT_FALSE(area->isRefreshing());
    EXPECT_EQ(area->pullDistance(), 0);

    // After the wheel rests, a new pull refreshes again.
    clock->advance(1000);
    wheel(120);
    wheel(120);
    EXPECT_EQ(refreshes->started, 2);
    finish();
}

TEST_F(PullToRefreshTest, DraggingDownAtTheTopRefreshesAndIsNoTap)
{
    // In the button's coordinates. The button is 200 x 60, so the press lands on the row and not
    // on empty content.
    const QPoint start(50, 30);
    test::sendMouse(button, QEvent::MouseButtonPress, start);
    test::sendMouse(button, QEvent::MouseMove, start + QPoint(0, 30));
    EXPECT_TRUE(indicator()->isVisible());
    test::sendMouse(button, QEvent::MouseButtonRelease, start + QPoint(0, 30));
    test::drainEvents();
    EXPECT_EQ(refreshes->started, 0) << "not far enough";
    EXPECT_FALSE(indicator()->isVisible());
    EXPECT_EQ(buttonClicks, 0) << "a pull is no click";
    EXPECT_FALSE(button->isDown()) << "the row the pull started on is drawn pressed";

    test::sendMouse(button, QEvent::MouseButtonPress, start);
    test::sendMouse(button, QEvent::MouseMove, start + QPoint(0, 40));
    // Measured from the threshold constant, so the drag still passes it if the constant changes.
    test::sendMouse(button, QEvent::MouseMove, start + QPoint(0, PullToRefreshArea::kPullThreshold + 10));
    test::sendMouse(button, QEvent::MouseButtonRelease,
                    start + QPoint(0, PullToRefreshArea::kPullThreshold + 10));
    test::drainEvents();
    EXPECT_EQ(refreshes->started, 1);
    EXPECT_EQ(buttonClicks, 0);
    EXPECT_FALSE(button->isDown());
    finish();

    // A plain click still clicks.
    test::click(button);
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(refreshes->started, 1);
}

TEST_F(PullToRefreshTest, TheAreaGoneBeforeTheRefreshEndsIsLeftAlone)
{
    area->refresh();
    // A share of its own, so the completer can be completed after the area is gone.
    auto pending = refreshes->pending;
    // Deleting a child also takes it out of its parent, so the window does not delete it again.
    delete area;
    area = nullptr;
    pending->complete();
    test::drainEvents();
    // There is no value to compare: the test passes by getting here, with the task resumed after
    // its area was deleted.
    SUCCEED();
}

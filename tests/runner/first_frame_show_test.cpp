// The host's window stays hidden while the app starts and is shown once, after the app has put its
// first screen into it, whose widgets are painted once for that first frame.
#include "runner/first_frame_show.h"
#include "support/harness.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

class ShowCounter : public QObject {
public:
    int shows = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            ++shows;
        } else if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(FirstFrameShow, ShowsTheWindowOnceAfterTheAppsFirstScreenAndNeverBefore)
{
    QMainWindow window;
    window.resize(1440, 900);
    window.move(10, 10);
    ShowCounter counter;
    window.installEventFilter(&counter);
    new norvale::runner::FirstFrameShow(&window);

    // The app is still starting (its native core loads asynchronously): nothing is in the window,
    // and the turns in which a show would come pass without one.
    norvale::test::drainEvents();
    EXPECT_EQ(counter.shows, 0);
    EXPECT_FALSE(window.isVisible());

    window.setCentralWidget(new QLabel(QStringLiteral("splash")));
    EXPECT_EQ(counter.shows, 0);
    ASSERT_TRUE(norvale::test::runUntil([&] { return window.isVisible(); }, 2000));
    EXPECT_EQ(counter.shows, 1);

    // Hiding to the tray and the app's next screens are the app's affair: no second show.
    window.hide();
    window.setCentralWidget(new QLabel(QStringLiteral("home")));
    norvale::test::drainEvents();
    EXPECT_EQ(counter.shows, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(FirstFrameShow, TheFirstScreenIsPaintedOnceNotAgainRightAfterItsFirstFrame)
{
    QMainWindow window;
    window.resize(1440, 900);
    new norvale::runner::FirstFrameShow(&window);
    auto* screen = new QWidget;
    auto* name = new QLabel(QStringLiteral("Norvale"), screen);
    ShowCounter counter;
    name->installEventFilter(&counter);
    window.setCentralWidget(screen);
    ASSERT_TRUE(norvale::test::runUntil([&] { return counter.paints > 0; }, 5000));
    // Whatever the loop still has queued from the show runs now; nothing has changed on the screen.
    norvale::test::drainEvents(20);
    EXPECT_EQ(counter.paints, 1) << "the whole screen was painted a second time";
}

} // namespace

/*
 * Checks the Qt window manager against a real QMainWindow, and its fake against a recorded call
 * list. The Qt tests cover close interception and the behaviour with no window attached; the
 * fake's test covers scripted failures.
 */
#include "platform/desktop/window_manager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

using namespace norvale::platform;

// With close interception on, a close of the real window becomes closeRequested and the window
// stays; with it off the window closes.
TEST(QtWindowManager, CloseInterceptionTurnsCloseIntoAnEventAndKeepsTheWindow)
{
    QMainWindow window;
    QtWindowManager manager;
    // Attaching comes first, because show() throws while the manager has no window.
    manager.attach(&window);
    manager.show();
    int requested = 0;
    QObject::connect(&manager, &WindowManager::closeRequested, [&] { ++requested; });

    manager.setPreventClose(true);
    manager.close();
    EXPECT_EQ(requested, 1);
    EXPECT_TRUE(window.isVisible());

    manager.setPreventClose(false);
    manager.close();
    EXPECT_EQ(requested, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(QtWindowManager, OperationsWithoutAWindowFailClearly)
{
    QtWindowManager manager;
    EXPECT_THROW(manager.show(), std::runtime_error);
    EXPECT_FALSE(manager.isVisible());
    EXPECT_FALSE(manager.isMinimized());
}

TEST(FakeWindowManager, RecordsCallsAndFailsOnRequest)
{
    FakeWindowManager fake;
    fake.setMinimumSize(QSize(1024, 600));
    fake.failNext(QStringLiteral("hide"), QStringLiteral("no window"));
    EXPECT_THROW(fake.hide(), std::runtime_error);
    // The scripted failure is used up by the first hide(), so this one succeeds. Both are
    // recorded, the failed one included.
    fake.hide();
    EXPECT_EQ(fake.calls, (QStringList{QStringLiteral("setMinimumSize 1024x600"), QStringLiteral("hide"),
                                       QStringLiteral("hide")}));
}

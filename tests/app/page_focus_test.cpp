// Where the keyboard focus is after the window opens and after each page change: never on a title-bar
// button (the next Enter or Space would minimise the window) but on the page that opened. (After
// 返回 from a sub-page: tests/app/keyboard_reach_test.cpp.)
#include "app/root/start_screens.h"
#include "content_routes.h"
#include "kit/modal_overlay.h"
#include "shell/navigation/app_locations.h"
#include "shell/onboarding/onboarding_controller.h"
#include "support/app_root_test_support.h"
#include "support/routes_test_support.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using norvale::test::FakeDirectCore;

namespace {

QString focusName(const QWidget* widget)
{
    if (widget == nullptr) {
        return QStringLiteral("(nothing)");
    }
    QString text =
        QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName();
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            return text + QStringLiteral(" in ") + w->objectName();
        }
    }
    return text;
}

// The focus of the window of `widget`, whether or not the window is the active one.
QWidget* windowFocusOf(const QWidget* widget)
{
    return widget->window()->focusWidget();
}

bool isInTitleBar(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String(kit::kWindowTitleBarKey)) {
            return true;
        }
    }
    return false;
}

// The focus is on `page` or inside it, and on nothing of the title bar.
::testing::AssertionResult focusIsOn(const QWidget* page)
{
    const QWidget* focused = windowFocusOf(page);
    if (focused != nullptr && !isInTitleBar(focused) && (focused == page || page->isAncestorOf(focused))) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the focus is on " << focusName(focused).toStdString()
                                         << ", not in " << focusName(page).toStdString();
}

void enterOn(QWidget* widget)
{
    widget->setFocus(Qt::TabFocusReason);
    test::pressKey(widget, Qt::Key_Return, QStringLiteral("\r"));
}

} // namespace

TEST(PageFocus, TheFirstPageTakesTheFocusWhenTheWindowOpensNotTheTitleBar)
{
    test::AppRootRig rig;
    app::AppRoot& root = rig.start();
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == app::AppRoot::Screen::application; }));
    QWidget* page = rig.find(QStringLiteral("page-onboarding"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(focusIsOn(page));
}

TEST(PageFocus, EnterOnTheStartFailurePageRetries)
{
    test::AppRootRig rig;
    rig.core.failWith(QStringLiteral("init"), QStringLiteral("NETWORK_ERROR"), QStringLiteral("down"));
    app::AppRoot& root = rig.start();
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == app::AppRoot::Screen::startupFailure; }));
    auto* retry = rig.find<QAbstractButton>(QStringLiteral("startup-failure-retry"));
    ASSERT_NE(retry, nullptr);
    ASSERT_EQ(windowFocusOf(retry), retry) << focusName(windowFocusOf(retry)).toStdString();
    rig.core.script(QStringLiteral("init")).answer = FakeDirectCore::Answer::hold;
    test::pressKey(retry, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(test::runUntil([&] { return rig.core.count(QStringLiteral("init")) == 2; }));
    EXPECT_FALSE(rig.window.isMinimized()) << "Enter minimised the window";
    rig.core.release(QStringLiteral("init"));
    ASSERT_TRUE(test::runUntil([&] { return root.screen() == app::AppRoot::Screen::application; }));
}

// 完成设置 at the end of the onboarding: the home page has the focus.
TEST(PageFocus, FinishingTheOnboardingGivesTheFocusToTheHomePage)
{
    test::AppRouterRig rig;
    rig.setFlags(true, false, true);
    platform::Router& router = rig.start(1024, 600);
    router.go(locations::onboarding);
    test::drainEvents();
    auto& onboarding = rig.providers->notifier(onboardingControllerProvider);
    while (rig.providers->read(onboardingControllerProvider).step != OnboardingStep::background) {
        onboarding.next();
    }
    test::drainEvents();
    QWidget* submit = rig.find(QStringLiteral("bg-submit"));
    ASSERT_NE(submit, nullptr);
    enterOn(submit);
    ASSERT_TRUE(test::runUntil([&] { return router.location() == locations::home; }));
    test::drainEvents();
    EXPECT_TRUE(focusIsOn(router.currentPage()));
    EXPECT_TRUE(rig.port->settle());
}

// Every sidebar page change, by a click (which leaves the focus where it was) or by Enter on the
// entry: the new page has the focus.
TEST(PageFocus, EverySidebarPageTakesTheFocusItself)
{
    test::AppRouterRig rig;
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start(1024, 600);
    router.go(locations::home);
    test::drainEvents();
    const QStringList entries = {QStringLiteral("sidebar-nav-meetings"), QStringLiteral("sidebar-nav-todos"),
                                 QStringLiteral("sidebar-nav-qa"), QStringLiteral("sidebar-nav-settings"),
                                 QStringLiteral("sidebar-nav-home")};
    for (const bool byKey : {false, true}) {
        for (const QString& entry : entries) {
            SCOPED_TRACE(
                (entry + (byKey ? QStringLiteral(" by Enter") : QStringLiteral(" by click"))).toStdString());
            QWidget* before = router.currentPage();
            // The focus somewhere on the page being left, as after working on it.
            before->setFocus(Qt::OtherFocusReason);
            QWidget* item = rig.find(entry);
            ASSERT_NE(item, nullptr);
            if (byKey) {
                enterOn(item);
            } else {
                test::click(item);
            }
            ASSERT_TRUE(test::runUntil([&] { return router.currentPage() != before; }));
            test::drainEvents();
            EXPECT_TRUE(focusIsOn(router.currentPage()));
        }
    }
    EXPECT_TRUE(rig.port->settle());
}

// A page opened from a control of another page takes the focus itself: the control that went with
// the page left does not hand it to the first control of the new one (新会议 of the meeting list).
TEST(PageFocus, APageOpenedFromAControlOfTheLastOneTakesTheFocusItself)
{
    test::AppRouterRig rig;
    test::content_routes::listTwoMeetings(rig);
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start(1024, 600);
    router.go(locations::home);
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("home-view-all")); }));
    enterOn(rig.find(QStringLiteral("home-view-all")));
    ASSERT_TRUE(test::runUntil([&] { return router.location() == locations::meetings; }));
    test::drainEvents(5);
    EXPECT_EQ(windowFocusOf(router.currentPage()), router.currentPage())
        << "the focus is on " << focusName(windowFocusOf(router.currentPage())).toStdString();
    EXPECT_TRUE(rig.port->settle());
}

// 返回 from a meeting opened from the meeting list: the focus is on that meeting's row again, after
// the list has loaded again too.
TEST(PageFocus, BackFromAMeetingGivesTheFocusBackToItsRow)
{
    test::AppRouterRig rig;
    test::content_routes::listTwoMeetings(rig);
    rig.port->on(&core::ApiPort::hasNote).reply(false);
    rig.setFlags(true, true, true);
    platform::Router& router = rig.start(1024, 600);
    router.go(locations::meetings);
    const QString row = QStringLiteral("meetings-item-m-2");
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(row); }));
    enterOn(rig.find(row));
    ASSERT_TRUE(test::runUntil([&] { return rig.shows(QStringLiteral("postmeeting-meetings")); }));
    test::drainEvents(5);
    enterOn(rig.find(QStringLiteral("postmeeting-meetings")));
    ASSERT_TRUE(test::runUntil([&] { return router.location() == locations::meetings && rig.shows(row); }));
    ASSERT_TRUE(rig.port->settle());
    test::drainEvents(10);
    EXPECT_EQ(windowFocusOf(router.currentPage()), rig.find(row))
        << "the focus is on " << focusName(windowFocusOf(router.currentPage())).toStdString();
}

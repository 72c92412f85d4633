// The title bar's buttons and drag area drive the window; the hard exit's fallbacks.
#include "app/root/app_title_bar.h"
#include "kit/app_theme.h"
#include "platform/host/linux/installer_socket.h"
#include "support/app_root_test_support.h"
#include "support/scoped_env.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace norvale;
using namespace norvale::app;
using namespace norvale::kit;
using norvale::test::FakeDirectCore;

namespace {

class TitleBarTest : public ::testing::Test {
protected:
    TitleBarTest() : m_previous(platform::setWindowManager(&window))
    {
        host = test::themedWindow(900, 200);
        bar = new AppTitleBar(host.get());
        bar->resize(900, 32);
        bar->show();
        test::drainEvents();
    }
    ~TitleBarTest() override
    {
        host.reset();
        platform::setWindowManager(m_previous);
    }
    TitleBarButton* button(const char* key)
    {
        return test::findByKey<TitleBarButton>(bar, QString::fromLatin1(key));
    }

    platform::FakeWindowManager window;
    std::unique_ptr<QWidget> host;
    AppTitleBar* bar = nullptr;

private:
    platform::WindowManager* m_previous;
};

TEST_F(TitleBarTest, ButtonsMinimiseToggleMaximisedAndClose)
{
    EXPECT_EQ(bar->objectName(), QStringLiteral("window-title-bar"));
    EXPECT_EQ(bar->height(), 32);
    struct Expect {
        const char* key;
        const char* tooltip;
        qreal iconSize;
        bool isClose;
    };
    for (const Expect& e : {Expect{"window-title-bar-minimize", "最小化", 14, false},
                            Expect{"window-title-bar-maximize", "最大化", 12, false},
                            Expect{"window-title-bar-close", "关闭", 14, true}}) {
        TitleBarButton* b = button(e.key);
        ASSERT_NE(b, nullptr) << e.key;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(e.tooltip));
        EXPECT_EQ(b->iconSize(), e.iconSize);
        EXPECT_EQ(b->isClose(), e.isClose);
        EXPECT_EQ(b->size(), QSize(44, 32));
    }
    test::click(button("window-title-bar-minimize"));
    test::click(button("window-title-bar-maximize"));
    test::click(button("window-title-bar-maximize"));
    test::click(button("window-title-bar-close"));
    EXPECT_EQ(window.calls, QStringList({"minimize", "maximize", "unmaximize", "close"}));
}

TEST_F(TitleBarTest, TheDragAreaMovesTheWindowOnlyPastTheDragDistanceAndADoubleClickMaximises)
{
    QWidget* drag = test::findByKey(bar, QStringLiteral("window-title-bar-drag"));
    ASSERT_NE(drag, nullptr);
    const int distance = QApplication::startDragDistance();
    const QPoint at(20, 10);
    struct Step {
        QEvent::Type type;
        QPoint offset;
    };
    const auto press = [&](QPoint o = {}) { return Step{QEvent::MouseButtonPress, o}; };
    const auto move = [&](QPoint o) { return Step{QEvent::MouseMove, o}; };
    const auto release = [&](QPoint o = {}) { return Step{QEvent::MouseButtonRelease, o}; };
    struct Case {
        const char* name;
        bool fullScreen;
        QList<Step> steps;
        QStringList calls;
    };
    const Case cases[] = {
        {"a press alone moves nothing", false, {press(), release()}, {}},
        {"short of the drag distance",
         false,
         {press(), move({distance - 1, 0}), release({distance - 1, 0})},
         {}},
        {"past the drag distance, once per press",
         false,
         {press(), move({distance, 0}), move({distance + 40, 5}), release()},
         {"startDragging"}},
        // What a window system delivers for a double click: press, release, double click, release.
        {"a double click",
         false,
         {press(), release(), Step{QEvent::MouseButtonDblClick, {}}, release()},
         {"maximize"}},
        {"full screen never moves", true, {press(), move({distance + 40, 0}), release()}, {}},
    };
    for (const Case& c : cases) {
        window.calls.clear();
        window.setFullScreenState(c.fullScreen);
        for (const Step& step : c.steps) {
            test::sendMouse(drag, step.type, at + step.offset);
        }
        EXPECT_EQ(window.calls, c.calls) << c.name;
    }
}

TEST_F(TitleBarTest, HoveringTheCloseButtonTurnsItRedWithAWhiteIcon)
{
    TitleBarButton* close = button("window-title-bar-close");
    TitleBarButton* minimize = button("window-title-bar-minimize");
    for (TitleBarButton* b : {close, minimize}) {
        test::hoverEnter(b);
        EXPECT_TRUE(b->hovered());
    }
    const QImage closeImage = close->grab().toImage();
    EXPECT_EQ(closeImage.pixelColor(2, 2), appThemeOf(close).scheme.error);
    EXPECT_EQ(closeImage.pixelColor(closeImage.width() / 2, closeImage.height() / 2).lightness() > 200, true);
    const QImage minimizeImage = minimize->grab().toImage();
    EXPECT_NE(minimizeImage.pixelColor(2, 2), appThemeOf(close).scheme.error);
    test::hoverLeave(close);
    EXPECT_FALSE(close->hovered());
}

TEST(HardExit, FlushesForAtMostFourSecondsThenFallsBackToAPlainExit)
{
    test::AppRootRig rig;
    core::setCoreApiHandle(core::QuastelApi(9, 0, [](const void*) {}));
    rig.core.script(QStringLiteral("telemetryFlush")).answer = FakeDirectCore::Answer::hold;
    rig.core.script(QStringLiteral("hardExit")).answer = FakeDirectCore::Answer::throwAtCall;
    platform::detach(QStringLiteral("test"), hardExit(QStringLiteral("tray_exit_app")));
    EXPECT_EQ(rig.core.calls, QStringList({"telemetryFlush(api#9, true)"}));
    rig.clock->advance(3999);
    EXPECT_TRUE(rig.exitCodes.isEmpty());
    rig.clock->advance(1);
    EXPECT_EQ(rig.core.calls, QStringList({"telemetryFlush(api#9, true)", "hardExit(tray_exit_app)"}));
    EXPECT_EQ(rig.exitCodes, QList<int>({0}));
    EXPECT_FALSE(rig.log.lines()
                     .filter(QStringLiteral("falling back to a plain exit with code 0 | INTERNAL_ERROR"))
                     .isEmpty());
}

TEST(HardExit, ASuccessfulNativeExitIsNotFollowedByThePlainOne)
{
    test::AppRootRig rig;
    rig.core.script(QStringLiteral("hardExit")).answer =
        FakeDirectCore::Answer::hold; // the process ends inside
    platform::detach(QStringLiteral("test"), hardExit(QStringLiteral("already_running")));
    test::drainEvents();
    EXPECT_EQ(rig.core.calls, QStringList({"hardExit(already_running)"}));
    EXPECT_TRUE(rig.exitCodes.isEmpty());
}

TEST(HardExit, TheInstallerSocketIsRemovedBeforeTheNativeExit)
{
    // The native exit ends the process without destructors: the socket must go before it.
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    test::ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path()};
    test::AppRootRig rig;
    platform::InstallerSocketServer server([](const QString&) {});
    ASSERT_TRUE(server.listen());
    const QString path = server.path();
    ASSERT_TRUE(QFileInfo::exists(path));
    rig.core.script(QStringLiteral("hardExit")).answer =
        FakeDirectCore::Answer::hold; // the process ends inside
    platform::detach(QStringLiteral("test"), hardExit(QStringLiteral("tray_exit_app")));
    test::drainEvents();
    ASSERT_EQ(rig.core.calls.filter(QStringLiteral("hardExit")), QStringList({"hardExit(tray_exit_app)"}));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(server.isListening());
}

} // namespace

// The desktop shell host: readiness, the tray set-up with its 60 s retry, the recording image for
// a meeting that is already on, close interception, and test mode touching nothing.
#include "app/root/desktop_shell_host.h"
#include "app/root/shell_ready.h"
#include "platform/desktop/tray_backend.h"
#include "platform/host/installer_channel.h"
#include "shared/live/meeting_controller.h"
#include "shell/session/auth_flags.h"
#include "support/app_root_test_support.h"
#include "support/harness.h"
#include "support/themed_window.h"
#include "support/widget_input.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::shell;
using namespace norvale::app;

namespace {

// An application root whose tray calls go to a fake backend. A test calls start first and then
// moves the clock to let the tray come up.
struct HostRig : test::AppRootRig {
    HostRig() { m_previousTray = platform::setTrayBackend(&tray); }
    ~HostRig()
    {
        // The host goes while the fake is still installed, so the calls it makes on its way out do
        // not reach the real tray.
        host.reset();
        platform::setTrayBackend(m_previousTray);
    }
    DesktopShellHost& start(bool testMode)
    {
        host = std::make_unique<DesktopShellHost>(nullptr, testMode);
        host->resize(1200, 720);
        host->show();
        // Readiness comes through the event loop, and the tray's delay is counted from it, so the
        // clock must not be moved before this.
        test::runUntil([&] { return providers->read(shellReadyProvider); });
        clock->flush();
        return *host;
    }
    // The moment after readiness at which the tray is set up.
    void passTraySetUpDelay()
    {
        EXPECT_EQ(initAttempts(), 0) << "the tray's set-up waits, so that the first frame does not";
        clock->advance(1'000);
    }
    // Counts attempts by their request for the idle image, which the fake records even when it is
    // failing. The recording image has another file name and does not match.
    int initAttempts() const { return tray.calls.filter(QStringLiteral("setIcon app_icon.ico")).size(); }

    platform::FakeTrayBackend tray;
    std::unique_ptr<DesktopShellHost> host;

private:
    platform::TrayBackend* m_previousTray = nullptr;
};

TEST(ShellReady, NeedsTheBootstrapAndBothFlags)
{
    HostRig rig;
    EXPECT_FALSE(rig.providers->read(shellReadyProvider)) << "before the bootstrap";
    (void)rig.providers->read(authInitProvider);
    // Reading authInitProvider above starts the bootstrap; its result arrives later through the
    // event loop.
    ASSERT_TRUE(test::runUntil([&] { return rig.providers->read(shellReadyProvider); }));
    struct Case {
        std::optional<bool> authed;
        std::optional<bool> onboarded;
        bool ready;
    };
    // A flag has to be known, not true: false with false is ready, while a missing value on either
    // side is not. The cases share one rig, so the third also shows readiness being withdrawn.
    const Case cases[] = {
        {true, true, true}, {false, false, true}, {std::nullopt, true, false}, {true, std::nullopt, false}};
    for (const Case& c : cases) {
        rig.providers->notifier(authedProvider).set(c.authed);
        rig.providers->notifier(onboardedProvider).set(c.onboarded);
        EXPECT_EQ(rig.providers->read(shellReadyProvider), c.ready);
    }
}

TEST(DesktopShellHost, AFailingTrayIsRetriedEverySixtySecondsUntilItComesUp)
{
    HostRig rig;
    rig.tray.failing = true;
    rig.start(false);
    EXPECT_TRUE(rig.window.isPreventClose());
    EXPECT_TRUE(platform::hasInstallerMethodHandler());
    rig.passTraySetUpDelay();
    ASSERT_EQ(rig.initAttempts(), 1);
    EXPECT_TRUE(rig.host->retryPending());
    // One millisecond short of the interval nothing happens; the next one brings the second
    // attempt at exactly 60 s after the first.
    rig.clock->advance(59'999);
    EXPECT_EQ(rig.initAttempts(), 1);
    rig.clock->advance(1);
    EXPECT_EQ(rig.initAttempts(), 2);
    rig.tray.failing = false;
    rig.clock->advance(60'000);
    // The count covers the whole test, so it also shows that the two failed attempts never got as
    // far as the menu.
    EXPECT_EQ(rig.tray.calls.filter(QStringLiteral("setMenu")).size(), 1) << "the third attempt succeeds";
    EXPECT_FALSE(rig.host->retryPending());
    EXPECT_TRUE(rig.host->trayInitStarted());
    const QStringList afterSuccess = rig.tray.calls;
    // Five more intervals, enough for a leftover retry timer to show itself.
    rig.clock->advance(300'000);
    EXPECT_EQ(rig.tray.calls, afterSuccess) << "no attempt after a success";
    EXPECT_EQ(rig.tray.toolTip, QStringLiteral("Norvale"));

    rig.host.reset();
    EXPECT_FALSE(platform::hasInstallerMethodHandler());
    EXPECT_FALSE(rig.tray.shown) << "the icon goes with the host";
}

TEST(DesktopShellHost, AMeetingAlreadyRecordingGetsTheRecordingImageAsSoonAsTheTrayIsUp)
{
    HostRig rig;
    rig.tray.failing = true;
    rig.start(false);
    rig.passTraySetUpDelay();
    // Recording starts while there is no icon to change. The retry that succeeds must therefore
    // look at the current state, because no further change will announce it.
    rig.providers->notifier(shared::meetingControllerProvider).markRecording(QStringLiteral("m-1"));
    test::drainEvents();
    ASSERT_TRUE(rig.providers->read(shared::meetingControllerProvider).isRecording);
    rig.tray.failing = false;
    rig.clock->advance(60'000);
    EXPECT_EQ(rig.tray.icon, QStringLiteral("app_icon_recording.ico"));
    EXPECT_TRUE(rig.tray.toolTip.startsWith(QStringLiteral("Norvale - 会议进行中")));
}

TEST(DesktopShellHost, CloseCommandsBecomeTheCloseDecision)
{
    HostRig rig;
    rig.start(false);
    // The question is shown within the application screen, so the test waits until that has
    // replaced the start-up.
    ASSERT_TRUE(
        test::runUntil([&] { return rig.host->appRoot()->screen() == AppRoot::Screen::application; }));
    Q_EMIT rig.window.closeRequested();
    ASSERT_TRUE(test::runUntil(
        [&] { return test::findByKey(rig.host.get(), QStringLiteral("close-ask-tray")) != nullptr; }));
    // The window stays open while the question stands, and cancelling it leaves no exit code
    // behind.
    EXPECT_FALSE(rig.window.closed());
    test::click(test::findByKey(rig.host.get(), QStringLiteral("close-ask-cancel")));
    test::drainEvents();
    EXPECT_TRUE(rig.exitCodes.isEmpty());
}

TEST(DesktopShellHost, TestModeInterceptsNothing)
{
    HostRig rig;
    rig.start(true);
    EXPECT_FALSE(rig.window.isPreventClose());
    EXPECT_FALSE(platform::hasInstallerMethodHandler());
    // Long enough for both the 1 s delay and a 60 s retry, had either been scheduled.
    rig.clock->advance(120'000);
    EXPECT_TRUE(rig.tray.calls.isEmpty());
    Q_EMIT rig.window.closeRequested();
    test::drainEvents();
    EXPECT_EQ(test::findByKey(rig.host.get(), QStringLiteral("close-ask-tray")), nullptr);
}

TEST(ShortcutLayer, SwallowsControlYOnly)
{
    auto window = test::themedWindow();
    auto* field = new QLineEdit;
    auto* layer = new ShortcutLayer(field, window.get());
    layer->resize(400, 40);
    layer->show();
    field->setFocus();
    // Sends the key to the field itself, as if it had the focus, with the auto-repeat flag chosen
    // by the caller.
    const auto send = [&](Qt::KeyboardModifiers mods, bool repeat) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, mods, QStringLiteral("y"), repeat);
        QApplication::sendEvent(field, &press);
    };
    send(Qt::ControlModifier, false);
    send(Qt::ControlModifier, true);
    send(Qt::ControlModifier | Qt::ShiftModifier, false);
    send(Qt::NoModifier, false);
    // The press and its auto-repeat are the two that count. With Shift added the key passes the
    // layer, and the field types nothing for it.
    EXPECT_EQ(layer->swallowed(), 2);
    EXPECT_EQ(field->text(), QStringLiteral("y")) << "only the plain key typed";
}

} // namespace

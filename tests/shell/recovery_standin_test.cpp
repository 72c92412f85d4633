// Recovery for real: the whole application over the stand-in core in child processes sharing one
// APPDATA. The first signs in and records until its first final segment and is killed; the second
// is offered the meeting, resumes it and is killed again; the third is offered only to archive it.
#include "app/entry/app_start.h"
#include "core/bridge_test_support.h"
#include "core/services/meeting_service.h"
#include "platform/desktop/window_manager.h"
#include "platform/router/router_provider.h"
#include "shared/live/meeting_controller.h"
#include "shell/navigation/meeting_entry.h"
#include "support/harness.h"
#include "support/scoped_env.h"
#include "support/test_paths.h"
#include "support/widget_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace norvale;

namespace recovery_standin_test {

// Tests recovery with processes that are really killed: the parent test starts its own executable
// once for each phase and hands over the phase number and folder through two environment
// variables. The child fixture builds the application on that folder and drives it through its
// widgets. Phases 1 and 2 print a ready line and then idle until the kill, so the application gets
// no chance to close its meeting. Phase 3 runs to its end and is judged by its printed test
// summary. Each phase needs what the one before left in the folder, so their order is fixed.
const char* const kPhase = "NORVALE_RECOVERY_PHASE";
// The folder shared by the phases. A child uses it as APPDATA and keeps the core's instance folder
// inside it.
const char* const kDir = "NORVALE_RECOVERY_DIR";

// What the parent learns of a child. `killed` is set only after the ready line was seen, so it
// stays false for a child that ended early or ran out of time.
struct ChildRun {
    QByteArray output;
    bool killed = false;
};

// Runs one phase in a child; with `killAtReady` it is killed (SIGKILL) once it says it is ready.
ChildRun runPhase(const QString& dir, int phase, bool killAtReady)
{
    QProcess child;
    QProcessEnvironment env = test::childTestEnvironment();
    // Phases count from 1, because the child reads a missing variable as 0 and skips itself then.
    env.insert(QString::fromLatin1(kPhase), QString::number(phase));
    env.insert(QString::fromLatin1(kDir), dir);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter leaves only the child fixture to run. Without it the child would run the parent
    // test too and start children of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecoveryStandInChild.*")});
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    // Waits in slices of at most 100 ms, for 150 seconds in all. The ready line is searched in
    // everything read so far, so one split over two reads is still found.
    while (child.state() != QProcess::NotRunning && timer.elapsed() < 150000) {
        child.waitForReadyRead(100);
        run.output += child.readAll();
        if (killAtReady && run.output.contains("RECOVERY-READY")) {
            child.kill();
            run.killed = true;
            break;
        }
    }
    // After a kill the process must be gone before this returns, since the next phase opens the
    // same folder.
    child.waitForFinished(10000);
    // Picks up what was written after the last read. For a child that runs to its end this can
    // hold the test summary that the parent checks.
    run.output += child.readAll();
    return run;
}

// One start of the application in the shared folders, its window shown.
class RecoveryStandInChild : public ::testing::Test {
protected:
    // The fakes are declared before the two `m_previous` pointers, so they are already built when
    // those initialisers install them and keep what was installed before.
    RecoveryStandInChild()
        : m_appData("APPDATA", qEnvironmentVariable(kDir)),
          m_instance("QS_CORE_INSTANCE_DIR", qEnvironmentVariable(kDir) + QStringLiteral("/instance")),
          m_library("QS_CORE_LIB_DIR", norvale::test::dataDir()), m_gateway("QS_GATEWAY_URL", std::nullopt),
          m_timeScale("QS_CORE_TIME_SCALE", QStringLiteral("10")),
          m_previousWindow(platform::setWindowManager(&window)),
          m_previousScreen(platform::setScreenInfo(&screen))
    {
        screen.visibleSize = QSize(1440, 900);
    }
    // The application's widgets are deleted while the providers and both fakes are still in place.
    // Only then are the earlier screen and window manager put back, in the reverse order of their
    // setting.
    ~RecoveryStandInChild() override
    {
        delete host.centralWidget();
        platform::setScreenInfo(m_previousScreen);
        platform::setWindowManager(m_previousWindow);
    }

    // True once the router has settled on home or onboarding, false if the application does not
    // start or 20 seconds pass. It does not tell which of the two was reached, so each phase
    // checks that itself.
    bool start()
    {
        if (app::startApplication(&host) != 0) {
            return false;
        }
        host.resize(1400, 860);
        host.show();
        return test::runUntil(
            [&] {
                return location() == QStringLiteral("/home") || location() == QStringLiteral("/onboarding");
            },
            20000);
    }
    QString location() { return platform::providers().read(platform::routerProvider)->location(); }
    template <typename T = QWidget> T* key(const QString& name) { return test::findByKey<T>(&host, name); }
    // The widget is looked up again on each try, so it may be created, or replaced, while this
    // waits.
    bool waitFor(const QString& name, int ms = 20000)
    {
        return test::runUntil([&] { return key(name) != nullptr && key(name)->isVisible(); }, ms);
    }
    // Waits for the button to be visible and then to be enabled, up to 20 seconds each, because
    // `click()` on a disabled button does nothing. The steps of a phase can thus follow each other
    // without waits of their own.
    bool press(const QString& name)
    {
        if (!waitFor(name)) {
            return false;
        }
        auto* button = key<QAbstractButton>(name);
        if (button == nullptr || !test::runUntil([&] { return button->isEnabled(); }, 20000)) {
            return false;
        }
        button->click();
        test::drainEvents();
        return true;
    }
    core::MeetingService& meetings() { return *platform::providers().read(core::meetingServiceProvider); }
    // Empty both when the list cannot be read and when the id is not in it.
    std::optional<core::MeetingSummary> listed(const QString& id)
    {
        const core::Result<QList<core::MeetingSummary>> all = test::awaitTask(meetings().listMeetings());
        if (all.isOk()) {
            for (const core::MeetingSummary& m : all.value()) {
                if (m.id == id) {
                    return m;
                }
            }
        }
        return std::nullopt;
    }
    // Gives -1 when the read fails, so a test for more than 0 takes a failure as no segment yet,
    // while a real 0 stays distinct from it.
    qsizetype finals(const QString& id)
    {
        const core::Result<QList<core::SegmentRecord>> got = test::awaitTask(meetings().getFinalSegments(id));
        return got.isOk() ? got.value().size() : -1;
    }
    std::optional<QString> liveId()
    {
        return platform::providers().read(shared::meetingControllerProvider).currentRecordingId;
    }
    // Tells the parent and waits to be killed.
    void ready(const QString& what)
    {
        std::printf("RECOVERY-READY %s\n", what.toUtf8().constData());
        // Output to a pipe is held in a buffer, so without the flush the parent might not see the
        // line and would wait until its time is up.
        std::fflush(stdout);
        // The condition is never true, so this keeps the event loop turning until the kill.
        // Getting past it after 60 seconds means that no kill came, which fails the child.
        test::runUntil([] { return false; }, 60000);
        ADD_FAILURE() << "not killed";
    }
    // The banner's recovery up to its dialog.
    bool openRecoveryDialog()
    {
        if (!waitFor(QStringLiteral("home-recovery-action"))) {
            return false;
        }
        test::click(key(QStringLiteral("home-recovery-action")));
        // The dialog is recognised by its archive button, as phase 3 opens it without a resume
        // button.
        return waitFor(QStringLiteral("home-recovery-abort"));
    }

    // Members are destroyed in reverse order: the host window goes before the fakes and the
    // providers, and the environment values go last, after everything that was started under them.
    test::ScopedEnv m_appData;
    test::ScopedEnv m_instance;
    test::ScopedEnv m_library;
    test::ScopedEnv m_gateway;
    test::ScopedEnv m_timeScale;
    platform::ScopedProviders providers;
    platform::FakeWindowManager window;
    platform::FakeScreenInfo screen;
    QMainWindow host;

private:
    platform::WindowManager* m_previousWindow;
    platform::ScreenInfo* m_previousScreen;
};

} // namespace recovery_standin_test

using recovery_standin_test::RecoveryStandInChild;

// The temporary folder outlives all three children. The first two results are asserted because a
// child that was not killed leaves nothing for the next one to recover.
TEST(RecoveryStandIn, AMeetingLeftByAKilledProcessIsResumedOnceThenOnlyArchived)
{
    QTemporaryDir dir;
    const auto first = recovery_standin_test::runPhase(dir.path(), 1, true);
    ASSERT_TRUE(first.killed) << first.output.toStdString();
    const auto second = recovery_standin_test::runPhase(dir.path(), 2, true);
    ASSERT_TRUE(second.killed) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains("RECOVERY-READY resumed")) << second.output.toStdString();
    const auto third = recovery_standin_test::runPhase(dir.path(), 3, false);
    // Googletest leaves skipped tests out of this number, so a child that missed its phase would
    // print 0 and fail here.
    EXPECT_TRUE(third.output.contains("[  PASSED  ] 1 test")) << third.output.toStdString();
}

TEST_F(RecoveryStandInChild, Phase)
{
    const int phase = qEnvironmentVariableIntValue(recovery_standin_test::kPhase);
    if (phase == 0) {
        GTEST_SKIP() << "runs in the child processes of RecoveryStandIn";
    }
    ASSERT_TRUE(start()) << location().toStdString();
    if (phase == 1) {
        ASSERT_TRUE(waitFor(QStringLiteral("onboarding-consent-checkbox")));
        key<QCheckBox>(QStringLiteral("onboarding-consent-checkbox"))->click();
        ASSERT_TRUE(press(QStringLiteral("onboarding-intro-next")));
        ASSERT_TRUE(waitFor(QStringLiteral("login-phone")));
        key<QLineEdit>(QStringLiteral("login-phone"))->setText(QStringLiteral("13800138000"));
        ASSERT_TRUE(press(QStringLiteral("login-send-sms")));
        key<QLineEdit>(QStringLiteral("login-code"))->setText(QStringLiteral("123456"));
        ASSERT_TRUE(press(QStringLiteral("login-submit")));
        ASSERT_TRUE(press(QStringLiteral("bg-submit")));
        ASSERT_TRUE(test::runUntil([&] { return location() == QStringLiteral("/home"); }, 20000));
        // An auto-start entry in the route's extra opens the meeting page so that it begins
        // recording by itself. The sensitive consent still has to be confirmed before a live id
        // appears.
        shell::PreMeetingSnapshot snapshot;
        snapshot.title = QStringLiteral("恢复测试");
        platform::providers()
            .read(platform::routerProvider)
            ->go(QStringLiteral("/meeting"), shell::meetingExtra(shell::AutoStartEntry{snapshot}));
        ASSERT_TRUE(press(QStringLiteral("sensitive-consent-confirm")));
        ASSERT_TRUE(test::runUntil([&] { return liveId().has_value(); }, 20000));
        const QString id = *liveId();
        // At least one final segment has to exist before the kill, because phase 2 checks that the
        // earlier segments were kept.
        ASSERT_TRUE(test::runUntil([&] { return finals(id) > 0; }, 60000));
        ready(id);
        return;
    }
    // The stored session and flags are read before the router settles on the signed-in home.
    ASSERT_TRUE(test::runUntil([&] { return location() == QStringLiteral("/home"); }, 20000))
        << "the session was kept: " << location().toStdString();
    ASSERT_TRUE(openRecoveryDialog());
    if (phase == 2) {
        ASSERT_TRUE(press(QStringLiteral("home-recovery-resume")));
        ASSERT_TRUE(test::runUntil([&] { return location() == QStringLiteral("/meeting"); }, 20000));
        // This child is not told the id of the meeting. It takes it from the resume entry that the
        // dialog's button put into the route.
        const auto match = platform::providers().read(platform::routerProvider)->currentMatch();
        ASSERT_TRUE(match.has_value());
        const std::optional<shell::MeetingEntry> entry = shell::meetingEntryOf(match->extra);
        ASSERT_TRUE(entry && std::holds_alternative<shell::ResumeEntry>(*entry));
        const QString resumed = std::get<shell::ResumeEntry>(*entry).meetingId;
        // The live id must equal the resumed one, which shows that recording goes on in the old
        // meeting and not in a new one.
        ASSERT_TRUE(test::runUntil([&] { return liveId() == resumed; }, 20000));
        const std::optional<core::MeetingSummary> meeting = listed(resumed);
        ASSERT_TRUE(meeting.has_value());
        EXPECT_EQ(meeting->status, core::MeetingStatus::recording);
        // The count goes up with the resume and is kept in the shared folder. At 1, phase 3 finds
        // no resume button in its dialog.
        EXPECT_EQ(meeting->resumeCount, 1);
        EXPECT_GT(finals(resumed), 0) << "the earlier segments are kept";
        // A failed EXPECT does not end the test. Holding back the ready line lets the child finish
        // by itself, so the parent sees `killed` as false and prints the child's output.
        if (!HasFailure()) {
            ready(QStringLiteral("resumed"));
        }
        return;
    }
    EXPECT_EQ(key(QStringLiteral("home-recovery-resume")), nullptr) << "resumed once already: only archiving";
    ASSERT_TRUE(press(QStringLiteral("home-recovery-abort")));
    // A banner that was removed and one that is merely hidden both count as gone.
    ASSERT_TRUE(test::runUntil(
        [&] {
            QWidget* banner = key(QStringLiteral("home-recovery-banner"));
            return banner == nullptr || !banner->isVisible();
        },
        20000));
    const core::Result<QList<core::MeetingSummary>> all = test::awaitTask(meetings().listMeetings());
    ASSERT_TRUE(all.isOk());
    // One meeting after three starts: neither the resume nor the archiving added a second.
    ASSERT_EQ(all.value().size(), 1);
    EXPECT_EQ(all.value().first().status, core::MeetingStatus::aborted);
    EXPECT_TRUE(test::settleStandIn());
}

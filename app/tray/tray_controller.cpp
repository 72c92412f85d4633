/*
 * Shows the meeting state in the system tray, hides the window behind it and ends the program.
 * Setup has to succeed first: until then the indicator stores just the start time, and hiding
 * minimises the window or exits instead. Clicks and menu choices come back from the tray through
 * stored connections and run the callbacks given at setup. After setup, tray and notification
 * failures are printed and swallowed, so they do not hold up the exit. That path hides the window,
 * removes the icon within a time limit and then calls the hard exit.
 */
#include "app/tray/tray_controller.h"

#include "app/exit/hard_exit.h"
#include "app/routes/app_routes.h"
#include "core/config/config_keys.h"
#include "core/errors/error_messages.h"
#include "kit/app_snack_bar.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/desktop/tray_backend.h"
#include "platform/desktop/window_manager.h"
#include "shared/live/live_meeting_started_at.h"
#include "shared/live/meeting_controller.h"
#include "shell/bootstrap/bootstrap.h"

#include <cstdio>

namespace norvale::app {

namespace {

const QString kAppName = QStringLiteral("Norvale");
// The tooltip shows seconds but is rewritten at this interval, so a reading can lag by about 30 s.
constexpr qint64 kTooltipRefreshMs = 30'000;
constexpr qint64 kBubbleLifetimeMs = 60'000;
constexpr qint64 kExitTrayWaitMs = 2'000;

// Pads to two digits without cutting longer numbers: 7 becomes "07" and 125 stays "125", so a very
// long meeting keeps its full hour count.
QString two(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// Call this inside a catch block: std::current_exception() is null when no exception is being
// handled.
QString currentError()
{
    return core::describeError(std::current_exception());
}

// Reads the app clock, the one that also runs the timers here, so elapsed time and refreshes
// follow the same source.
qint64 epochNowMs()
{
    return platform::appClock().now().toMSecsSinceEpoch();
}

} // namespace

QString trayTooltipText(std::optional<qint64> startedAtMs, qint64 nowMs)
{
    const QString plain = kAppName + QStringLiteral(" - 会议进行中");
    if (!startedAtMs) {
        return plain;
    }
    const qint64 d = nowMs - *startedAtMs;
    if (d < 0) {
        return plain;
    }
    // For d = 3,725,000 ms: 1 hour leaves 125,000 ms, 2 minutes leave 5,000 ms, and the text ends
    // in "01:02:05". Integer division drops the part of a second.
    return plain + QLatin1Char(' ') + two(d / 3'600'000) + QLatin1Char(':') + two(d % 3'600'000 / 60'000) +
           QLatin1Char(':') + two(d % 60'000 / 1'000);
}

void printConsole(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QCoro::Task<void> showWindow()
{
    platform::WindowManager& window = platform::windowManager();
    if (window.isMinimized()) {
        window.restore();
    }
    window.show();
    window.focus();
    co_return;
}

TrayController::TrayController(std::shared_ptr<core::ConfigService> config)
    : m_config(std::move(config)), m_hardExit(&hardExit)
{
}

// The connections have no receiver object and their lambdas capture this, so Qt would not cut them
// when the controller goes; a later click would then call into a destroyed object.
TrayController::~TrayController()
{
    for (const QMetaObject::Connection& connection : m_listening) {
        QObject::disconnect(connection);
    }
}

void TrayController::initTray(std::function<void()> onExit, std::function<void()> onShow)
{
    // A second call on a working tray is ignored, and so are its callbacks; the first pair stays
    // in force until destroyTray.
    if (m_trayReady) {
        return;
    }
    m_onExit = std::move(onExit);
    m_onShow = std::move(onShow);
    platform::TrayBackend& tray = platform::trayBackend();
    try {
        tray.setIcon(platform::assetPath(QString::fromLatin1(kTrayIdleIcon)));
        tray.setToolTip(kAppName);
        tray.setMenu({{QStringLiteral("show"), QStringLiteral("显示主界面")},
                      {QStringLiteral("exit"), QStringLiteral("退出")}});
    } catch (...) {
        // Drops the callbacks so that a failed attempt leaves nothing behind; m_trayReady is still
        // false, so the caller can try again. The bare throw passes on the original exception.
        m_onExit = nullptr;
        m_onShow = nullptr;
        printConsole(QStringLiteral("tray init failed (retryable): ") + currentError());
        throw;
    }
    // Set after icon, tooltip and menu have all gone through. The signals are connected after that
    // too, so failed attempts cannot pile up connections.
    m_trayReady = true;
    m_listening.append(QObject::connect(&tray, &platform::TrayBackend::clicked, [this] { onClicked(); }));
    m_listening.append(QObject::connect(&tray, &platform::TrayBackend::menuItemClicked,
                                        [this](const QString& key) { onMenuItem(key); }));
    // Bubbles are an extra: a failure here is printed and the tray stays ready.
    try {
        platform::desktopNotifier().setup(kAppName);
    } catch (...) {
        printConsole(QStringLiteral("tray notifications setup failed, bubbles disabled: ") + currentError());
    }
}

void TrayController::onClicked()
{
    if (m_onShow) {
        m_onShow();
    }
}

// The keys must match those given to setMenu. An unknown key, or one whose callback is empty, does
// nothing.
void TrayController::onMenuItem(const QString& key)
{
    if (key == QLatin1String("show") && m_onShow) {
        m_onShow();
    } else if (key == QLatin1String("exit") && m_onExit) {
        m_onExit();
    }
}

void TrayController::setIconQuietly(const QString& relative)
{
    try {
        platform::trayBackend().setIcon(platform::assetPath(relative));
    } catch (...) {
        printConsole(QStringLiteral("tray setIcon failed: ") + currentError());
    }
}

void TrayController::setToolTipQuietly(const QString& text)
{
    try {
        platform::trayBackend().setToolTip(text);
    } catch (...) {
        printConsole(QStringLiteral("tray setToolTip failed: ") + currentError());
    }
}

// Each firing rewrites the text and then arms the next one. The start time is read from
// m_startedAtMs at that moment, not captured when the timer was set.
void TrayController::startTooltipTimer()
{
    m_tooltipTimer = platform::appClock().startTimer(kTooltipRefreshMs, [this] {
        setToolTipQuietly(trayTooltipText(m_startedAtMs, epochNowMs()));
        startTooltipTimer();
    });
}

void TrayController::updateTrayIndicator(bool recording, std::optional<qint64> startedAtMs)
{
    // Stored before the readiness check, so startedAtMs() is right even without a tray. Nothing is
    // drawn later from it by initTray, which sets the idle look.
    m_startedAtMs = startedAtMs;
    // Stops the old refresh before choosing the new look; otherwise it could put the meeting text
    // back over the idle tooltip.
    m_tooltipTimer.reset();
    if (!m_trayReady) {
        return;
    }
    if (recording) {
        setIconQuietly(QString::fromLatin1(kTrayRecordingIcon));
        setToolTipQuietly(trayTooltipText(m_startedAtMs, epochNowMs()));
        startTooltipTimer();
    } else {
        setIconQuietly(QString::fromLatin1(kTrayIdleIcon));
        setToolTipQuietly(kAppName);
    }
}

QCoro::Task<void> TrayController::hideToTray(bool duringMeeting)
{
    if (!m_trayReady) {
        if (duringMeeting) {
            // Exiting here would end the meeting the user asked to keep: the window goes down to
            // the task bar instead.
            printConsole(QStringLiteral("hideToTray during a meeting: tray unavailable, minimising"));
            try {
                platform::windowManager().minimize();
            } catch (...) {
                printConsole(QStringLiteral("hideToTray minimise failed: ") + currentError());
            }
            kit::showAppSnackBar(rootNavigatorContext(),
                                 QStringLiteral("系统托盘不可用，窗口已最小化，会议继续"));
            co_return;
        }
        // Without a tray icon a hidden window could not be brought back from the tray, so outside
        // a meeting hiding becomes a full exit.
        printConsole(QStringLiteral("hideToTray fallback to exit (tray unavailable)"));
        QCoro::Task<void> exiting = exitApp();
        co_await std::move(exiting);
        co_return;
    }
    platform::windowManager().hide();
    if (duringMeeting) {
        showTrayBubble(QStringLiteral("会议将在后台继续"));
        co_return;
    }
    // The local copy keeps the config service alive while this coroutine is suspended in the two
    // awaits below.
    std::shared_ptr<core::ConfigService> config = m_config;
    auto shown = co_await config->get(QString::fromLatin1(core::config_keys::trayHintShown));
    // A failed read or any value other than "true" counts as not yet shown: the hint may appear
    // once too often rather than not at all.
    if (shown.isOk() && shown.value() == QStringLiteral("true")) {
        co_return;
    }
    showTrayBubble(QStringLiteral("Norvale 已在后台运行"));
    {
        auto awaited =
            config->set(QString::fromLatin1(core::config_keys::trayHintShown), QStringLiteral("true"));
        co_await std::move(awaited);
    }
}

void TrayController::showTrayBubble(const QString& text)
{
    try {
        // Incrementing first makes the ids run from norvale-bubble-1 upwards, so each bubble's
        // timer closes its own bubble and not a newer one.
        const QString id = QStringLiteral("norvale-bubble-%1").arg(++m_nextBubble);
        platform::DesktopNotifier& notifier = platform::desktopNotifier();
        // Caught separately so that a failed show still goes on to arm the closing timer; the
        // outer catch covers the notifier lookup and the timer itself.
        try {
            notifier.show(id, text, QStringLiteral("点击托盘图标恢复窗口"));
        } catch (...) {
            printConsole(QStringLiteral("tray bubble failed: ") + currentError());
        }
        m_bubbleTimers.push_back(platform::appClock().startTimer(kBubbleLifetimeMs, [id] {
            try {
                platform::desktopNotifier().close(id);
            } catch (...) {
                printConsole(QStringLiteral("tray bubble cleanup failed: ") + currentError());
            }
        }));
    } catch (...) {
        printConsole(QStringLiteral("tray bubble failed: ") + currentError());
    }
}

QCoro::Task<void> TrayController::destroyTray()
{
    m_tooltipTimer.reset();
    if (!m_trayReady) {
        co_return;
    }
    // Cleared before the backend call, so a repeated call returns early and indicator updates stop
    // touching the tray even if destroy() throws. A later initTray can set it up again.
    m_trayReady = false;
    for (const QMetaObject::Connection& connection : m_listening) {
        QObject::disconnect(connection);
    }
    m_listening.clear();
    try {
        platform::trayBackend().destroy();
    } catch (...) {
        printConsole(QStringLiteral("tray destroy failed: ") + currentError());
    }
}

QCoro::Task<void> TrayController::exitApp()
{
    try {
        platform::windowManager().hide();
    } catch (...) {
        printConsole(QStringLiteral("exitApp hide failed: ") + currentError());
    }
    try {
        // Started inside the try, so an exception from the replacement function is caught as well
        // as a timeout. Either way the exit goes on.
        QCoro::Task<void> destroying = m_destroyForExit ? m_destroyForExit() : destroyTray();
        co_await platform::withTimeout(std::move(destroying), kExitTrayWaitMs);
    } catch (...) {
        printConsole(QStringLiteral("exitApp tray destroy timeout/failed, hard exit anyway"));
    }
    // A copy, so the callable outlives the await even if the member is replaced meanwhile. The
    // name hides the free function hardExit, which is the member's default.
    HardExit hardExit = m_hardExit;
    QCoro::Task<void> ending = hardExit(QStringLiteral("tray_exit_app"));
    co_await std::move(ending);
}

RecordingIndicator recordingIndicator(platform::Ref ref)
{
    const platform::AsyncValue<void> bootstrap = ref.watch(shell::bootstrapProvider);
    // Returning here leaves the meeting providers unwatched until the bootstrap has a value;
    // likewise the start time is watched only while recording.
    if (!bootstrap.hasValue()) {
        return {};
    }
    const bool recording = ref.watch(shared::meetingControllerProvider).isRecording;
    if (!recording) {
        return {false, std::nullopt};
    }
    return {true, ref.watch(shared::liveMeetingStartedAtProvider)};
}

} // namespace norvale::app

#pragma once

// The notification-area icon for as long as the program runs: idle or recording image, a tooltip
// with the meeting's elapsed time, the two-item menu, bubbles when the window is hidden, and the
// orderly exit.
//
//     auto tray = providers().read(trayControllerProvider);
//     tray->initTray(onExit, onShow);            // throws without a system tray; retry later
//     tray->updateTrayIndicator(true, startedAtMs);
//     co_await tray->hideToTray(/*duringMeeting=*/true);

#include "core/services/config_service.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale::app {

inline constexpr auto kTrayIdleIcon = "tray/app_icon.ico";
inline constexpr auto kTrayRecordingIcon = "tray/app_icon_recording.ico";

// "Norvale - 会议进行中 HH:MM:SS" for a meeting started at `startedAtMs` (epoch ms), seen at `nowMs`;
// without a start, or with a start in the future, the text has no time.
QString trayTooltipText(std::optional<qint64> startedAtMs, qint64 nowMs);

// One line on the developer console (stderr), never the log file.
void printConsole(const QString& line);

// Shows the main window: restored first when minimised, then activated and focused.
QCoro::Task<void> showWindow();

class TrayController {
public:
    using HardExit = std::function<QCoro::Task<void>(QString reason)>;

    explicit TrayController(std::shared_ptr<core::ConfigService> config);
    ~TrayController();

    // Sets up icon, tooltip and menu; throws (after printing) when the tray could not be set up.
    void initTray(std::function<void()> onExit, std::function<void()> onShow);
    void updateTrayIndicator(bool recording, std::optional<qint64> startedAtMs);
    QCoro::Task<void> hideToTray(bool duringMeeting);
    void showTrayBubble(const QString& text);
    QCoro::Task<void> destroyTray();
    // Hides the window, removes the icon (waiting at most 2 s) and ends the process.
    QCoro::Task<void> exitApp();

    bool trayReady() const { return m_trayReady; }
    std::optional<qint64> startedAtMs() const { return m_startedAtMs; }
    bool tooltipTimerRunning() const { return m_tooltipTimer != nullptr; }

    // Tests: how the process ends, and what removes the icon at exit.
    void setHardExit(HardExit hardExit) { m_hardExit = std::move(hardExit); }
    void setDestroyForExit(std::function<QCoro::Task<void>()> destroy)
    {
        m_destroyForExit = std::move(destroy);
    }

private:
    void setIconQuietly(const QString& relative);
    void setToolTipQuietly(const QString& text);
    void startTooltipTimer();
    void onClicked();
    void onMenuItem(const QString& key);

    std::shared_ptr<core::ConfigService> m_config;
    std::function<void()> m_onShow;
    std::function<void()> m_onExit;
    std::unique_ptr<platform::TimerHandle> m_tooltipTimer;
    std::optional<qint64> m_startedAtMs;
    bool m_trayReady = false;
    QList<QMetaObject::Connection> m_listening;
    int m_nextBubble = 0;
    std::vector<std::unique_ptr<platform::TimerHandle>> m_bubbleTimers;
    HardExit m_hardExit;
    std::function<QCoro::Task<void>()> m_destroyForExit;
};

inline const platform::Provider<std::shared_ptr<TrayController>> trayControllerProvider{
    QStringLiteral("trayControllerProvider"), [](platform::Ref ref) {
        return std::make_shared<TrayController>(ref.read(core::configServiceProvider));
    }};

// (recording, startedAtMs): (false, none) until the bootstrap has a value; the start only while
// recording.
struct RecordingIndicator {
    bool recording = false;
    std::optional<qint64> startedAtMs;
    bool operator==(const RecordingIndicator&) const = default;
};

RecordingIndicator recordingIndicator(platform::Ref ref);

inline const platform::Provider<RecordingIndicator> recordingIndicatorProvider{
    QStringLiteral("recordingIndicatorProvider"), &recordingIndicator};

} // namespace norvale::app

#pragma once

// The home page's warning about a meeting left unfinished by an abnormal exit, with "恢复会议"
// (reload the list, then ask to resume or archive it) and a close icon.

#include "core/records/meeting_records.h"
#include "kit/app_icons.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;

namespace norvale::library {

class RecoveryBanner : public QWidget {
    Q_OBJECT
public:
    RecoveryBanner(core::MeetingSummary meeting, std::function<void()> onDismiss, QWidget* parent = nullptr);

    const core::MeetingSummary& meeting() const { return m_meeting; }
    // The banner's copy of its meeting, after a reload that lists the same meeting again.
    void setMeeting(core::MeetingSummary meeting) { m_meeting = std::move(meeting); }

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    bool isHovered() const { return m_hovered; }
    // A recovery started from this banner has not ended yet.
    bool isRecovering() const { return m_recovering; }
    void setRecovering(bool recovering) { m_recovering = recovering; }

    // The page no longer shows it (it goes away on a later turn).
    bool isRetired() const { return m_retired; }
    void retire();

    // "恢复会议": starts the recovery unless one is running or the banner is busy.
    void activate();
    // The close icon: hides the banner unless it is busy.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshAction();

    core::MeetingSummary m_meeting;
    std::function<void()> m_onDismiss;
    bool m_busy = false;
    bool m_hovered = false;
    bool m_recovering = false;
    bool m_retired = false;
    QLabel* m_action = nullptr;
    kit::AppIconView* m_close = nullptr;
};

// The home flow: reload the list and, while the banner still shows the same meeting, ask; then
// resume (clean up the other orphans, open the live page) or archive (mark it aborted, clean up,
// reload the list). Failures are told on the messenger taken before the native calls.
QCoro::Task<void> recoverUnfinishedMeeting(QPointer<RecoveryBanner> banner);

} // namespace norvale::library

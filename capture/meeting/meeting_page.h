#pragma once

// The live meeting page (/meeting): the starting indicator, the error view, or the body with the
// status bar, the transcript panes, the speakers, the control bar and the paused overlay. After its
// first frame it acts on its route argument: start, re-attach, return to a paused meeting or resume
// (meeting_page_sequences.cpp).

#include "core/records/meeting_records.h"
#include "core/services/shared_event_stream.h"
#include "platform/state/provider_container.h"
#include "shared/live/meeting_view_state.h"
#include "shell/navigation/meeting_entry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace norvale::platform {
class AppTimer;
} // namespace norvale::platform

namespace norvale::shared {
class PasteShortcut;
} // namespace norvale::shared

namespace norvale::capture {

class FinalTranscriptPane;
class MeetingSidePanel;
class MeetingSpeakersPanel;
class MeetingStatusBar;
class PausedOverlay;

struct MeetingPageFields {
    std::optional<QString> meetingId;
    bool busy = false;
    int endFailures = 0;
    bool starting = false;
    QString progressText = QStringLiteral("正在准备会议...");
    std::optional<QString> initError;
    // App-clock milliseconds of the last speakers reload caused by a final.
    std::optional<qint64> lastSpeakersReloadMs;

    bool operator==(const MeetingPageFields&) const = default;
};

// Which of the three views the fields show.
enum class MeetingPageView { initError, starting, body };
MeetingPageView meetingPageViewFor(const MeetingPageFields& fields);

class MeetingPage final : public QWidget {
    Q_OBJECT
public:
    // `entry` is the route's argument; none for anything that is no meeting entry.
    explicit MeetingPage(std::optional<shell::MeetingEntry> entry, QWidget* parent = nullptr);
    ~MeetingPage() override;

    const std::optional<shell::MeetingEntry>& entry() const { return m_entry; }
    const MeetingPageFields& fields() const { return m_fields; }
    // Applies `change` to the fields and shows the result.
    template <typename F> void update(F change)
    {
        MeetingPageFields next = m_fields;
        change(next);
        setFields(std::move(next));
    }
    void setFields(MeetingPageFields fields);
    MeetingPageView view() const { return meetingPageViewFor(m_fields); }

    // Operations of the page's controls.
    void pauseMeeting();
    void endMeeting();
    void resumeFromOverlay();
    void cancelStarting();
    // Leaves the page for `location`; asking again for the place already asked for does nothing
    // (the end flow and the meeting's "ended" event both lead to the minutes).
    void goTo(const QString& location);

    // Starts loadSpeakers when the last reload caused by a final is 3 s old or more.
    void throttledSpeakersReload();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void build();
    void refresh();
    void showFields();
    // The focus inside the page (the window's, whether or not it is active), else null.
    QWidget* focusInPage() const;
    // After a change: the paused panel takes the focus on 继续会议, the controls on 暂停 (else
    // 结束会议) when the focus was on one that went, or on nothing yet; the error view on its button.
    void placeFocus(const QPointer<QWidget>& before);
    void placeOverlays();
    // The side column: the meeting's side panel (speakers and materials), or the speakers alone
    // while no meeting id is known.
    void placeSidePanel();
    // The meeting this page is for: the one it runs, else the one its route argument names; none
    // before a new meeting has started.
    std::optional<QString> ownMeetingId() const;
    void onTranscript(const core::TranscriptEvent& event);
    void onMeetingState(const core::MeetingStateEvent& event);

    std::optional<shell::MeetingEntry> m_entry;
    MeetingPageFields m_fields;
    std::optional<QString> m_leavingFor;
    shared::MeetingViewState m_live;
    std::optional<qint64> m_startedAtMs;

    QStackedLayout* m_views = nullptr;
    QWidget* m_errorView = nullptr;
    QWidget* m_errorBack = nullptr;
    QWidget* m_startingView = nullptr;
    QPushButton* m_endButton = nullptr;
    // Where the page last put the focus itself, while the focus is still there.
    QPointer<QWidget> m_placedFocus;
    QLabel* m_errorText = nullptr;
    QLabel* m_progress = nullptr;
    QWidget* m_body = nullptr;
    MeetingStatusBar* m_statusBar = nullptr;
    FinalTranscriptPane* m_finals = nullptr;
    MeetingSpeakersPanel* m_speakers = nullptr;
    shared::PasteShortcut* m_paste = nullptr;
    QWidget* m_side = nullptr;
    QVBoxLayout* m_sideColumn = nullptr;
    MeetingSidePanel* m_sidePanel = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_controlRow = nullptr;
    QWidget* m_controlBar = nullptr;
    QPushButton* m_micButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    PausedOverlay* m_overlay = nullptr;
    platform::AppTimer* m_trailingSpeakersReload = nullptr;

    platform::Subscription m_transcriptItems;
    platform::Subscription m_stateItems;
    platform::Subscription m_startedAt;
    platform::Subscription m_controller;
};

// The page's sequences (meeting_page_sequences.cpp).
QCoro::Task<void> dispatchEntry(QPointer<MeetingPage> page);
QCoro::Task<void> loadFinals(QPointer<MeetingPage> page, QString meetingId);
QCoro::Task<void> loadSpeakers(QPointer<MeetingPage> page, QString meetingId);
QCoro::Task<void> toggleSegmentKey(QPointer<MeetingPage> page, QString segmentId);
QCoro::Task<void> pauseMeetingFlow(QPointer<MeetingPage> page);
QCoro::Task<void> endMeetingFlow(QPointer<MeetingPage> page);
QCoro::Task<void> resumeMeetingFlow(QPointer<MeetingPage> page, QString meetingId);

} // namespace norvale::capture

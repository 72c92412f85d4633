#pragma once

// The state of the post-meeting page for the meeting it shows: the load of the minutes and of what
// goes with them (has the meeting minutes, are they being generated, is it still importing, how long
// were its network gaps), the side drawer, the editor's mode, saving, the unsaved-edit guard and the
// regeneration of minutes with its cooldown. The minutes text itself lives in
// postMeetingViewProvider.
//
// Every result belongs to the meeting and the load it was asked for. Loads are numbered: a load
// that has been overtaken by a newer one, or whose meeting is no longer shown, stops at its next
// step and changes nothing; a save or a regeneration that returns after the page moved to another
// meeting (or away and back) changes nothing either. Native calls go through the port directly and
// their failures are logged under `postmeeting`, except the minutes' export and save, which go
// through NoteService.
//
// Lives as long as its page, also across a change of meeting id (changeMeeting).

#include "core/records/meeting_records.h"
#include "platform/async/clock.h"
#include "platform/async/stream.h"
#include "review/postmeeting/post_meeting_view_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace norvale::review {

// The sidebar's width, taken from the window's to tell a wide page.
inline constexpr int kAppSidebarWidth = 220;
inline constexpr int kWidePageMinWidth = 1080;
inline constexpr qint64 kRegenerateCooldownMs = 30'000;

// A window this wide gives a wide page (the drawer beside the minutes, not over them).
bool isWidePage(int windowWidth);

// What the body of the page shows.
enum class PostMeetingBody {
    importing,        // the import is still transcribing; no drawer
    loading,          // no minutes yet, a load runs
    loadError,        // no minutes, nothing loading
    inlineTranscript, // no minutes yet but a transcript text: the generate button over the transcript
    readyCard,        // a blank text: the transcript-ready card
    editor,           // the minutes editor
};

struct PostMeetingBodyInput {
    bool importing = false;
    bool loaded = false;
    bool loading = true;
    bool hasNote = true;
    bool editing = false;
    QString content;
};

PostMeetingBody choosePostMeetingBody(const PostMeetingBodyInput& input);
// The pane's generate button stands above the inline transcript.
inline bool showsGenerateButton(PostMeetingBody body)
{
    return body == PostMeetingBody::inlineTranscript;
}
// Only a body with minutes loaded has the drawer.
bool bodyHasDrawer(PostMeetingBody body);

class PostMeetingPageState : public QObject {
    Q_OBJECT
public:
    // `page` is the context of dialogs and snack bars and tells whether the page is still shown
    // and how wide its window is.
    PostMeetingPageState(QWidget* page, QString meetingId);
    ~PostMeetingPageState() override;

    const QString& meetingId() const { return m_meetingId; }
    const std::optional<QString>& errorText() const { return m_errorText; }
    bool loading() const { return m_loading; }
    bool hasNote() const { return m_hasNote; }
    bool hasNoteChecked() const { return m_hasNoteChecked; }
    bool generating() const { return m_generating; }
    // Monotonic milliseconds of appClock().
    const std::optional<qint64>& regenerateCooldownUntil() const { return m_regenerateCooldownUntil; }
    bool cooldownTimerRunning() const;
    bool drawerOpen() const { return m_drawerOpen; }
    bool drawerToggledByUser() const { return m_drawerToggledByUser; }
    bool importing() const { return m_importing; }
    qint64 gapSeconds() const { return m_gapSeconds; }
    // Part of the meeting's audio could not be written while it was recorded, as far as this
    // session knows (the live meeting's controller keeps it; nothing stored says so).
    bool recordingHadGap() const;
    // false: transcript, true: question answering.
    bool drawerTab() const { return m_drawerTab; }
    bool editing() const { return m_editing; }
    // How many loads this page has started.
    quint64 loadCount() const { return m_loadSeq; }

    const PostMeetingViewState& view() const;
    PostMeetingBody body() const;

    // After the page's first frame: resets the minutes and the transcript state and loads.
    void enter();
    // The route shows another meeting: the still-running work of the old one is dropped at once;
    // after the next frame the state is reset for the new one and it is loaded. The same id
    // changes nothing.
    void changeMeeting(const QString& meetingId);

    QCoro::Task<void> loadPostMeeting();
    void onPostMeetingMeetingState(const core::MeetingStateEvent& event);

public Q_SLOTS:
    void closeDrawer();
    void openDrawer();
    void toggleTranscriptDrawer();
    void toggleQaDrawer();

public:
    void selectDrawerTab(bool questions);

    // For the operations of the header (share, export): busy while they run, and their failure.
    void setLoading(bool loading);
    void setErrorText(std::optional<QString> errorText);

    // The editor's callbacks.
    void edit(const QString& text);
    void startEditing();
    // Discards the edits, clears the error and leaves edit mode; gives the text to show.
    QString cancelEditing();
    // Saves and, when that worked, leaves edit mode.
    QCoro::Task<bool> saveAndFinish();

    // Saves the text being edited; true when saved.
    QCoro::Task<bool> saveNoteFromEditor();
    // Asks before `action` ("分享", "导出") when there are unsaved edits; true when it may go on.
    QCoro::Task<bool> confirmUnsavedEdits(QString action);

    QCoro::Task<void> onRegenerate();
    void startRegenerateCooldown();
    bool isRegenerateCoolingDown() const;
    // Both generate controls: not generating, no regeneration on its way, no cooldown.
    bool generateEnabled() const;

Q_SIGNALS:
    // Any field or the view state changed.
    void changed();
    // Another meeting is shown from now on (before its state is reset).
    void meetingChanged(const QString& meetingId);

private:
    bool shown() const;
    bool pageIsWide() const;
    // Whether work begun for `meetingId` during `entry` may still change the page.
    bool sameEntry(const QString& meetingId, quint64 entry) const;
    bool loadIsCurrent(const QString& meetingId, quint64 load) const;
    void resetForEntry();
    void listenToMeetingStates();
    void endCooldown();
    void emitChanged() { Q_EMIT changed(); }

    QPointer<QWidget> m_page;
    QString m_meetingId;
    // Counts the meetings entered, so work of an earlier visit of the same id is told apart.
    quint64 m_entrySeq = 0;
    quint64 m_loadSeq = 0;
    // The load whose end clears `loading`; 0 when none runs.
    quint64 m_runningLoad = 0;

    std::optional<QString> m_errorText;
    bool m_loading = true;
    bool m_hasNote = true;
    bool m_hasNoteChecked = false;
    bool m_generating = false;
    std::optional<qint64> m_regenerateCooldownUntil;
    platform::AppTimer* m_cooldownTimer;
    bool m_drawerOpen = false;
    bool m_drawerToggledByUser = false;
    bool m_importing = false;
    qint64 m_gapSeconds = 0;
    bool m_drawerTab = false;
    bool m_editing = false;
    // From a click on a generate control until its cooldown starts, so the reload after a
    // successful regeneration (which clears `generating`) does not enable the controls.
    bool m_regenerating = false;

    platform::Subscription m_viewChanges;
    platform::Subscription m_meetingStates;
};

} // namespace norvale::review

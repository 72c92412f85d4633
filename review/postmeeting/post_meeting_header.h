#pragma once

// The bar at the top of the post-meeting page: back to the meetings, the meeting's title with its
// rename button and its date, the drawer toggles, export, share and a new meeting.
//
//     auto* header = new PostMeetingHeader(meetingId, page);
//     header->setInputs({.busy = loading, .hasNote = hasNote, .minutesPresent = ..., ...});
//     header->setHooks({.confirmUnsavedEdits = ..., .setLoading = ..., .setErrorText = ...});
//     connect(header, &PostMeetingHeader::transcriptToggled, page, &Page::toggleTranscriptDrawer);
//
// The header holds no state of the page: the page hands it what it derives from its state and
// gets the share and export flows' requests back through the hooks.

#include "core/records/meeting_records.h"
#include "platform/state/provider_container.h"
#include "review/export/note_export_flow.h"
#include "review/postmeeting/share_meeting.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace norvale::review {

// What the page derives from its state for the header.
struct PostMeetingHeaderInputs {
    // Loading, generating, the minutes not loaded yet, or importing.
    bool busy = false;
    // The page found minutes for the meeting.
    bool hasNote = false;
    // The minutes were found and the editor's text is not blank.
    bool minutesPresent = false;
    // The transcript holds at least one segment.
    bool hasTranscriptSegments = false;
    bool operator==(const PostMeetingHeaderInputs&) const = default;
};

// The page's side of the share and export flows.
struct PostMeetingHeaderHooks {
    // The unsaved-edit guard with an action word ("分享", "导出"); empty: go on.
    std::function<QCoro::Task<bool>(QString actionWord)> confirmUnsavedEdits;
    // The page's loading flag (setting it clears the page's error text).
    std::function<void(bool loading)> setLoading;
    // The page's error text, shown in the editor's strip.
    std::function<void(QString errorText)> setErrorText;
};

class PostMeetingHeader : public QWidget {
    Q_OBJECT
public:
    explicit PostMeetingHeader(const QString& meetingId, QWidget* parent = nullptr);

    const QString& meetingId() const { return m_meetingId; }

    void setInputs(const PostMeetingHeaderInputs& inputs);
    const PostMeetingHeaderInputs& inputs() const { return m_inputs; }
    void setHooks(PostMeetingHeaderHooks hooks);

    // The flags the header is built from.
    bool shareDisabled() const;
    bool exportDisabled() const;
    bool drawerOpen() const { return m_drawerTab != 0; }
    // false: transcript, true: question answering.
    bool drawerTab() const { return m_drawerTab == 2; }
    const std::optional<core::MeetingSummary>& meeting() const { return m_meeting; }
    bool renameShown() const;

public Q_SLOTS:
    // 0 = closed, 1 = transcript, 2 = questions.
    void setDrawerState(int tab);

Q_SIGNALS:
    void transcriptToggled();
    void questionsToggled();
    // The page's inputs changed (an open export menu follows them).
    void inputsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void updateTitle();
    void onRename();
    void onShare();
    void onExport();
    void setOwnLoading(bool loading);
    PostMeetingHeaderHooks flowHooks();

    QString m_meetingId;
    PostMeetingHeaderInputs m_inputs;
    PostMeetingHeaderHooks m_hooks;
    int m_drawerTab = 0;
    bool m_ownLoading = false;
    std::optional<core::MeetingSummary> m_meeting;

    QToolButton* m_back;
    QLabel* m_untitled;
    QWidget* m_titleColumn;
    QLabel* m_title;
    QToolButton* m_rename;
    QLabel* m_date;
    QToolButton* m_transcriptToggle;
    QToolButton* m_qaToggle;
    QToolButton* m_export;
    QToolButton* m_share;
    QToolButton* m_newMeeting;
    platform::Subscription m_watch;
};

} // namespace norvale::review

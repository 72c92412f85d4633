#pragma once

// The transcript of a finished meeting in one of two placements. In the page's main pane (inline)
// it is the transcript editor: a toolbar with find and replace and undo, corrections of single
// segments, stars, and the offer to keep a replacement word as a hotword. In the side panel it is
// a reading view: no toolbar, no editing, and only the stars of starred segments, which can be
// removed there. Both show the speakers panel, the key segments bar and the transcript list.
//
// Each placement has its own drawer with its own find bar, editor and flags; a drawer serves one
// meeting (the host builds a new one for another). All transcript data comes from
// postMeetingTranscriptProvider and every edit goes through transcriptEditProvider.
//
// The page's keys reach the main-pane drawer through openFindBar, closeFindBar and
// undoFromShortcut.

#include "core/records/meeting_records.h"
#include "platform/state/provider_container.h"
#include "review/transcript/transcript_segment_editor.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace norvale::review {

class KeySegmentsBar;
class SpeakersPanel;
class TranscriptListView;
class TranscriptRowsModel;
struct PostMeetingTranscriptState;

class TranscriptDrawer : public QWidget {
    Q_OBJECT
public:
    TranscriptDrawer(const QString& meetingId, bool inlineMode, QWidget* parent = nullptr);
    ~TranscriptDrawer() override;

    const QString& meetingId() const { return m_meetingId; }
    bool isInline() const { return m_inline; }

    // ---- the page's keys (main pane only) ----
    // Opens the find bar (closing an open editor) and gives the find field the focus.
    void openFindBar();
    // Closes the find bar; false when there was none to close, so the page handles Escape itself.
    bool closeFindBar();
    // Undo, unless a text field has the focus or a replace-all or a switch of editors runs.
    void undoFromShortcut();

    // ---- the flows ----
    void replaceAll();
    void undo();
    void addHotword(const QString& word);
    void startEditing(const core::SegmentRecord& segment);
    // Saves the open correction of `segment`: whether it is saved (or needed no saving).
    QCoro::Task<bool> updateSegment(core::SegmentRecord segment);
    void cancelEditing();
    void toggleStar(const core::SegmentRecord& segment);
    void scrollToSegment(const QString& segmentId);

    // ---- what it shows ----
    bool isFindBarOpen() const { return m_findBarOpen; }
    const std::optional<QString>& editingSegmentId() const { return m_editingSegmentId; }
    const std::optional<QString>& hoveredSegmentId() const { return m_hoveredSegmentId; }
    bool isReplacing() const { return m_replacing; }
    bool isSwitching() const { return m_switching; }
    qsizetype matchCount() const;
    TranscriptListView* listView() const { return m_list; }
    TranscriptSegmentEditor* editor() const { return m_editor; }
    QLineEdit* findField() const { return m_findField; }
    QLineEdit* replaceField() const { return m_replaceField; }

private:
    static QCoro::Task<> runReplaceAll(QPointer<TranscriptDrawer> drawer, QString meetingId, QString find,
                                       QString replacement);
    static QCoro::Task<> runUndo(QPointer<TranscriptDrawer> drawer, QString meetingId);
    static QCoro::Task<> runAddHotword(QPointer<TranscriptDrawer> drawer, QString meetingId, QString word);
    static QCoro::Task<bool> runUpdateSegment(QPointer<TranscriptDrawer> drawer, QString meetingId,
                                              core::SegmentRecord segment);
    static QCoro::Task<> runSwitch(QPointer<TranscriptDrawer> drawer, core::SegmentRecord target);
    static QCoro::Task<> runToggleStar(QPointer<TranscriptDrawer> drawer, QString meetingId,
                                       QString segmentId);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void buildContent();
    // Sizes the page under the toolbar: the header at its own height, the rows under it.
    void fitPage();
    void showState(const PostMeetingTranscriptState& state);
    void refreshToolbar();
    void refreshMatchCount();
    void setFindBarOpen(bool open);
    void setReplacing(bool replacing);
    void setSwitching(bool switching);
    void openEditor(const core::SegmentRecord& segment, std::optional<QString> text = std::nullopt);
    void onHover(const std::optional<QString>& segmentId);
    std::optional<core::SegmentRecord> currentSegment(const QString& segmentId) const;

    QString m_meetingId;
    bool m_inline;

    bool m_findBarOpen = false;
    std::optional<QString> m_editingSegmentId;
    QPointer<TranscriptSegmentEditor> m_editor;
    std::optional<QString> m_hoveredSegmentId;
    bool m_replacing = false;
    bool m_switching = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_toggle = nullptr;
    QToolButton* m_undo = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findField = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QLabel* m_matchCount = nullptr;
    QPushButton* m_replaceAll = nullptr;
    QScrollArea* m_page = nullptr;
    QWidget* m_header = nullptr;
    SpeakersPanel* m_speakers = nullptr;
    KeySegmentsBar* m_keyBar = nullptr;
    QWidget* m_keyDivider = nullptr;
    TranscriptRowsModel* m_model = nullptr;
    TranscriptListView* m_list = nullptr;

    platform::Subscription m_speakersSub;
    platform::Subscription m_historySub;
    platform::Subscription m_transcriptSub;
};

} // namespace norvale::review

#pragma once

// The post-meeting page (`/postmeeting/:meetingId`): the header, the minutes pane (the editor, the
// transcript-ready card, or the generate button over the inline transcript of a meeting without
// minutes; the import progress, the loading ring or the load error before that) and the side drawer
// with the transcript and question answering on this meeting. The drawer stands beside the minutes
// on a wide page and over them on a narrow one. Moving the route to another meeting keeps the page
// and its state and loads the new meeting.

#include "platform/async/stream.h"
#include "platform/router/router.h"
#include "review/postmeeting/post_meeting_page_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QKeyEvent;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace norvale::review {

class GenerateMinutesButton;
class NoteEditor;
class RagQaPanel;
class TranscriptReadyCard;

// The state of the post-meeting page that holds `widget` (the header and the drawer's panels reach
// it this way); null outside one.
PostMeetingPageState* postMeetingPageStateOf(QWidget* widget);

class PostMeetingPage : public QWidget, public platform::RoutedPage {
    Q_OBJECT
public:
    static constexpr int kDrawerMinWidth = 360;
    static constexpr int kDrawerMaxWidth = 600;
    static constexpr int kNarrowDrawerBarHeight = 48;

    explicit PostMeetingPage(QString meetingId, QWidget* parent = nullptr);
    ~PostMeetingPage() override;

    PostMeetingPageState& state() { return *m_state; }
    const QString& meetingId() const { return m_state->meetingId(); }

    void routeUpdated(const platform::RouteMatch& match) override;

    // The page's shortcuts; true when the key was handled.
    bool onPostMeetingKey(QKeyEvent* event);
    // The inline transcript, while it is on screen.
    QWidget* inlineTranscript() const;
    // The drawer's width for a body `bodyWidth` wide, beside the minutes.
    static int drawerWidthFor(int bodyWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    QWidget* buildImportingView();
    QWidget* buildLoadErrorView();
    QWidget* buildMinutesPane();
    QWidget* buildDrawer();
    void ensureDrawerPanels();
    void dropMeetingWidgets();
    void refresh();
    // A leave guard while the minutes hold edits not saved, none otherwise.
    void guardUnsavedMinutes(bool dirty);
    void refreshCounts();
    // What the header's share and export buttons are built from.
    void refreshHeaderInputs();
    void relayout();

    std::unique_ptr<PostMeetingPageState> m_state;
    bool m_guarded = false;

    QWidget* m_scope = nullptr;
    QPointer<QWidget> m_header;
    QWidget* m_bodyArea = nullptr;
    QStackedWidget* m_pane = nullptr;
    QWidget* m_importingView = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_loadErrorView = nullptr;
    QLabel* m_loadErrorText = nullptr;
    QWidget* m_minutesPane = nullptr;
    QWidget* m_recordingGapBanner = nullptr;
    QLabel* m_recordingGapText = nullptr;
    QWidget* m_gapBanner = nullptr;
    QLabel* m_gapText = nullptr;
    GenerateMinutesButton* m_generate = nullptr;
    QStackedWidget* m_minutesContent = nullptr;
    QWidget* m_inlineHolder = nullptr;
    QPointer<QWidget> m_inlineTranscript;
    TranscriptReadyCard* m_readyCard = nullptr;
    NoteEditor* m_editor = nullptr;

    QWidget* m_divider = nullptr;
    QWidget* m_drawer = nullptr;
    QWidget* m_drawerBar = nullptr;
    QLabel* m_drawerTitle = nullptr;
    QWidget* m_drawerTabs = nullptr;
    QButtonGroup* m_drawerTabGroup = nullptr;
    QStackedWidget* m_drawerStack = nullptr;
    QPointer<QWidget> m_drawerTranscript;
    QPointer<RagQaPanel> m_qaPanel;
    QWidget* m_transcriptSlot = nullptr;
    QWidget* m_qaSlot = nullptr;

    // Declared last: they go first.
    platform::Subscription m_transcriptChanges;
    platform::Subscription m_speakerChanges;
    platform::Subscription m_settingsChanges;
};

} // namespace norvale::review

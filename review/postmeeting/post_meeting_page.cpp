/*
 * Builds the post-meeting page and keeps it in step with PostMeetingPageState. User actions call
 * the state, whose changed signal runs refresh(); that picks the body to show, pushes the values
 * into the widgets and ends with relayout(), which places the drawer beside or over the pane.
 * Transcript and speaker changes take the shorter path through refreshCounts(). Transcripts and
 * the question panel are created when first needed; a change of meeting deletes the transcripts
 * and the header but keeps the question panel. The fixed widgets must exist before the first
 * refresh(), which uses them unchecked.
 */
#include "review/postmeeting/post_meeting_page.h"

#include "core/config/settings_view_notifier.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/loading_view.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "review/gaps/network_gaps.h"
#include "review/postmeeting/generate_minutes_button.h"
#include "review/postmeeting/note_editor.h"
#include "review/postmeeting/post_meeting_header.h"
#include "review/postmeeting/post_meeting_hosted.h"
#include "review/postmeeting/post_meeting_view_state.h"
#include "review/postmeeting/segment_button.h"
#include "review/postmeeting/transcript_ready_card.h"
#include "review/qa/rag_qa_panel.h"
#include "shared/network/proxy_settings_entry.h"
#include "shared/speakers/speakers_controller.h"
#include "shell/navigation/app_locations.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::review {

namespace {

const QString kTag = QStringLiteral("postmeeting");

// A focused line, text or plain-text edit that can be typed into.
bool editableFieldHasFocus()
{
    // Null when no widget of the application has the focus; the casts below then fail and the
    // answer is false.
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        return !line->isReadOnly();
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        return !text->isReadOnly();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        return !plain->isReadOnly();
    }
    return false;
}

// Either modifier is enough, and further ones do not matter: Ctrl+Shift+Z counts as well as
// Ctrl+Z. On macOS Qt reports the Command key as ControlModifier and the Control key as
// MetaModifier.
bool withCommand(const QKeyEvent* event)
{
    return event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
}

// A line in the theme's border colour, read at each paint. It has no size of its own, so whoever
// places it must set its geometry or a fixed height.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::appColorsOf(this).border); }
};

// 0 closed, 1 transcript, 2 questions, as the header shows it.
// Without minutes the drawer holds only question answering while the transcript is already shown
// inline. With the transcript-ready card (no minutes text at all) it keeps its transcript tab too:
// else the card's "直接查看转写原文" would open question answering and the transcript could not be
// seen anywhere.
bool questionsOnlyDrawer(const PostMeetingPageState& state)
{
    return !state.hasNote() && state.body() == PostMeetingBody::inlineTranscript;
}

int headerDrawerState(const PostMeetingPageState& state)
{
    if (!state.drawerOpen()) {
        return 0;
    }
    // The question-only drawer counts as 2 whatever tab the state holds: open, with drawerTab()
    // false and the transcript inline, it gives 2, not 1.
    return state.drawerTab() || questionsOnlyDrawer(state) ? 2 : 1;
}

bool recordingEnabled()
{
    try {
        return platform::providers().read(core::settingsViewProvider).recordingEnabled;
    } catch (...) {
        // If the settings cannot be read, the gap notice is worded as if recording were on, and
        // the page still builds.
        return true;
    }
}

int speakerCount()
{
    try {
        return static_cast<int>(platform::providers().read(shared::speakersProvider).speakers.size());
    } catch (...) {
        // Shown as no speakers; a failed read must not stop refresh(), which comes through here
        // each time.
        return 0;
    }
}

// A notice over the minutes: an icon and a wrapped line of text, in the warning colours.
QFrame* noticeBanner(QWidget* parent, const QString& key, kit::AppIcon icon, QLabel** text)
{
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* banner = new QFrame(parent);
    banner->setObjectName(key);
    // The selector names the banner by its object name, so the border and background do not spread
    // to the icon and the label inside. The key therefore has to work as an id in a style sheet.
    banner->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
            .arg(key, kit::cssColor(colors.warningBackground), kit::cssColor(colors.warningBorder)));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(new kit::AppIconView(icon, 18, colors.warningText, banner), 0, Qt::AlignTop);
    *text = kit::createPlainLabel(QString(), kit::appThemeOf(parent).font(13), colors.warningText, banner);
    (*text)->setWordWrap(true);
    row->addWidget(*text, 1);
    return banner;
}

} // namespace

namespace {

// A free function and not a lambda coroutine: its parameters are copied into the coroutine frame,
// while a lambda's captures would go with the lambda. A state that is already gone answers false,
// so the caller does not go on.
QCoro::Task<bool> confirmThroughState(QPointer<PostMeetingPageState> state, QString actionWord)
{
    if (!state) {
        co_return false;
    }
    // The state is used only to start the question. It may be deleted while the user thinks, so
    // nothing here touches it after the await.
    QCoro::Task<bool> confirm = state->confirmUnsavedEdits(std::move(actionWord));
    co_return co_await std::move(confirm);
}

// The page's side of the header's share and export flows.
PostMeetingHeaderHooks headerHooksFor(PostMeetingPageState* pageState)
{
    // The hooks are copied into the header and its flows. With a QPointer, a call that comes after
    // the state was deleted does nothing instead of reaching a dead object.
    QPointer<PostMeetingPageState> state(pageState);
    return PostMeetingHeaderHooks{
        .confirmUnsavedEdits = [state](QString actionWord) { return confirmThroughState(state, actionWord); },
        .setLoading =
            [state](bool loading) {
                if (state) {
                    if (loading) {
                        state->setErrorText(std::nullopt); // a new share or export clears the old error
                    }
                    // Ending the loading leaves the error text alone, so an error that a flow
                    // reports before it calls setLoading(false) stays visible.
                    state->setLoading(loading);
                }
            },
        .setErrorText =
            [state](QString errorText) {
                if (state) {
                    state->setErrorText(std::move(errorText));
                }
            },
    };
}

} // namespace

PostMeetingPageState* postMeetingPageStateOf(QWidget* widget)
{
    // Starts at the widget itself and follows the parents across window borders too, so a dialog
    // whose parent is inside the page finds the state. Null when there is no page above.
    for (QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (auto* page = qobject_cast<PostMeetingPage*>(at)) {
            return &page->state();
        }
    }
    return nullptr;
}

PostMeetingPage::PostMeetingPage(QString meetingId, QWidget* parent)
    : QWidget(parent), m_state(std::make_unique<PostMeetingPageState>(this, std::move(meetingId)))
{
    setObjectName(QStringLiteral("page-postmeeting"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scope = new QWidget(this);
    m_scope->setObjectName(QStringLiteral("postmeeting-page-scope"));
    // Holds the focus for the page's keys when nothing inside has it; not a Tab stop of its own.
    m_scope->setFocusPolicy(Qt::ClickFocus);
    // Key presses that no child accepts travel up the parents to this widget, where eventFilter()
    // turns them into the page's shortcuts.
    m_scope->installEventFilter(this);
    outer->addWidget(m_scope);
    auto* column = new QVBoxLayout(m_scope);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildHeader();

    // Has no layout on purpose: relayout() sets the geometry of the pane, the divider and the
    // drawer by hand, because the drawer may lie over the pane. The event filter calls it on each
    // resize.
    m_bodyArea = new QWidget(m_scope);
    m_bodyArea->setObjectName(QStringLiteral("postmeeting-body"));
    m_bodyArea->installEventFilter(this);
    column->addWidget(m_bodyArea, 1);

    m_pane = new QStackedWidget(m_bodyArea);
    m_importingView = buildImportingView();
    m_loadingView = kit::buildLoadingView(m_pane);
    m_loadingView->setObjectName(QStringLiteral("postmeeting-loading"));
    m_loadErrorView = buildLoadErrorView();
    m_minutesPane = buildMinutesPane();
    for (QWidget* view : {m_importingView, m_loadingView, m_loadErrorView, m_minutesPane}) {
        m_pane->addWidget(view);
    }
    m_divider = new Hairline(m_bodyArea);
    m_divider->setObjectName(QStringLiteral("postmeeting-drawer-divider"));
    m_drawer = buildDrawer();

    // Connected only now, since refresh() uses the stacks, the editor and the drawer without
    // testing them.
    connect(m_state.get(), &PostMeetingPageState::changed, this, &PostMeetingPage::refresh);
    // The order matters. The old transcripts go first, so that refresh() creates new ones for the
    // new meeting, and the header is rebuilt because it takes the meeting's id in its constructor.
    connect(m_state.get(), &PostMeetingPageState::meetingChanged, this, [this] {
        dropMeetingWidgets();
        buildHeader();
        refresh();
    });
    // Counts need no full refresh: these two watches update the header's inputs and the ready card
    // only. The settings watch below does a full one, as the gap notice depends on whether
    // recording is enabled.
    m_transcriptChanges = postMeetingHosted().watchTranscript([this] { refreshCounts(); });
    m_speakerChanges = platform::providers().watch(
        shared::speakersProvider, [this](const shared::SpeakersViewState&) { refreshCounts(); });
    m_settingsChanges = platform::providers().watch(core::settingsViewProvider,
                                                    [this](const core::SettingsViewState&) { refresh(); });

    // Shows the initial state before enter() sets the state to work; later changes arrive through
    // the signals connected above.
    refresh();
    m_state->enter();
    // Put off until the event loop runs, because the page is not yet in its place while it is
    // being constructed. With m_scope as the context object, the call is dropped if the page is
    // gone by then.
    QTimer::singleShot(0, m_scope, [this] { m_scope->setFocus(Qt::OtherFocusReason); });
}

PostMeetingPage::~PostMeetingPage()
{
    // The state is a member and is destroyed along with the others. Cutting its signals first
    // keeps one emitted during the teardown from running refresh() on a page that is partly gone.
    m_state->disconnect(this);
}

void PostMeetingPage::routeUpdated(const platform::RouteMatch& match)
{
    // A route without the parameter gives an empty id. The rest of the change, new header and new
    // transcripts, follows from the state's meetingChanged signal.
    m_state->changeMeeting(match.pathParameter(QStringLiteral("meetingId")).value_or(QString()));
}

// Runs at construction and again for each new meeting. It needs m_scope with its column layout and
// m_state, but not the body.
void PostMeetingPage::buildHeader()
{
    auto* column = static_cast<QVBoxLayout*>(m_scope->layout());
    if (m_header) {
        delete m_header.data();
    }
    QWidget* header = postMeetingHosted().createHeader(m_state->meetingId(), m_scope);
    m_header = header;
    // Index 0 keeps the header on top: on later calls the body area is already in the column.
    column->insertWidget(0, header);
    // Only the real header has share and export flows to serve; a replaced one works through its
    // signals and slots alone.
    if (auto* full = qobject_cast<PostMeetingHeader*>(header)) {
        full->setHooks(headerHooksFor(m_state.get()));
    }
    // By name: any header with these signals will do.
    if (header->metaObject()->indexOfSignal("transcriptToggled()") >= 0) {
        // Connected straight to the state, which answers with changed; the page itself does
        // nothing on a toggle. Looking the signal up first avoids Qt's runtime warning for a
        // header that lacks it.
        connect(header, SIGNAL(transcriptToggled()), m_state.get(), SLOT(toggleTranscriptDrawer()));
    }
    if (header->metaObject()->indexOfSignal("questionsToggled()") >= 0) {
        connect(header, SIGNAL(questionsToggled()), m_state.get(), SLOT(toggleQaDrawer()));
    }
}

QWidget* PostMeetingPage::buildImportingView()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* view = new QWidget(m_pane);
    view->setObjectName(QStringLiteral("postmeeting-importing"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new kit::LoadingRing(view, 32, 3, 2), 0, Qt::AlignHCenter);
    column->addWidget(kit::createPlainLabel(QStringLiteral("音视频转写处理中..."), theme.font(15),
                                            kit::appColorsOf(this).text, view),
                      0, Qt::AlignHCenter);
    column->addWidget(kit::createPlainLabel(QStringLiteral("转写完成后自动显示纪要"), theme.font(13),
                                            kit::appColorsOf(this).secondaryText, view),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* PostMeetingPage::buildLoadErrorView()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    auto* view = new QWidget(m_pane);
    view->setObjectName(QStringLiteral("postmeeting-load-error"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->addStretch(1);
    // Left empty here; refresh() fills it whenever the load error is the body.
    m_loadErrorText = kit::createPlainLabel(QString(), theme.font(15), kit::appColorsOf(this).text, view);
    m_loadErrorText->setObjectName(QStringLiteral("postmeeting-load-error-text"));
    m_loadErrorText->setAlignment(Qt::AlignCenter);
    m_loadErrorText->setWordWrap(true);
    column->addWidget(m_loadErrorText);
    QPushButton* retry = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("重试"), view);
    retry->setObjectName(QStringLiteral("postmeeting-retry"));
    // A slot cannot await, so the load runs detached; its outcome shows through the state's
    // changes.
    connect(retry, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, m_state->loadPostMeeting()); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QWidget* PostMeetingPage::buildMinutesPane()
{
    auto* pane = new QWidget(m_pane);
    pane->setObjectName(QStringLiteral("postmeeting-minutes-pane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // noticeBanner() also hands back the label. This text is fixed, while the network notice below
    // depends on the length of the gap and is set in refresh().
    m_recordingGapBanner = noticeBanner(pane, QStringLiteral("postmeeting-recording-gap-hint"),
                                        kit::AppIcon::warning, &m_recordingGapText);
    m_recordingGapText->setText(QStringLiteral("本次会议的录音有缺口：录制期间有一段音频未能写入磁盘"));
    m_gapBanner = noticeBanner(pane, QStringLiteral("postmeeting-network-gap-hint"), kit::AppIcon::cloudOff,
                               &m_gapText);
    // A nested layout whose widgets are all hidden counts as empty in Qt, so these margins take no
    // room while neither banner is shown. The generate button's margins work the same way.
    auto* bannerMargin = new QVBoxLayout();
    bannerMargin->setContentsMargins(24, 12, 24, 0);
    bannerMargin->setSpacing(8);
    bannerMargin->addWidget(m_recordingGapBanner);
    bannerMargin->addWidget(m_gapBanner);
    column->addLayout(bannerMargin);

    m_generate = new GenerateMinutesButton(QStringLiteral("postmeeting-generate"), pane);
    connect(m_generate, &QPushButton::clicked, this,
            [this] { platform::detach(kTag, m_state->onRegenerate()); });
    auto* generateMargin = new QVBoxLayout();
    generateMargin->setContentsMargins(24, 12, 24, 4);
    generateMargin->addWidget(m_generate);
    column->addLayout(generateMargin);

    m_minutesContent = new QStackedWidget(pane);
    // Stays empty until refresh() first shows the inline transcript, and is emptied again when the
    // meeting changes.
    m_inlineHolder = new QWidget(m_minutesContent);
    m_inlineHolder->setObjectName(QStringLiteral("postmeeting-inline-holder"));
    auto* holderColumn = new QVBoxLayout(m_inlineHolder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    m_readyCard = new TranscriptReadyCard([this] { platform::detach(kTag, m_state->onRegenerate()); },
                                          [this] {
                                              // Opens on the transcript, whichever tab was last chosen.
                                              m_state->openDrawer();
                                              // drawerTab() is true for questions. On the
                                              // transcript tab the toggle is skipped, as the
                                              // drawer already shows what the card promises.
                                              if (m_state->drawerTab()) {
                                                  m_state->toggleTranscriptDrawer();
                                              }
                                          },
                                          m_minutesContent);
    // The editor's callbacks hold this plain pointer. The state, a member, is destroyed before the
    // child widgets are, so the editor must not use the callbacks while it is being destroyed.
    PostMeetingPageState* state = m_state.get();
    m_editor = new NoteEditor(QString(),
                              NoteEditorCallbacks{
                                  .onChanged = [state](const QString& text) { state->edit(text); },
                                  .onSave = [state] { return state->saveAndFinish(); },
                                  .onStartEdit = [state] { state->startEditing(); },
                                  .onCancel = [state] { return state->cancelEditing(); },
                              },
                              m_minutesContent);
    m_minutesContent->addWidget(m_inlineHolder);
    m_minutesContent->addWidget(m_readyCard);
    m_minutesContent->addWidget(m_editor);
    column->addWidget(m_minutesContent, 1);
    return pane;
}

QWidget* PostMeetingPage::buildDrawer()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    auto* drawer = new QWidget(m_bodyArea);
    drawer->setObjectName(QStringLiteral("postmeeting-drawer"));
    // In a narrow window the drawer lies over the minutes, and a plain QWidget paints no
    // background by itself, so the text beneath would show through.
    drawer->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(drawer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Seen only in the narrow layout, where the drawer covers the whole body; relayout() shows and
    // hides it.
    m_drawerBar = new QWidget(drawer);
    m_drawerBar->setObjectName(QStringLiteral("postmeeting-drawer-bar"));
    m_drawerBar->setFixedHeight(kNarrowDrawerBarHeight);
    auto* barColumn = new QVBoxLayout(m_drawerBar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    auto* barRow = new QHBoxLayout();
    barRow->setContentsMargins(8, 0, 16, 0);
    QPushButton* close = kit::createAppButton(kit::AppButtonStyle::text, QString(), m_drawerBar,
                                              {.minHeight = 36, .horizontalPadding = 8});
    close->setObjectName(QStringLiteral("postmeeting-transcript-close"));
    close->setIcon(kit::appIcon(kit::AppIcon::close, colors.primaryText, 18));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, m_state.get(), &PostMeetingPageState::closeDrawer);
    barRow->addWidget(close);
    m_drawerTitle =
        kit::createPlainLabel(QString(), theme.font(15, QFont::DemiBold), colors.text, m_drawerBar);
    m_drawerTitle->setObjectName(QStringLiteral("postmeeting-drawer-title"));
    barRow->addWidget(m_drawerTitle, 1);
    barColumn->addLayout(barRow, 1);
    auto* hairline = new Hairline(m_drawerBar);
    // Needed because the hairline has no size hint, so the layout could not know how thick it
    // should be.
    hairline->setFixedHeight(1);
    barColumn->addWidget(hairline);
    column->addWidget(m_drawerBar);

    m_drawerTabs = new QWidget(drawer);
    m_drawerTabs->setObjectName(QStringLiteral("postmeeting-drawer-tab"));
    auto* tabRow = new QHBoxLayout(m_drawerTabs);
    tabRow->setContentsMargins(12, 8, 12, 8);
    tabRow->setSpacing(0);
    m_drawerTabGroup = new QButtonGroup(m_drawerTabs);
    m_drawerTabGroup->setExclusive(true);
    // The position is the button's id and matches the state: 0 is the transcript, drawerTab()
    // false, and 1 the questions, drawerTab() true. The labels are decoded as UTF-8 because they
    // are not ASCII.
    const struct {
        const char* label;
        const char* key;
    } segments[] = {{"转写", "postmeeting-drawer-tab-transcript"}, {"问答", "postmeeting-drawer-tab-qa"}};
    for (int i = 0; i < 2; ++i) {
        QPushButton* segment =
            createSegmentButton(QString::fromUtf8(segments[i].label), QString::fromLatin1(segments[i].key),
                                i == 0 ? SegmentEdge::first : SegmentEdge::last, m_drawerTabs);
        m_drawerTabGroup->addButton(segment, i);
        tabRow->addWidget(segment);
    }
    tabRow->addStretch(1);
    // idClicked comes from the user's clicks but not from setChecked(), so the check mark that
    // refresh() sets does not call back into the state.
    connect(m_drawerTabGroup, &QButtonGroup::idClicked, this,
            [this](int id) { m_state->selectDrawerTab(id == 1); });
    column->addWidget(m_drawerTabs);

    m_drawerStack = new QStackedWidget(drawer);
    m_drawerStack->setObjectName(QStringLiteral("postmeeting-drawer-stack"));
    // Both slots start empty; ensureDrawerPanels() fills them when the drawer is first opened.
    m_transcriptSlot = new QWidget(m_drawerStack);
    m_transcriptSlot->setLayout(new QVBoxLayout());
    m_transcriptSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_qaSlot = new QWidget(m_drawerStack);
    m_qaSlot->setLayout(new QVBoxLayout());
    m_qaSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_drawerStack->addWidget(m_transcriptSlot);
    m_drawerStack->addWidget(m_qaSlot);
    column->addWidget(m_drawerStack, 1);
    // A child is otherwise shown along with its parent; relayout() shows the drawer once the state
    // wants it.
    drawer->hide();
    return drawer;
}

// Called by refresh() while the drawer is open, so it must be cheap to repeat: a panel that exists
// and belongs to the meeting is left as it is.
void PostMeetingPage::ensureDrawerPanels()
{
    // Null before the first opening and again after dropMeetingWidgets(). A question-only drawer
    // needs no transcript here, since the pane already shows it.
    if (!questionsOnlyDrawer(*m_state) && !m_drawerTranscript) {
        m_drawerTranscript =
            postMeetingHosted().createTranscript(m_state->meetingId(), false, m_transcriptSlot);
        m_transcriptSlot->layout()->addWidget(m_drawerTranscript);
    }
    if (!m_qaPanel) {
        RagQaPanelHooks hooks{
            .openMeeting =
                [](const QString& meetingId) {
                    platform::providers()
                        .read(platform::routerProvider)
                        ->go(shell::postMeetingLocation(meetingId));
                },
            .openProxySettings =
                [this] { platform::detach(kTag, shared::showProxyDialog(QPointer<QWidget>(this))); },
        };
        m_qaPanel =
            new RagQaPanel(m_state->meetingId(), QStringLiteral("current"), std::move(hooks), m_qaSlot);
        m_qaSlot->layout()->addWidget(m_qaPanel);
    } else if (m_qaPanel->sessionId() != m_state->meetingId()) {
        // The question panel outlives a change of meeting. Its session id is the meeting's id, so
        // a difference means that it still belongs to the previous one.
        m_qaPanel->setSession(m_state->meetingId(), QStringLiteral("current"));
    }
}

// Both members become null when their widgets are deleted, and refresh() and ensureDrawerPanels()
// take null as the sign to create new ones. Deleting a null pointer is allowed, so it does not
// matter which of them had been built.
void PostMeetingPage::dropMeetingWidgets()
{
    // The transcripts were made for the meeting shown before.
    delete m_inlineTranscript.data();
    delete m_drawerTranscript.data();
}

QWidget* PostMeetingPage::inlineTranscript() const
{
    // The widget stays in its holder after the body has changed, for instance to the editor.
    // Testing the body as well keeps the shortcuts from acting on a transcript that is out of
    // sight.
    if (m_state->body() != PostMeetingBody::inlineTranscript || !m_inlineTranscript) {
        return nullptr;
    }
    return m_inlineTranscript.data();
}

int PostMeetingPage::drawerWidthFor(int bodyWidth)
{
    // A third of the body, rounded down, within the two limits: a width of 1200 asks for 400
    // before the limits apply.
    return std::clamp(bodyWidth / 3, kDrawerMinWidth, kDrawerMaxWidth);
}

void PostMeetingPage::guardUnsavedMinutes(bool dirty)
{
    // refresh() comes here on every change, so the guard is set or removed only when the dirty
    // flag flips.
    if (dirty == m_guarded) {
        return;
    }
    m_guarded = dirty;
    if (!dirty) {
        // An empty guard lets the user leave without a question.
        platform::setLeaveGuard(this, {});
        return;
    }
    // Leaving the page (the sidebar, back, another meeting) or exiting the program with minutes
    // typed and not saved asks first, as sharing and exporting do.
    platform::setLeaveGuard(
        this, [state = QPointer<PostMeetingPageState>(m_state.get())](platform::LeaveReason reason) {
            return confirmThroughState(state, reason == platform::LeaveReason::exit ? QStringLiteral("退出")
                                                                                    : QStringLiteral("离开"));
        });
}

// Pushes the whole state into the widgets and may be called at any time after construction. It
// compares nothing with the values shown before, so a new piece of state only needs its line here.
void PostMeetingPage::refresh()
{
    const PostMeetingPageState& s = *m_state;
    const PostMeetingViewState& view = s.view();
    guardUnsavedMinutes(view.dirty);
    const PostMeetingBody body = s.body();
    switch (body) {
    case PostMeetingBody::importing:
        m_pane->setCurrentWidget(m_importingView);
        break;
    case PostMeetingBody::loading:
        m_pane->setCurrentWidget(m_loadingView);
        break;
    case PostMeetingBody::loadError:
        m_pane->setCurrentWidget(m_loadErrorView);
        // The fallback covers a load error for which the state holds no text.
        m_loadErrorText->setText(s.errorText().value_or(QStringLiteral("纪要加载失败")));
        break;
    case PostMeetingBody::inlineTranscript:
        // Created once for each meeting and kept while other bodies are shown, so coming back to
        // it does not build it again.
        if (!m_inlineTranscript) {
            m_inlineTranscript = postMeetingHosted().createTranscript(s.meetingId(), true, m_inlineHolder);
            m_inlineHolder->layout()->addWidget(m_inlineTranscript);
        }
        // The inner stack changes before the outer one, so the minutes pane does not come up with
        // the content it showed last.
        m_minutesContent->setCurrentWidget(m_inlineHolder);
        m_pane->setCurrentWidget(m_minutesPane);
        break;
    case PostMeetingBody::readyCard:
        m_minutesContent->setCurrentWidget(m_readyCard);
        m_pane->setCurrentWidget(m_minutesPane);
        break;
    case PostMeetingBody::editor:
        m_minutesContent->setCurrentWidget(m_editor);
        m_pane->setCurrentWidget(m_minutesPane);
        break;
    }

    m_recordingGapBanner->setVisible(s.recordingHadGap());
    // A gap below one second brings no notice, and its old text is then left as it is, hidden.
    m_gapBanner->setVisible(s.gapSeconds() >= 1);
    if (s.gapSeconds() >= 1) {
        m_gapText->setText(networkGapHintText(formatGapDuration(s.gapSeconds()), recordingEnabled()));
    }
    m_generate->setVisible(showsGenerateButton(body));
    m_generate->setGenerating(s.generating());
    m_generate->setEnabled(s.generateEnabled());
    m_readyCard->setGenerating(s.generating(), s.generateEnabled());

    // The other half of the onChanged callback: what is typed goes to the state through edit(),
    // and the state's text is handed back here.
    m_editor->setContent(view.content);
    m_editor->setErrorText(s.errorText());
    m_editor->setBusy(s.loading());
    // Only leaving is pushed from here. Editing starts in the editor, which tells the state
    // through onStartEdit.
    if (!s.editing()) {
        m_editor->leaveEditMode();
    }

    const bool questionsOnly = questionsOnlyDrawer(s);
    m_drawerTabs->setVisible(!questionsOnly);
    // The group is exclusive, so checking one button unchecks the other.
    m_drawerTabGroup->button(s.drawerTab() ? 1 : 0)->setChecked(true);
    // The title and the stack below must use the same condition, or the bar would name a panel
    // that is not on show.
    m_drawerTitle->setText(questionsOnly || s.drawerTab() ? QStringLiteral("智能问答")
                                                          : QStringLiteral("转写原文"));
    // The panels are built only once the drawer is really shown; a page whose drawer stays closed
    // does not pay for them.
    if (s.drawerOpen() && bodyHasDrawer(body)) {
        ensureDrawerPanels();
    }
    m_drawerStack->setCurrentWidget(questionsOnly || s.drawerTab() ? m_qaSlot : m_transcriptSlot);

    if (m_header) {
        const int drawerState = headerDrawerState(s);
        // Called by name, as the header may be a widget of any class. This slot is required of it,
        // while setHasNote is optional and therefore looked up first.
        QMetaObject::invokeMethod(m_header, "setDrawerState", Q_ARG(int, drawerState));
        if (m_header->metaObject()->indexOfSlot("setHasNote(bool)") >= 0) {
            QMetaObject::invokeMethod(m_header, "setHasNote", Q_ARG(bool, s.hasNote()));
        }
    }
    refreshCounts();
    // Comes last because it reads the same body and drawer state, and should show a drawer whose
    // panels are ready.
    relayout();
}

void PostMeetingPage::refreshHeaderInputs()
{
    auto* full = qobject_cast<PostMeetingHeader*>(m_header.data());
    // A header of another class has no such inputs and gets its news through its slots alone.
    if (!full) {
        return;
    }
    const PostMeetingPageState& s = *m_state;
    const PostMeetingViewState& view = platform::providers().read(postMeetingViewProvider);
    // The flags are worked out afresh each time. A note of nothing but blanks and line breaks has
    // hasNote true and minutesPresent false, because the trimmed text is empty. Until the view is
    // loaded the header counts as busy.
    full->setInputs({
        .busy = s.loading() || s.generating() || !view.loaded || s.importing(),
        .hasNote = s.hasNote(),
        .minutesPresent = s.hasNoteChecked() && s.hasNote() && !view.content.trimmed().isEmpty(),
        .hasTranscriptSegments = postMeetingHosted().transcriptSegmentCount() > 0,
    });
}

// Runs at the end of refresh() and by itself when the transcript or the speakers change, without
// touching the editor or the layout.
void PostMeetingPage::refreshCounts()
{
    refreshHeaderInputs();
    m_readyCard->setCounts(postMeetingHosted().transcriptSegmentCount(), speakerCount());
}

void PostMeetingPage::relayout()
{
    const QRect area = m_bodyArea->rect();
    // The state may keep the drawer open while the body, as when importing, allows none; both must
    // agree before it is shown.
    const bool drawerShown = m_state->drawerOpen() && bodyHasDrawer(m_state->body());
    if (!drawerShown) {
        m_pane->setGeometry(area);
        // Hidden with the focus in it, the drawer would pass the focus on to the next widget of the
        // window, the title bar's first button, out of reach of the page's keys: it goes back to
        // the page, as the page opened.
        if (m_drawer->isVisible() && m_drawer->isAncestorOf(QApplication::focusWidget())) {
            m_scope->setFocus(Qt::OtherFocusReason);
        }
        m_drawer->hide();
        m_divider->hide();
        return;
    }
    // The window's width decides between beside and over, but the shares below are taken from the
    // body area.
    if (isWidePage(window()->width())) {
        const int drawerWidth = drawerWidthFor(area.width());
        // One pixel goes to the divider. With an area of 1000 and a drawer of 333 the pane gets
        // 666, the divider sits at x = 666 and the drawer starts at 667. The lower bound of 0
        // matters when the drawer's minimum width is more than the area has.
        const int paneWidth = std::max(0, area.width() - drawerWidth - 1);
        m_pane->setGeometry(0, 0, paneWidth, area.height());
        m_divider->setGeometry(paneWidth, 0, 1, area.height());
        m_divider->show();
        m_drawer->setGeometry(paneWidth + 1, 0, drawerWidth, area.height());
        m_drawerBar->hide();
    } else {
        // The pane keeps the full area beneath the drawer, so closing the drawer does not change
        // its width.
        m_pane->setGeometry(area);
        m_divider->hide();
        m_drawer->setGeometry(area);
        m_drawerBar->show();
    }
    m_drawer->show();
    // The drawer and the pane are siblings that may overlap, so the drawer has to be on top.
    m_drawer->raise();
}

// Returns true when the key is used up; false lets it travel on. The transcript is null unless it
// is the body now shown.
bool PostMeetingPage::onPostMeetingKey(QKeyEvent* event)
{
    QWidget* transcript = inlineTranscript();
    const int key = event->key();
    if (key == Qt::Key_Z && withCommand(event)) {
        // Undo inside a field that can be typed into belongs to that field, not to the
        // transcript's edits.
        if (editableFieldHasFocus()) {
            return false;
        }
        if (transcript != nullptr) {
            postMeetingHosted().undoFromShortcut(transcript);
        }
        // Used up even without a transcript, so the key does not reach the widgets above the page.
        return true;
    }
    if (key == Qt::Key_F && withCommand(event)) {
        // Without an inline transcript there is nothing for the page to search, so the key is
        // passed on.
        if (transcript == nullptr) {
            return false;
        }
        postMeetingHosted().openFindBar(transcript);
        return true;
    }
    if (key == Qt::Key_Escape) {
        // One press closes one thing: the find bar goes first, and the drawer stays open until the
        // next Escape.
        if (transcript != nullptr && postMeetingHosted().closeFindBar(transcript)) {
            return true;
        }
        // While the user is in an editable field, Escape does not take the drawer away.
        if (!editableFieldHasFocus() && m_state->drawerOpen()) {
            m_state->closeDrawer();
            return true;
        }
    }
    return false;
}

bool PostMeetingPage::eventFilter(QObject* watched, QEvent* event)
{
    // The new size is already in force when this event arrives, so relayout() can read it from
    // rect(). The event is not held back.
    if (watched == m_bodyArea && event->type() == QEvent::Resize) {
        relayout();
    } else if (watched == m_scope && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true ends the handling here; keys that are not used go on to the scope widget
        // and from there to its parents.
        if (onPostMeetingKey(key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace norvale::review

/*
 * Shows the transcript of one meeting by following the shared transcript state: each published
 * state selects the loading, error, empty or content page of a stack. The content page is built on
 * the first state that has segments, so its widgets are null until then, and the find and undo
 * controls stay null in a drawer that is not inline. Speaker names and the edit history arrive
 * through watches of their own. Speakers and key segments share one scrolling page with the rows;
 * fitPage divides its height and eventFilter its wheel turns. The replacing and switching flags
 * disable replace and undo while such work runs.
 */
#include "review/transcript/transcript_drawer.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_snack_bar.h"
#include "kit/app_theme.h"
#include "kit/keyboard_focus.h"
#include "kit/widgets/form_field_decoration.h"
#include "kit/widgets/loading_view.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "platform/router/start_focus.h"
#include "review/transcript/key_segments_bar.h"
#include "review/transcript/post_meeting_transcript_state.h"
#include "review/transcript/speakers_panel.h"
#include "review/transcript/transcript_drawer_support.h"
#include "review/transcript/transcript_edit_history.h"
#include "review/transcript/transcript_list_view.h"
#include "review/transcript/transcript_rows_model.h"
#include "review/transcript/transcript_segment_editor.h"
#include "review/transcript/transcript_text.h"
#include "shared/speakers/speakers_controller.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace norvale::review {

namespace {

using drawer::history;
using drawer::kTag;
using drawer::transcript;

kit::AppButtonLook compactLook()
{
    kit::AppButtonLook look;
    look.minHeight = 32;
    return look;
}

// Built on compactLook, so a change of the minimum height there reaches the toolbar buttons too.
kit::AppButtonLook toolbarLook()
{
    kit::AppButtonLook look = compactLook();
    look.horizontalPadding = 10;
    return look;
}

// Below the speakers and key segments, the rows keep room for this many rows of one line each, or
// take the page's whole height with the header scrolled away.
constexpr int kListMinRows = 5;
constexpr int kListMinRowHeight = 38;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(kit::cssColor(kit::appColorsOf(parent).border)));
    return line;
}

// Adds the stretch above the text but none below. The caller closes the column with a second
// stretch after anything it puts under the text, so that text and button are centred together.
// `label` hands out the text widget when its words are to change later.
QWidget* centredText(const QString& text, const QString& key, QWidget* parent, QLabel** label = nullptr)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* shown = kit::createPlainLabel(text, kit::appThemeOf(parent).font(14),
                                        kit::appColorsOf(parent).secondaryText, box);
    shown->setObjectName(key);
    shown->setAlignment(Qt::AlignCenter);
    shown->setWordWrap(true);
    column->addWidget(shown);
    if (label != nullptr) {
        *label = shown;
    }
    return box;
}

} // namespace

TranscriptDrawer::TranscriptDrawer(const QString& meetingId, bool inlineMode, QWidget* parent)
    : QWidget(parent), m_meetingId(meetingId), m_inline(inlineMode)
{
    setObjectName(inlineMode ? QStringLiteral("transcript-drawer")
                             : QStringLiteral("transcript-drawer-side"));
    // A click on the drawer gives it the focus without making it a Tab stop; closeFindBar parks
    // the focus here as well.
    setFocusPolicy(Qt::ClickFocus);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    QWidget* ring = kit::buildLoadingView(m_loading);
    ring->setObjectName(QStringLiteral("transcript-loading"));
    loadingColumn->addWidget(ring);
    m_stack->addWidget(m_loading);

    m_error = centredText(QString(), QStringLiteral("transcript-error"), this, &m_errorText);
    auto* retry = kit::createAppButton(kit::AppButtonStyle::outlined, QStringLiteral("重试"), m_error);
    retry->setObjectName(QStringLiteral("transcript-retry"));
    auto* retryRow = new QHBoxLayout();
    retryRow->addStretch(1);
    retryRow->addWidget(retry);
    retryRow->addStretch(1);
    // The cast holds because centredText gives its box a vertical layout. The button row goes in
    // first and the closing stretch after it.
    static_cast<QVBoxLayout*>(m_error->layout())->addLayout(retryRow);
    static_cast<QVBoxLayout*>(m_error->layout())->addStretch(1);
    // A full load and not a silent refresh: there is no transcript on screen to keep, and the
    // loading state it publishes replaces the error page.
    connect(retry, &QPushButton::clicked, this, [this] {
        platform::detach(QStringLiteral("postmeeting_transcript"), transcript().load(m_meetingId));
    });
    m_stack->addWidget(m_error);

    m_empty = centredText(QStringLiteral("本场会议无转写记录"), QStringLiteral("transcript-empty"), this);
    static_cast<QVBoxLayout*>(m_empty->layout())->addStretch(1);
    m_stack->addWidget(m_empty);

    platform::ProviderContainer& container = platform::providers();
    m_transcriptSub = container.watch(postMeetingTranscriptProvider,
                                      [this](const PostMeetingTranscriptState& state) { showState(state); });
    m_historySub =
        container.watch(transcriptEditProvider, [this](const TranscriptEditHistory&) { refreshToolbar(); });
    m_speakersSub = container.watch(shared::speakersProvider, [this](const shared::SpeakersViewState& state) {
        // Speakers can change before the content page exists. Such a change is skipped here, and
        // buildContent reads the labels of that moment itself.
        if (m_model != nullptr) {
            m_model->setSpeakerLabels(shared::speakerLabelMap(shared::selectSpeakers(state)));
        }
    });
    // The watch handles later changes; this shows a transcript that was loaded before the drawer
    // was made.
    showState(container.read(postMeetingTranscriptProvider));
}

TranscriptDrawer::~TranscriptDrawer() = default;

// Called once, by showState, when the first state with segments arrives. Without inline mode the
// toolbar and find bar are left out and their pointers stay null, which the methods using them
// test for.
void TranscriptDrawer::buildContent()
{
    const kit::AppTheme& theme = kit::appThemeOf(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("transcript-content"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (m_inline) {
        auto* toolbar = new QWidget(m_content);
        auto* bar = new QHBoxLayout(toolbar);
        bar->setContentsMargins(8, 6, 8, 6);
        m_toggle = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("查找替换"), toolbar,
                                        toolbarLook());
        m_toggle->setObjectName(QStringLiteral("transcript-replace-toggle"));
        m_toggle->setIcon(kit::appIcon(kit::AppIcon::findReplace, theme.scheme.primary, 18));
        connect(m_toggle, &QPushButton::clicked, this, [this] {
            setFindBarOpen(!m_findBarOpen);
            // Read after the flip above, so the find field takes the focus on opening and not on
            // closing.
            if (m_findBarOpen) {
                m_findField->setFocus();
            }
        });
        bar->addWidget(m_toggle);
        bar->addStretch(1);
        m_undo = new QToolButton(toolbar);
        m_undo->setObjectName(QStringLiteral("transcript-undo"));
        m_undo->setIcon(kit::appIcon(kit::AppIcon::undo, colors.primaryText, 18));
        m_undo->setAutoRaise(true);
        m_undo->setAccessibleName(QStringLiteral("撤销"));
        m_undo->setFixedSize(32, 32);
        connect(m_undo, &QToolButton::clicked, this, [this] { undo(); });
        bar->addWidget(m_undo);
        column->addWidget(toolbar);

        m_findBar = new QWidget(m_content);
        m_findBar->setObjectName(QStringLiteral("transcript-find-bar"));
        auto* find = new QHBoxLayout(m_findBar);
        find->setContentsMargins(12, 0, 12, 8);
        find->setSpacing(8);
        m_findField = new QLineEdit(m_findBar);
        m_findField->setObjectName(QStringLiteral("transcript-find-field"));
        m_replaceField = new QLineEdit(m_findBar);
        m_replaceField->setObjectName(QStringLiteral("transcript-replace-field"));
        m_matchCount = kit::createPlainLabel(QString(), theme.font(12), colors.secondaryText, m_findBar);
        m_matchCount->setObjectName(QStringLiteral("transcript-match-count"));
        m_replaceAll = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("全部替换"),
                                            m_findBar, compactLook());
        m_replaceAll->setObjectName(QStringLiteral("transcript-replace-all"));
        connect(m_replaceAll, &QPushButton::clicked, this, [this] { replaceAll(); });
        // The count depends on the search text alone, so the replacement field needs no such
        // connection.
        connect(m_findField, &QLineEdit::textChanged, this, [this] { refreshMatchCount(); });
        find->addWidget(
            new kit::DecoratedField(
                m_findField, kit::compactFieldDecoration(m_findBar, QStringLiteral("查找")), m_findBar),
            3);
        find->addWidget(new kit::DecoratedField(
                            m_replaceField,
                            kit::compactFieldDecoration(m_findBar, QStringLiteral("替换为（可留空）")),
                            m_findBar),
                        3);
        find->addWidget(m_matchCount);
        find->addWidget(m_replaceAll);
        m_findBar->hide();
        column->addWidget(m_findBar);
        column->addWidget(divider(m_content));
    }

    // The speakers and the key segments stand above the rows on one page that scrolls as a whole:
    // where the window is too low for both, the page scrolls them away and the rows take its height.
    m_page = new QScrollArea(m_content);
    m_page->setObjectName(QStringLiteral("transcript-page"));
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setWidgetResizable(true);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows wear the bar; the page's few header pixels scroll by the wheel, by the keyboard's
    // focus and by a key segment's chip.
    m_page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(m_page);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    m_header = new QWidget(page);
    m_header->setObjectName(QStringLiteral("transcript-header"));
    auto* headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    m_speakers = new SpeakersPanel(m_meetingId, m_header);
    headerColumn->addWidget(m_speakers);
    m_keyBar = new KeySegmentsBar([this](const QString& id) { scrollToSegment(id); }, m_header);
    headerColumn->addWidget(m_keyBar);
    m_keyDivider = divider(m_header);
    headerColumn->addWidget(m_keyDivider);
    pageColumn->addWidget(m_header);
    m_page->setWidget(page);
    page->setAutoFillBackground(false); // setWidget turns it on, in the window's grey
    // Three objects report to eventFilter: the header when its contents ask for a new layout, the
    // page's viewport when it is resized, and further down the rows' viewport for the wheel.
    m_header->installEventFilter(this);
    m_page->viewport()->installEventFilter(this);
    column->addWidget(m_page, 1);

    m_model = new TranscriptRowsModel(this);
    // The speakers watch skipped every change while there was no model, so the labels known by now
    // have to be read once here.
    m_model->setSpeakerLabels(shared::speakerLabelMap(
        shared::selectSpeakers(platform::providers().read(shared::speakersProvider))));
    // The hooks reach the drawer through a guarded pointer, so a call that comes after its
    // destruction does nothing.
    QPointer<TranscriptDrawer> self(this);
    TranscriptListView::Hooks hooks{
        .toggleStar =
            [self](const core::SegmentRecord& segment) {
                if (self) {
                    self->toggleStar(segment);
                }
            },
        .startEditing =
            [self](const core::SegmentRecord& segment) {
                if (self) {
                    self->startEditing(segment);
                }
            },
        .hover =
            [self](const std::optional<QString>& id) {
                if (self) {
                    self->onHover(id);
                }
            },
    };
    m_list = new TranscriptListView(m_inline, m_model, std::move(hooks), page);
    // Wheel events over a scroll area are delivered to its viewport, so a filter on the list
    // itself would miss them.
    m_list->viewport()->installEventFilter(this);
    pageColumn->addWidget(m_list);
    m_stack->addWidget(m_content);
    // The history may already hold an edit of this meeting, so the undo button gets its tooltip
    // and enabled state now instead of at the next change.
    refreshToolbar();
}

bool TranscriptDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (m_page == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    // Speakers arrive after the page is laid out and make the header taller; the layout request
    // that follows, like a resize of the window, calls for a new split of the height.
    if ((watched == m_header && event->type() == QEvent::LayoutRequest) ||
        (watched == m_page->viewport() && event->type() == QEvent::Resize)) {
        fitPage();
    } else if (watched == m_list->viewport() && event->type() == QEvent::Wheel) {
        // Down over the rows, the speakers and key segments go out of view first; up, the rows
        // scroll back to their start first, and then the speakers and key segments come back.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* pageBar = m_page->verticalScrollBar();
        QScrollBar* rowsBar = m_list->verticalScrollBar();
        // Only the sign matters below. The pixel delta steps in when the vertical angle is 0; a
        // purely sideways turn stays 0 and passes through.
        const int turn = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        // With a page range of 0 to 140, turning down moves the page until it stands at 140, and
        // after that the rows. Turning up moves the rows to their minimum, then the page back to
        // 0. When everything fits, the page's range is empty, neither case applies and the rows
        // get every turn.
        if ((turn < 0 && pageBar->value() < pageBar->maximum()) ||
            (turn > 0 && rowsBar->value() == rowsBar->minimum() && pageBar->value() > pageBar->minimum())) {
            // The page's bar handles the event, and returning true keeps it from the rows, which
            // would otherwise scroll by the same turn.
            QCoreApplication::sendEvent(pageBar, wheel);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TranscriptDrawer::fitPage()
{
    if (m_page == nullptr) {
        return;
    }
    const int height = m_page->viewport()->height();
    const int header = m_header->sizeHint().height();
    // Fixed at its own hint, so the page layout can neither stretch nor squeeze the header and the
    // subtraction below stays exact.
    m_header->setFixedHeight(header);
    // The rows' own margins around what they show.
    const int chrome = std::max(0, m_list->height() - m_list->viewport()->height());
    // With a chrome of 4 this is 5 * 38 + 4 = 194. A viewport of 600 under a header of 200 leaves
    // 400, which the rows take. A viewport of 300 leaves only 100, so the rows get the full 300
    // and the header scrolls away. A viewport of 150 still gives them 194.
    const int least = kListMinRows * kListMinRowHeight + chrome;
    // Below the header when that leaves the rows their least room; otherwise the page's whole
    // height, under a header that scrolls out of view.
    m_list->setFixedHeight(height - header >= least ? height - header : std::max(height, least));
}

void TranscriptDrawer::showState(const PostMeetingTranscriptState& state)
{
    // A state of another meeting is never shown here.
    const bool ours = !state.meetingId || *state.meetingId == m_meetingId;
    // A state without a meeting counts as ours, as before the first load. This return and the two
    // after it merely switch the page: rows already built and an open editor stay as they are
    // behind it.
    if (state.loading || !ours) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // Tested before the segments, so an error is shown even when the state still carries some.
    if (state.error) {
        m_errorText->setText(*state.error);
        m_stack->setCurrentWidget(m_error);
        return;
    }
    if (state.segments.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (m_content == nullptr) {
        buildContent();
    }
    // Read before setRows, which can take the editor away together with its row.
    const QString typed = m_editor ? m_editor->text() : QString();
    QSet<QString> segmentIds;
    segmentIds.reserve(state.segments.size());
    for (const core::SegmentRecord& segment : state.segments) {
        segmentIds.insert(segment.segmentId);
    }
    QSet<QString> starred;
    QList<core::KeySegment> visible;
    // All stars go to the model, but the bar gets just those whose segment is in the transcript,
    // since a chip has to scroll to a row. With stars on s1 and s9 and segments s1 and s2, the bar
    // shows s1 alone.
    for (const core::KeySegment& key : state.keySegments) {
        starred.insert(key.segmentId);
        if (segmentIds.contains(key.segmentId)) {
            visible << key;
        }
    }
    // Handed over before the rows, so the model already knows the stars when new rows arrive.
    m_model->setStarredIds(std::move(starred));
    const TranscriptRowsModel::RowsChange change =
        m_model->setRows(mergeTranscriptRows(state.segments, state.gaps));
    if (change == TranscriptRowsModel::RowsChange::structure && m_editingSegmentId) {
        // The open editor went with the old rows: it comes back with what was typed.
        const QString editing = *m_editingSegmentId;
        // Both are cleared before openEditor, so that it starts as if nothing were being edited
        // and does not meet the editor that is gone.
        m_editingSegmentId.reset();
        m_editor = nullptr;
        // A segment missing from the new transcript has no row to hold an editor: the typed text
        // is dropped and the list is told that nothing is being edited.
        if (const std::optional<core::SegmentRecord> segment = currentSegment(editing)) {
            openEditor(*segment, typed);
        } else {
            m_list->setEditingSegmentId(std::nullopt);
        }
    }
    m_keyBar->setKeySegments(visible);
    m_keyBar->setVisible(!visible.isEmpty());
    m_stack->setCurrentWidget(m_content);
    // The texts may have changed under an unchanged search, so the count and the replace button
    // are brought up to date.
    refreshMatchCount();
}

// Looks the segment up in the state of this moment, so the caller gets its present text and not
// that of an older copy. Gives none when the state names another meeting or the id is absent.
std::optional<core::SegmentRecord> TranscriptDrawer::currentSegment(const QString& segmentId) const
{
    const PostMeetingTranscriptState state = platform::providers().read(postMeetingTranscriptProvider);
    if (state.meetingId && *state.meetingId != m_meetingId) {
        return std::nullopt;
    }
    for (const core::SegmentRecord& segment : state.segments) {
        if (segment.segmentId == segmentId) {
            return segment;
        }
    }
    return std::nullopt;
}

// Adds up the matches in the text of every segment; network gaps have no part in it. Two matches
// in one segment and one in another give 3. An empty search gives 0 without reaching countMatches,
// as does a drawer without a find field.
qsizetype TranscriptDrawer::matchCount() const
{
    if (m_findField == nullptr || m_findField->text().isEmpty()) {
        return 0;
    }
    const QString find = m_findField->text();
    const PostMeetingTranscriptState& state = platform::providers().read(postMeetingTranscriptProvider);
    qsizetype count = 0;
    for (const core::SegmentRecord& segment : state.segments) {
        count += countMatches(segment.text, find);
    }
    return count;
}

void TranscriptDrawer::refreshMatchCount()
{
    if (m_matchCount == nullptr) {
        return;
    }
    const qsizetype count = matchCount();
    m_matchCount->setText(QStringLiteral("%1 处匹配").arg(count));
    // Replacing needs a search text, at least one match, and neither a replace nor a switch under
    // way.
    const bool canReplace = !m_findField->text().isEmpty() && count > 0 && !m_replacing && !m_switching;
    m_replaceAll->setEnabled(canReplace);
    // A replace done with nothing left to replace: the focus 全部替换 had waits on the find bar
    // (it went nowhere else while the button worked); the find field takes it for the next search.
    if (!canReplace && !m_replacing && !m_switching &&
        kit::focusHeldFor(platform::focusInWindowOf(m_replaceAll)) == m_replaceAll) {
        m_findField->setFocus(Qt::OtherFocusReason);
    }
}

// Runs when the edit history or one of the two flags changes. It ends with the match count because
// the replace button depends on the same flags. Without an undo button there is no find bar
// either, so returning early skips nothing.
void TranscriptDrawer::refreshToolbar()
{
    if (m_undo == nullptr) {
        return;
    }
    const TranscriptEdit* newest = history().newestOf(m_meetingId);
    m_undo->setToolTip(newest ? QStringLiteral("撤销：") + newest->label : QStringLiteral("无可撤销操作"));
    m_undo->setEnabled(newest != nullptr && !m_replacing && !m_switching);
    refreshMatchCount();
}

void TranscriptDrawer::setFindBarOpen(bool open)
{
    m_findBarOpen = open;
    if (m_findBar != nullptr) {
        m_findBar->setVisible(open);
    }
}

// The flag is set first because refreshToolbar reads it. The list hears of it too, unless the
// content page has not been built yet.
void TranscriptDrawer::setReplacing(bool replacing)
{
    m_replacing = replacing;
    if (m_list != nullptr) {
        m_list->setReplacing(replacing);
    }
    refreshToolbar();
}

void TranscriptDrawer::setSwitching(bool switching)
{
    m_switching = switching;
    // Switching concerns the open editor and not the list; with no editor open just the toolbar
    // changes.
    if (m_editor) {
        m_editor->setSwitching(switching);
    }
    refreshToolbar();
}

void TranscriptDrawer::onHover(const std::optional<QString>& segmentId)
{
    // The hovered row is tracked in inline mode alone; elsewhere the list keeps no hovered segment
    // from here.
    if (!m_inline) {
        return;
    }
    if (segmentId) {
        m_hoveredSegmentId = segmentId;
    } else {
        m_hoveredSegmentId.reset();
    }
    m_list->setHoveredSegmentId(m_hoveredSegmentId);
}

// ---- keys ----

void TranscriptDrawer::openFindBar()
{
    // The find field is also null while loading, after an error or for an empty transcript, as
    // long as no content page was built; the shortcut then does nothing.
    if (!m_inline || m_replacing || m_findField == nullptr) {
        return;
    }
    // Editing ends first, so that the editor and the find bar do not compete for the focus.
    cancelEditing();
    if (!m_findBarOpen) {
        setFindBarOpen(true);
        QPointer<TranscriptDrawer> self(this);
        // The bar has only just become visible, so its field takes the focus on the next turn of
        // the event loop. The drawer may be gone by then, hence the guarded pointer. A bar that
        // was open already takes the focus at once, below.
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->m_findField->setFocus(Qt::ShortcutFocusReason);
            }
        });
        return;
    }
    m_findField->setFocus(Qt::ShortcutFocusReason);
}

// False means there was no open bar to close, so the caller can tell whether the request had any
// effect.
bool TranscriptDrawer::closeFindBar()
{
    if (!m_inline || !m_findBarOpen) {
        return false;
    }
    // The focus leaves the find field but stays with the drawer, so the page keeps its keys.
    m_findField->clearFocus();
    // Done before the bar is hidden: Qt moves the focus on to another widget when the one holding
    // it is hidden, and it could end up outside the drawer.
    setFocus(Qt::OtherFocusReason);
    setFindBarOpen(false);
    return true;
}

void TranscriptDrawer::undoFromShortcut()
{
    if (!m_inline || m_replacing || m_switching) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // Text fields have an undo of their own, so while one has the focus the transcript's last edit
    // is left alone. With no focused widget the casts give null and the undo goes ahead.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QTextEdit*>(focus)) {
        return;
    }
    undo();
}

} // namespace norvale::review

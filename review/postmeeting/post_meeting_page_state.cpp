/*
 * Holds the post-meeting page's flags for loading, importing, generating, editing and the drawer,
 * and signals changes so that widgets can read them again. The minutes text and its dirty mark sit
 * in a shared view notifier, which a new entry resets before loading. Entering or changing meeting
 * queues that reset and then a load, which asks for the text, note presence, generation, import
 * status and network gaps in turn. A wait can outlast the page or the meeting, so long operations
 * remember the meeting id with an entry or load number and compare both before touching state.
 * Regeneration and ended-meeting events go back through the same load.
 */
#include "review/postmeeting/post_meeting_page_state.h"

#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/config/settings_view_notifier.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "core/services/live_stream_service.h"
#include "core/services/note_service.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "platform/async/detach.h"
#include "platform/router/router.h"
#include "review/gaps/network_gaps.h"
#include "review/postmeeting/post_meeting_hosted.h"
#include "shared/live/meeting_controller.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace norvale::review {

namespace {

const QString kTag = QStringLiteral("postmeeting");
const QString kGenerateFailedText = QStringLiteral("生成失败，请重试");
// Before the core's reason when minutes being made in the background could not be made.
const QString kGenerationFailedLead = QStringLiteral("纪要生成失败：");

using core::attempt;
using core::Attempt;

// The lookup can throw, so callers run it inside a try block or inside attempt().
std::shared_ptr<core::ApiPort> apiPort()
{
    return platform::providers().read(core::apiPortProvider);
}

PostMeetingViewNotifier& viewNotifier()
{
    return platform::providers().notifier(postMeetingViewProvider);
}

// Any style other than detailed gives actionItems, and so do unreadable settings, so a settings
// failure does not stop a regeneration.
core::SummaryStyle regenerationStyle()
{
    try {
        const core::SettingsViewState settings = platform::providers().read(core::settingsViewProvider);
        return settings.noteStyle == core::NoteStyle::detailed ? core::SummaryStyle::detailed
                                                               : core::SummaryStyle::actionItems;
    } catch (...) {
        return core::SummaryStyle::actionItems;
    }
}

QString failureText(std::exception_ptr error)
{
    return core::describeError(error);
}

} // namespace

// The width is that of the whole window, so the sidebar is taken off first. A remainder equal to
// kWidePageMinWidth already counts as wide.
bool isWidePage(int windowWidth)
{
    return windowWidth - kAppSidebarWidth >= kWidePageMinWidth;
}

// The order of the tests decides: importing hides even loaded text, and loaded text wins over a
// running load. For example, a note with content "  " gives readyCard when not editing and editor
// when editing.
PostMeetingBody choosePostMeetingBody(const PostMeetingBodyInput& input)
{
    if (input.importing) {
        return PostMeetingBody::importing;
    }
    // The loading flag counts only until text has loaded once, so a later reload keeps the current
    // body on screen instead of replacing it with the ring.
    if (!input.loaded) {
        return input.loading ? PostMeetingBody::loading : PostMeetingBody::loadError;
    }
    const bool blank = input.content.trimmed().isEmpty();
    // Text without a stored note goes to the inline transcript whatever the editing flag says.
    if (!input.hasNote && !blank) {
        return PostMeetingBody::inlineTranscript;
    }
    // The editing test keeps the editor up when the user deletes all its text; otherwise the card
    // would replace it in the middle of an edit.
    if (blank && !input.editing) {
        return PostMeetingBody::readyCard;
    }
    return PostMeetingBody::editor;
}

bool bodyHasDrawer(PostMeetingBody body)
{
    return body != PostMeetingBody::importing && body != PostMeetingBody::loading &&
           body != PostMeetingBody::loadError;
}

PostMeetingPageState::PostMeetingPageState(QWidget* page, QString meetingId)
    : QObject(nullptr), m_page(page), m_meetingId(std::move(meetingId)),
      m_cooldownTimer(new platform::AppTimer(this))
{
    // If the timer fires while the page is not shown, the deadline stays set, but
    // isRegenerateCoolingDown() compares it with the clock, so the cooldown still lapses.
    connect(m_cooldownTimer, &platform::AppTimer::timeout, this, [this] {
        if (shown()) {
            endCooldown();
        }
    });
    // Text and dirty changes happen in the notifier, so they are passed on as this object's own
    // change signal. edit() relies on this and emits nothing itself.
    m_viewChanges = platform::providers().watch(postMeetingViewProvider,
                                                [this](const PostMeetingViewState&) { emitChanged(); });
    listenToMeetingStates();
}

PostMeetingPageState::~PostMeetingPageState() = default;

bool PostMeetingPageState::cooldownTimerRunning() const
{
    return m_cooldownTimer->isActive();
}

const PostMeetingViewState& PostMeetingPageState::view() const
{
    return viewNotifier().state();
}

bool PostMeetingPageState::recordingHadGap() const
{
    return platform::providers().notifier(shared::meetingControllerProvider).recordingHadGap(m_meetingId);
}

// Worked out on each call from the notifier's text and this object's flags, so there is no stored
// body to keep in step.
PostMeetingBody PostMeetingPageState::body() const
{
    const PostMeetingViewState& shownView = view();
    return choosePostMeetingBody({.importing = m_importing,
                                  .loaded = shownView.loaded,
                                  .loading = m_loading,
                                  .hasNote = m_hasNote,
                                  .editing = m_editing,
                                  .content = shownView.content});
}

// False once the page is destroyed or the router has retired it; callbacks test this before they
// touch the page.
bool PostMeetingPageState::shown() const
{
    return m_page && !platform::isRetiredPage(m_page);
}

bool PostMeetingPageState::pageIsWide() const
{
    return m_page && isWidePage(m_page->window()->width());
}

// The id alone is not enough: going from meeting A (entry 4) to B (5) and back to A (6) matches
// the id again, but work begun in entry 4 is still refused.
bool PostMeetingPageState::sameEntry(const QString& meetingId, quint64 entry) const
{
    return shown() && m_meetingId == meetingId && m_entrySeq == entry;
}

// Compares the load number instead of the entry, so a second load of the same meeting in the same
// visit makes the first one stop at its next check.
bool PostMeetingPageState::loadIsCurrent(const QString& meetingId, quint64 load) const
{
    return shown() && m_meetingId == meetingId && m_loadSeq == load;
}

// A failed subscription is only logged, and errors on the stream are dropped; the page then goes
// on without live state changes.
void PostMeetingPageState::listenToMeetingStates()
{
    try {
        m_meetingStates = core::listenToSharedStream<core::MeetingStateEvent>(
            platform::providers(), core::meetingStateStreamProvider,
            [this](const core::MeetingStateEvent& event) { onPostMeetingMeetingState(event); },
            [](std::exception_ptr) {});
    } catch (...) {
        core::logError(kTag, QStringLiteral("meeting state stream unavailable: ") +
                                 failureText(std::current_exception()));
    }
}

// This state lives outside the object and may still belong to the previous meeting. It must be
// cleared before loadPostMeeting(), which reads the dirty mark to decide where the exported text
// goes.
void PostMeetingPageState::resetForEntry()
{
    viewNotifier().reset();
    const PostMeetingHosted& hosted = postMeetingHosted();
    hosted.resetTranscript();
    hosted.clearTranscriptEdits();
}

void PostMeetingPageState::enter()
{
    ++m_entrySeq;
    const QPointer<PostMeetingPageState> self(this);
    const quint64 entry = m_entrySeq;
    // After the page's first frame.
    QTimer::singleShot(0, this, [self, entry] {
        // A meeting change before this callback runs raises m_entrySeq, so the older callback
        // gives up and only the newest entry resets and loads.
        if (!self || self->m_entrySeq != entry || !self->shown()) {
            return;
        }
        self->resetForEntry();
        platform::detach(kTag, self->loadPostMeeting());
    });
}

void PostMeetingPageState::changeMeeting(const QString& meetingId)
{
    // Routing to the same meeting again leaves the edits, drawer and cooldown untouched.
    if (meetingId == m_meetingId) {
        return;
    }
    m_meetingId = meetingId;
    ++m_entrySeq;
    // The old meeting's load stops at its next check without clearing this, so it is cleared here;
    // saveNoteFromEditor() reads a nonzero value as a load still running.
    m_runningLoad = 0;
    // A regeneration left behind returns before it clears this flag. If it stayed set,
    // generateEnabled() would remain false for the new meeting.
    m_regenerating = false;
    Q_EMIT meetingChanged(meetingId);
    const QPointer<PostMeetingPageState> self(this);
    const quint64 entry = m_entrySeq;
    QTimer::singleShot(0, this, [self, entry] {
        if (!self || self->m_entrySeq != entry || !self->shown()) {
            return;
        }
        self->resetForEntry();
        // Must be cleared before the load starts, or the new meeting's text would be stored behind
        // edits that belong to the old one.
        self->m_editing = false;
        // Hands the choice of an open or closed drawer back to the load, and the next line selects
        // the transcript tab.
        self->m_drawerToggledByUser = false;
        self->m_drawerTab = false;
        // The cooldown belongs to the meeting just left and must not block generating for this
        // one.
        self->m_cooldownTimer->stop();
        self->m_regenerateCooldownUntil.reset();
        self->emitChanged();
        platform::detach(kTag, self->loadPostMeeting());
    });
}

// Runs its requests one after another and signals as answers arrive, so the page fills in steps.
// Only a missing service or a failed export sets the error text; the other failures are logged and
// the load goes on.
QCoro::Task<void> PostMeetingPageState::loadPostMeeting()
{
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    // Taken before the first wait, so any earlier load is out of date from here on.
    const quint64 load = ++m_loadSeq;
    m_runningLoad = load;
    // Tests the pointer first, because the object may have been destroyed during a wait and its
    // members could not be read.
    const auto current = [&self, &meetingId, load] { return self && self->loadIsCurrent(meetingId, load); };

    m_loading = true;
    m_errorText.reset();
    m_gapSeconds = 0;
    m_generating = false;
    m_importing = false;
    m_hasNoteChecked = false;
    emitChanged();

    std::shared_ptr<core::ApiPort> port;
    std::shared_ptr<core::NoteService> notes;
    try {
        port = apiPort();
        notes = platform::providers().read(core::noteServiceProvider);
    } catch (...) {
        core::logError(kTag, QStringLiteral("load without a port: ") + failureText(std::current_exception()));
        // With no text loaded earlier and loading cleared below, body() gives the load error.
        m_errorText = core::errorMessageFor(
            core::QsException(core::QsErrorCode::internalError, failureText(std::current_exception())));
        m_loading = false;
        m_runningLoad = 0;
        emitChanged();
        co_return;
    }

    // The minutes text. While the user edits, only the saved text follows the reload.
    QCoro::Task<core::Result<QString>> exporting = notes->exportText(meetingId, core::NoteExportTarget::note);
    const core::Result<QString> exported = co_await std::move(exporting);
    if (!current()) {
        co_return;
    }
    if (exported.isOk()) {
        // Editing is tested besides dirty because an editor that was opened but not yet typed in
        // has no edits to mark.
        if (view().dirty || m_editing) {
            viewNotifier().onLoadedBehindEdits(exported.value());
        } else {
            viewNotifier().onLoaded(exported.value());
        }
    } else {
        // The load does not stop here: loading stays true through the remaining requests, so the
        // load error body appears only at the end, and only if no text was loaded before.
        m_errorText = core::errorMessageFor(exported.error());
        emitChanged();
    }

    QCoro::Task<Attempt<bool>> askingNote =
        attempt<bool>([port, meetingId] { return port->hasNote(meetingId); });
    const Attempt<bool> hasNote = co_await std::move(askingNote);
    if (!hasNote.ok()) {
        core::logWarn(kTag, QStringLiteral("hasNote failed"), failureText(hasNote.error));
    } else if (current()) {
        m_hasNote = *hasNote.value;
        m_hasNoteChecked = true;
        // Until the user moves the drawer, it opens only for a meeting with minutes on a wide
        // page. A narrow page, or a meeting without minutes, starts with it closed.
        if (!m_drawerToggledByUser) {
            m_drawerOpen = m_hasNote && pageIsWide();
        }
        emitChanged();
    }
    // Repeated outside the branches because the failure branch above does not check whether this
    // load is still current.
    if (!current()) {
        co_return;
    }
    // When the note question failed, the width alone decides the drawer, and m_hasNote keeps its
    // earlier value.
    if (!m_hasNoteChecked && !m_drawerToggledByUser) {
        m_drawerOpen = pageIsWide();
        emitChanged();
    }

    QCoro::Task<Attempt<bool>> askingGenerating =
        attempt<bool>([port, meetingId] { return port->isNoteGenerating(meetingId); });
    const Attempt<bool> generating = co_await std::move(askingGenerating);
    if (!generating.ok()) {
        core::logWarn(kTag, QStringLiteral("isNoteGenerating failed"), failureText(generating.error));
    } else if (current() && *generating.value && !m_generating) {
        // Only a true answer is written. A false one is ignored, since a generating event may have
        // set the flag while the request was under way.
        m_generating = true;
        emitChanged();
    }
    if (!current()) {
        co_return;
    }

    QCoro::Task<Attempt<QList<core::MeetingSummary>>> listing =
        attempt<QList<core::MeetingSummary>>([port] { return port->listMeetings(); });
    const Attempt<QList<core::MeetingSummary>> meetings = co_await std::move(listing);
    if (!meetings.ok()) {
        core::logWarn(kTag, QStringLiteral("listMeetings failed (importing 查询降级)"),
                      failureText(meetings.error));
    } else if (current()) {
        // A meeting absent from the list counts as not importing.
        const bool importing =
            std::any_of(meetings.value->begin(), meetings.value->end(), [&](const core::MeetingSummary& m) {
                return m.id == meetingId && m.status == core::MeetingStatus::importing;
            });
        if (importing != m_importing) {
            m_importing = importing;
            emitChanged();
        }
    }
    if (!current()) {
        co_return;
    }

    QCoro::Task<Attempt<QList<core::NetworkGap>>> askingGaps =
        attempt<QList<core::NetworkGap>>([port, meetingId] { return port->getNetworkGaps(meetingId); });
    const Attempt<QList<core::NetworkGap>> gaps = co_await std::move(askingGaps);
    if (!gaps.ok()) {
        core::logWarn(kTag, QStringLiteral("getNetworkGaps failed: ") + meetingId, failureText(gaps.error));
    } else if (current()) {
        const qint64 seconds = totalGapSeconds(*gaps.value);
        if (seconds != m_gapSeconds) {
            m_gapSeconds = seconds;
            emitChanged();
        }
    }
    if (!current()) {
        co_return;
    }

    // Reached only by the load that is still current. The transcript is requested last, so a
    // superseded load never asks for it.
    m_loading = false;
    m_runningLoad = 0;
    emitChanged();
    postMeetingHosted().loadTranscript(meetingId);
}

void PostMeetingPageState::onPostMeetingMeetingState(const core::MeetingStateEvent& event)
{
    // The stream carries events for other meetings too, and some without an id; both kinds are
    // ignored.
    if (!shown() || !event.meetingId || *event.meetingId != m_meetingId) {
        return;
    }
    switch (event.status) {
    case core::MeetingStateStatus::generating:
        if (!m_generating) {
            m_generating = true;
            emitChanged();
        }
        break;
    case core::MeetingStateStatus::ended:
        if (m_importing) {
            m_importing = false;
            emitChanged();
        }
        // Minutes being made that end with the core's reason failed: nothing was stored, and the
        // reload below would bring back the card without a word.
        if (m_generating && event.message && !event.message->isEmpty()) {
            // Has to come before the reload, which clears m_generating and with it the sign that
            // minutes were being made.
            kit::showAppError(m_page, kGenerationFailedLead + *event.message);
        }
        platform::detach(kTag, loadPostMeeting());
        break;
    case core::MeetingStateStatus::aborted:
        // Matters only during an import. Loading is cleared as well, because otherwise body()
        // would show the ring instead of the load error when no text has loaded.
        if (m_importing) {
            m_importing = false;
            m_errorText = event.message.value_or(QStringLiteral("转写失败"));
            m_loading = false;
            emitChanged();
        }
        break;
    default:
        break;
    }
}

void PostMeetingPageState::closeDrawer()
{
    // From now on loads leave the drawer as the user set it, until changeMeeting() clears the
    // mark.
    m_drawerToggledByUser = true;
    m_drawerOpen = false;
    emitChanged();
}

void PostMeetingPageState::openDrawer()
{
    m_drawerToggledByUser = true;
    m_drawerOpen = true;
    emitChanged();
}

// Closes the drawer only if it already shows the transcript. Open on questions, it switches to the
// transcript and stays open; closed, it opens there.
void PostMeetingPageState::toggleTranscriptDrawer()
{
    m_drawerToggledByUser = true;
    if (!m_drawerOpen) {
        m_drawerOpen = true;
    } else if (!m_drawerTab) {
        m_drawerOpen = false;
    }
    m_drawerTab = false;
    emitChanged();
}

// Mirrors the transcript toggle, but closing leaves the questions tab selected, so a later
// openDrawer() comes back to it.
void PostMeetingPageState::toggleQaDrawer()
{
    m_drawerToggledByUser = true;
    if (!m_drawerOpen) {
        m_drawerOpen = true;
        m_drawerTab = true;
    } else if (!m_drawerTab) {
        m_drawerTab = true;
    } else {
        m_drawerOpen = false;
    }
    emitChanged();
}

// Does not mark the drawer as moved by the user, so a load may still open or close it.
void PostMeetingPageState::selectDrawerTab(bool questions)
{
    if (m_drawerTab != questions) {
        m_drawerTab = questions;
        emitChanged();
    }
}

void PostMeetingPageState::setLoading(bool loading)
{
    if (m_loading != loading) {
        m_loading = loading;
        emitChanged();
    }
}

void PostMeetingPageState::setErrorText(std::optional<QString> errorText)
{
    if (m_errorText != errorText) {
        m_errorText = std::move(errorText);
        emitChanged();
    }
}

void PostMeetingPageState::edit(const QString& text)
{
    viewNotifier().edit(text);
}

void PostMeetingPageState::startEditing()
{
    if (!m_editing) {
        m_editing = true;
        emitChanged();
    }
}

// Returns the text left after the edits are discarded, so the caller can put it back in the
// editor.
QString PostMeetingPageState::cancelEditing()
{
    viewNotifier().discardEdits();
    m_errorText.reset();
    m_editing = false;
    emitChanged();
    return view().content;
}

// Editing ends only after a successful save; on failure the editor stays open with its text.
QCoro::Task<bool> PostMeetingPageState::saveAndFinish()
{
    const QPointer<PostMeetingPageState> self(this);
    QCoro::Task<bool> saving = saveNoteFromEditor();
    const bool saved = co_await std::move(saving);
    if (saved && self) {
        m_editing = false;
        emitChanged();
    }
    co_return saved;
}

QCoro::Task<bool> PostMeetingPageState::saveNoteFromEditor()
{
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    const quint64 entry = m_entrySeq;
    m_loading = true;
    m_errorText.reset();
    emitChanged();
    // Copied before the wait, so the text sent and the text marked as saved are the same even if
    // the user types meanwhile.
    const QString text = view().content;

    // Starts as an error, so only a save that returns success can make it ok; a throw from the
    // lookup or the save replaces it with its own reason.
    core::Result<void> saved = core::Err{core::QsException(core::QsErrorCode::internalError, QString())};
    try {
        const std::shared_ptr<core::NoteService> notes =
            platform::providers().read(core::noteServiceProvider);
        QCoro::Task<core::Result<void>> saving = notes->save(text, meetingId);
        saved = co_await std::move(saving);
    } catch (...) {
        saved = core::Err{
            core::QsException(core::QsErrorCode::internalError, failureText(std::current_exception()))};
    }
    // A save that returns on another meeting, or on a later visit of this one, changes nothing.
    if (!self || !sameEntry(meetingId, entry)) {
        co_return false;
    }
    const bool ok = saved.isOk();
    if (ok) {
        viewNotifier().markSaved(text);
        kit::showAppSuccess(m_page, QStringLiteral("已保存"));
    } else {
        m_errorText = core::errorMessageFor(saved.error());
    }
    // A load that runs meanwhile clears `loading` at its own end.
    if (m_runningLoad == 0) {
        m_loading = false;
    }
    emitChanged();
    co_return ok;
}

// True means the caller may go on. Without edits it is true at once; otherwise no answer stops,
// false goes on without saving and leaves the notifier's edits as they are, and true goes on only
// if the save succeeds.
QCoro::Task<bool> PostMeetingPageState::confirmUnsavedEdits(QString action)
{
    if (!view().dirty) {
        co_return true;
    }
    const QPointer<PostMeetingPageState> self(this);
    QCoro::Task<std::optional<bool>> asking = kit::showConfirmDialog(
        m_page, QStringLiteral("保存后继续"),
        QStringLiteral("当前纪要已修改但未保存，%1 前是否先保存？").arg(action), QStringLiteral("编辑未保存"),
        kit::ConfirmDialogOptions{.cancelKey = QStringLiteral("postmeeting-dirty-cancel"),
                                  .confirmKey = QStringLiteral("postmeeting-dirty-save"),
                                  .thirdKey = QStringLiteral("postmeeting-dirty-discard"),
                                  .thirdLabel = QStringLiteral("丢弃编辑")});
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self || !answer) {
        co_return false;
    }
    if (!*answer) {
        co_return true;
    }
    QCoro::Task<bool> saving = saveNoteFromEditor();
    const bool saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<void> PostMeetingPageState::onRegenerate()
{
    // Also guards calls that do not come through a disabled button, so two regenerations cannot
    // overlap.
    if (!generateEnabled()) {
        co_return;
    }
    const QPointer<PostMeetingPageState> self(this);
    const QString meetingId = m_meetingId;
    const quint64 entry = m_entrySeq;
    const QPointer<QWidget> messenger = kit::snackBarMessengerOf(m_page);
    const auto current = [&self, &meetingId, entry] { return self && self->sameEntry(meetingId, entry); };

    m_generating = true;
    // Kept apart from m_generating because the reload below sets that one to false; this flag
    // holds the button off until the cooldown has begun.
    m_regenerating = true;
    m_errorText.reset();
    emitChanged();
    const std::optional<core::SummaryStyle> style = regenerationStyle();

    bool regenerated = false;
    std::optional<QString> failure;
    try {
        const std::shared_ptr<core::ApiPort> port = apiPort();
        QCoro::Task<core::RegeneratedNote> asking = port->regenerateNote(meetingId, style);
        (void)co_await std::move(asking);
        // The reload waits until after the try block, so an error in it is not reported as a
        // failed regeneration.
        regenerated = true;
    } catch (const core::ApiError& error) {
        // An error from the core keeps its own message; anything else gets the general retry text
        // and a log entry.
        failure = core::errorMessageFor(core::QsException::fromApiError(error));
    } catch (...) {
        core::logWarn(kTag, QStringLiteral("regenerateNote failed (非 ApiError)"),
                      failureText(std::current_exception()));
        failure = kGenerateFailedText;
    }
    if (regenerated && current()) {
        QCoro::Task<void> reloading = loadPostMeeting();
        co_await std::move(reloading);
    }
    if (!current()) {
        co_return;
    }
    if (failure) {
        m_errorText = failure;
        emitChanged();
        kit::showAppErrorOn(messenger, *failure);
    }

    // Starts after success and failure alike, and before m_regenerating is cleared, so that no
    // signal between the two finds the button enabled.
    startRegenerateCooldown();
    m_regenerating = false;
    emitChanged();
    // After a failure no reload has cleared m_generating, and the core may still be working, so it
    // is asked again.
    QCoro::Task<Attempt<bool>> requerying =
        attempt<bool>([meetingId] { return apiPort()->isNoteGenerating(meetingId); });
    const Attempt<bool> generating = co_await std::move(requerying);
    if (!generating.ok()) {
        core::logWarn(kTag, QStringLiteral("isNoteGenerating re-query failed"),
                      failureText(generating.error));
    }
    // A failed query counts as not generating, so the flag cannot stay set merely because the
    // question went unanswered.
    const bool stillGenerating = generating.value.value_or(false);
    if (current() && !stillGenerating && m_generating) {
        m_generating = false;
        emitChanged();
    }
}

// The deadline answers whether the cooldown holds, while the timer only triggers the signal at its
// end. Stopping first lets a new cooldown replace a running one in full.
void PostMeetingPageState::startRegenerateCooldown()
{
    m_cooldownTimer->stop();
    m_regenerateCooldownUntil = platform::appClock().nowMs() + kRegenerateCooldownMs;
    emitChanged();
    m_cooldownTimer->start(kRegenerateCooldownMs);
}

// The passing of time signals nothing by itself, so without this the button would stay disabled
// until some other change.
void PostMeetingPageState::endCooldown()
{
    m_regenerateCooldownUntil.reset();
    emitChanged();
}

// The end is exclusive: with a deadline of 10000, a clock at 9999 is still cooling down and one at
// 10000 is not.
bool PostMeetingPageState::isRegenerateCoolingDown() const
{
    return m_regenerateCooldownUntil && platform::appClock().nowMs() < *m_regenerateCooldownUntil;
}

// Covers minutes made in the background, a regeneration started here and the pause after it; any
// one of them is enough to refuse.
bool PostMeetingPageState::generateEnabled() const
{
    return !m_generating && !m_regenerating && !isRegenerateCoolingDown();
}

} // namespace norvale::review

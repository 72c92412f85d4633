// What the live page does with its route argument (dispatched to the start and resume sequences of
// meeting_start_sequence.cpp and meeting_resume_sequence.cpp), and its own meeting operations
// (pause, end), the loads of finals, stars and speakers.
//
// Each flow holds a QPointer to the page and checks it after every await: a result that arrives
// after the page was left touches no page field, shows nothing and navigates nowhere. What the core
// has already done for a started meeting is still recorded (controller, materials).

#include "capture/live/live_transcript_controller.h"
#include "capture/meeting/live_page_hooks.h"
#include "capture/meeting/meeting_flows.h"
#include "capture/meeting/meeting_page.h"
#include "core/api/api_providers.h"
#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/services/config_service.h"
#include "core/services/live_stream_service.h"
#include "core/services/meeting_service.h"
#include "core/services/speaker_service.h"
#include "core/usage/usage_events.h"
#include "kit/app_snack_bar.h"
#include "kit/confirm_dialog.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/live/meeting_controller.h"
#include "shared/meeting_form/hotword_pipeline.h"
#include "shared/meetings/meetings_list_notifier.h"
#include "shared/speakers/speakers_controller.h"
#include "shell/navigation/app_locations.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <stdexcept>
#include <variant>

namespace norvale::capture {

namespace flows {

// The user message of a failure: errorMessageFor of its native error.
std::optional<QString> userMessageOf(std::exception_ptr error)
{
    // Rethrowing is how the stored exception gets its type back, so the handlers can sort it; a
    // conversion result that is no QsException gives no message, and callers must handle nullopt.
    try {
        std::rethrow_exception(core::toQsException(error));
    } catch (const core::QsException& qs) {
        return core::errorMessageFor(qs);
    } catch (...) {
        return std::nullopt;
    }
}

QString codeText(const core::QsException& error)
{
    return platform::toText(error.code());
}

std::shared_ptr<core::ApiPort> port()
{
    return platform::providers().read(core::apiPortProvider);
}

std::shared_ptr<core::MeetingService> meetingService()
{
    return platform::providers().read(core::meetingServiceProvider);
}

shared::MeetingController& controller()
{
    return platform::providers().notifier(shared::meetingControllerProvider);
}

std::optional<QString> presentText(const QString& text)
{
    // Empty text becomes nullopt, so a caller can test for presence alone instead of also checking
    // for an empty string.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace flows

using namespace flows;
using core::attempt;
using core::Attempt;
using core::Result;

namespace {

// ---- stars -----------------------------------------------------------------------------------------

QCoro::Task<void> loadKeyed(QPointer<MeetingPage> page, QString meetingId)
{
    // The lambda below captures this shared pointer by value, which keeps the port alive while the
    // coroutine is suspended.
    const auto api = port();
    QCoro::Task<Attempt<QList<core::KeySegment>>> keyedCall =
        attempt<QList<core::KeySegment>>([api, meetingId] { return api->getKeySegments(meetingId); });
    Attempt<QList<core::KeySegment>> keyed = co_await std::move(keyedCall);
    // A failure here is only logged and leaves the stars as they are, because the transcript
    // itself is still usable without them. It is logged even if the page has gone by then.
    if (!keyed.ok()) {
        core::logWarn(kTag, QStringLiteral("loadKeyed failed（降级无标记恢复）"),
                      core::describeApiError(keyed.error));
        co_return;
    }
    if (!page) {
        co_return;
    }
    QList<QString> ids;
    for (const core::KeySegment& segment : *keyed.value) {
        ids.append(segment.segmentId);
    }
    platform::providers().notifier(liveTranscriptProvider).setKeyedIds(ids);
}

// The star clicks of a segment whose calls have not answered, and the value the core last
// confirmed (before the first click: the value that click replaced).
struct StarTrack {
    // An entry stays in the map only while this is above zero; the answer that brings it to zero
    // removes the entry.
    int pending = 0;
    bool confirmed = false;
};

// One map for the whole process, keyed by segment id alone, so clicks still waiting for an answer
// keep their record after the page is destroyed. It has no lock, so the helpers must all run on
// the same thread.
QHash<QString, StarTrack>& starTracks()
{
    static QHash<QString, StarTrack> tracks;
    return tracks;
}

// `replaced` counts only for the first waiting click; later ones just raise the count. Example: an
// unstarred segment clicked twice gives {1, false}, then {2, false}, although the second click
// replaced true. If both calls fail, the first failure restores nothing and the second restores
// false.
void beginStar(const QString& segmentId, bool replaced)
{
    auto found = starTracks().find(segmentId);
    if (found == starTracks().end()) {
        found = starTracks().insert(segmentId, StarTrack{0, replaced});
    }
    ++found->pending;
}

// Must be paired with an earlier beginStar. The new confirmed value is what a later failure falls
// back to: if a click to true succeeds while a second click to false is waiting, and that one then
// fails, failedStar returns true.
void confirmStar(const QString& segmentId, bool flag)
{
    StarTrack& track = starTracks()[segmentId];
    track.confirmed = flag;
    if (--track.pending <= 0) {
        starTracks().remove(segmentId);
    }
}

// What to show after a failed click: the confirmed value once no other click waits, else nothing
// (the latest click's value stays until its own answer).
std::optional<bool> failedStar(const QString& segmentId)
{
    StarTrack& track = starTracks()[segmentId];
    if (--track.pending > 0) {
        return std::nullopt;
    }
    // Copied before the removal, because `track` refers into the map and is dangling once its
    // entry is gone.
    const bool confirmed = track.confirmed;
    starTracks().remove(segmentId);
    return confirmed;
}

} // namespace

// Picks the sequence for the route argument and runs it to its end. Whether the entry names the
// meeting the controller already runs decides two things: if the live state is cleared first, and
// which resume sequence is used.
QCoro::Task<void> dispatchEntry(QPointer<MeetingPage> page)
{
    if (!page) {
        co_return;
    }
    // A copy, since the page that owns the entry may be destroyed while a sequence below is
    // suspended.
    const std::optional<shell::MeetingEntry> entry = page->entry();
    const std::optional<QString> current = controller().state().currentRecordingId;
    // Stays false for an automatic start, for a missing entry and when the controller has no
    // current meeting, so each of these begins from cleared state.
    bool concernsCurrent = false;
    if (entry) {
        if (const auto* resume = std::get_if<shell::ResumeEntry>(&*entry)) {
            concernsCurrent = current && resume->meetingId == *current;
        } else if (const auto* paused = std::get_if<shell::PausedReturnEntry>(&*entry)) {
            concernsCurrent = current && paused->meetingId == *current;
        }
    }
    // With "m1" running, an entry for "m1" keeps its transcript and flags and goes to
    // resumeActiveMeeting or resumePausedMeeting; a ResumeEntry for "m2" clears both and goes to
    // resumeMeeting. Clearing must come before the sequence starts, or it would wipe what the
    // sequence loads.
    if (!concernsCurrent) {
        platform::providers().notifier(liveTranscriptProvider).resetTranscript();
        controller().resetFlags();
    }
    // Declared outside the try and set before each sequence starts, so the failure report can tell
    // which one threw.
    QString name;
    std::exception_ptr failure;
    try {
        if (entry && std::holds_alternative<shell::AutoStartEntry>(*entry)) {
            name = QStringLiteral("_autoStart");
            QCoro::Task<void> running = autoStart(page, std::get<shell::AutoStartEntry>(*entry).snapshot);
            co_await std::move(running);
        } else if (entry && std::holds_alternative<shell::PausedReturnEntry>(*entry)) {
            name = QStringLiteral("_resumePausedMeeting");
            QCoro::Task<void> running =
                resumePausedMeeting(page, std::get<shell::PausedReturnEntry>(*entry).meetingId);
            co_await std::move(running);
        } else if (entry && std::holds_alternative<shell::ResumeEntry>(*entry)) {
            const QString id = std::get<shell::ResumeEntry>(*entry).meetingId;
            if (concernsCurrent) {
                name = QStringLiteral("_resumeActiveMeeting");
                QCoro::Task<void> running = resumeActiveMeeting(page, id);
                co_await std::move(running);
            } else {
                name = QStringLiteral("_resumeMeeting");
                QCoro::Task<void> running = resumeMeeting(page, id);
                co_await std::move(running);
            }
        } else {
            // Nothing has been awaited on this path, so the page checked at the top is still
            // there.
            controller().markStopped();
            page->update([](MeetingPageFields& f) { f.initError = QStringLiteral("会议入口参数错误"); });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportEntryFailure(page, name, failure);
    }
}

// Runs the same resume sequence as dispatchEntry, with the same failure report, but clears neither
// the transcript nor the flags beforehand.
QCoro::Task<void> resumeMeetingFlow(QPointer<MeetingPage> page, QString meetingId)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = resumeMeeting(page, meetingId);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportEntryFailure(page, QStringLiteral("_resumeMeeting"), failure);
    }
}

QCoro::Task<void> pauseMeetingFlow(QPointer<MeetingPage> page)
{
    // The busy flag is shared with endMeetingFlow, so pausing and ending exclude each other and a
    // second click during either does nothing.
    if (!page || !page->fields().meetingId || page->fields().busy) {
        co_return;
    }
    const QString id = *page->fields().meetingId;
    page->update([](MeetingPageFields& f) { f.busy = true; });
    QCoro::Task<Result<void>> pausing = meetingService()->pause(id);
    const Result<void> paused = co_await std::move(pausing);
    if (!page) {
        co_return;
    }
    // A failure does not return early: the busy flag below has to be cleared on both outcomes, or
    // the page would refuse further pause and end requests.
    if (paused.isErr()) {
        kit::showAppError(page, QStringLiteral("暂停失败：%1").arg(core::errorMessageFor(paused.error())));
    }
    page->update([](MeetingPageFields& f) { f.busy = false; });
}

QCoro::Task<void> endMeetingFlow(QPointer<MeetingPage> page)
{
    if (!page || !page->fields().meetingId || page->fields().busy) {
        co_return;
    }
    // Copied out of the fields because the id is needed again after the await, for the minutes
    // location or the forced end.
    const QString id = *page->fields().meetingId;
    page->update([](MeetingPageFields& f) { f.busy = true; });
    QCoro::Task<Result<void>> ending = controller().endFast(id);
    const Result<void> ended = co_await std::move(ending);
    if (!page) {
        co_return;
    }
    if (ended.isOk()) {
        page->update([](MeetingPageFields& f) {
            f.busy = false;
            f.endFailures = 0;
        });
        // The meetings list reloads itself on the meeting's "ended" event, in whichever order it
        // comes; a reload of our own would ask the core again when the event comes after it.
        page->goTo(shell::postMeetingLocation(id));
        co_return;
    }
    // Busy is cleared before the message or the forced-end question appears, so the user can try
    // again.
    page->update([](MeetingPageFields& f) {
        f.busy = false;
        ++f.endFailures;
    });
    // The first and second failures show the error only; the third makes the count 3 and leads to
    // confirmForceEnd, as does each further one until a success sets the count back to 0.
    if (page->fields().endFailures < 3) {
        kit::showAppError(page, core::errorMessageFor(ended.error()));
        co_return;
    }
    QCoro::Task<void> forcing = confirmForceEnd(page, id);
    co_await std::move(forcing);
}

QCoro::Task<void> loadFinals(QPointer<MeetingPage> page, QString meetingId)
{
    QCoro::Task<Result<QList<core::SegmentRecord>>> reading = meetingService()->getFinalSegments(meetingId);
    const Result<QList<core::SegmentRecord>> finals = co_await std::move(reading);
    if (!page) {
        co_return;
    }
    // Returning here leaves the transcript as it was and skips the stars too.
    if (finals.isErr()) {
        core::logWarn(kTag, QStringLiteral("loadFinals failed: %1").arg(codeText(finals.error())),
                      finals.error().toText());
        kit::showAppError(page,
                          QStringLiteral("历史转写加载失败：%1").arg(core::errorMessageFor(finals.error())));
        co_return;
    }
    platform::providers().notifier(liveTranscriptProvider).setFinals(finals.value());
    // Started only after the finals are handed over, and detached, so a caller awaiting loadFinals
    // does not wait for the stars.
    platform::detach(QStringLiteral("meeting_page"), loadKeyed(page, meetingId));
}

QCoro::Task<void> loadSpeakers(QPointer<MeetingPage> page, QString meetingId)
{
    auto service = platform::providers().read(core::speakerServiceProvider);
    QCoro::Task<Result<QList<core::SpeakerRecord>>> reading = service->get(meetingId);
    const Result<QList<core::SpeakerRecord>> speakers = co_await std::move(reading);
    if (!page) {
        co_return;
    }
    // On failure the speakers shown so far stay, since setSpeakers is not reached.
    if (speakers.isErr()) {
        core::logWarn(kTag, QStringLiteral("loadSpeakers failed: %1").arg(codeText(speakers.error())),
                      speakers.error().toText());
        kit::showAppError(page,
                          QStringLiteral("说话人加载失败：%1").arg(core::errorMessageFor(speakers.error())));
        co_return;
    }
    // The list is built in full and handed over in one call; a meeting without speakers passes an
    // empty list.
    QList<shared::SpeakerEntry> entries;
    for (const core::SpeakerRecord& record : speakers.value()) {
        entries.append(shared::toSpeakerEntry(record));
    }
    platform::providers().notifier(shared::speakersProvider).setSpeakers(std::move(entries));
}

// Shows the new star at once and saves it afterwards, taking the meeting from the controller
// rather than the page. The page is needed only for the error message, so the star bookkeeping
// completes even if it has gone.
QCoro::Task<void> toggleSegmentKey(QPointer<MeetingPage> page, QString segmentId)
{
    const std::optional<QString> meetingId = controller().state().currentRecordingId;
    if (!meetingId) {
        core::logWarn(QStringLiteral("final_pane"),
                      QStringLiteral("星标跳过：无活跃会议（会议已结束，页面导航在途）"));
        co_return;
    }
    auto& transcript = platform::providers().notifier(liveTranscriptProvider);
    const bool flag = transcript.toggleKey(segmentId);
    // `flag` is the value after the toggle, so its negation is the one this click replaced.
    beginStar(segmentId, !flag);
    const auto api = port();
    const QString id = *meetingId;
    QCoro::Task<Attempt<void>> savedCall =
        attempt<void>([api, id, segmentId, flag] { return api->setSegmentKeyed(id, segmentId, flag); });
    Attempt<void> saved = co_await std::move(savedCall);
    if (saved.ok()) {
        confirmStar(segmentId, flag);
        core::trackEvent(QStringLiteral("transcript_starred"));
        co_return;
    }
    core::logWarn(QStringLiteral("final_pane"),
                  QStringLiteral("setSegmentKeyed 失败: %1").arg(core::describeError(saved.error)));
    // Back to what the core last confirmed for this segment once no later click waits; until then
    // the latest click's value stays shown.
    if (const std::optional<bool> restore = failedStar(segmentId)) {
        // The notifier is fetched again instead of keeping the reference from before the await.
        platform::providers().notifier(liveTranscriptProvider).setSegmentKey(segmentId, *restore);
    }
    // The message appears even when nothing was restored because a later click is still waiting.
    if (page) {
        kit::showAppError(page, QStringLiteral("标记保存失败，请重试"));
    }
}

} // namespace norvale::capture

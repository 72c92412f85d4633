// What the live page does with its route argument (start, re-attach, paused return, resume), and
// its own meeting operations (pause, end, forced end), the loads of finals, stars and speakers.
//
// Each flow holds a QPointer to the page and checks it after every await: a result that arrives
// after the page was left touches no page field, shows nothing and navigates nowhere. What the core
// has already done for a started meeting is still recorded (controller, materials).

#include "capture/live/live_transcript_controller.h"
#include "capture/meeting/live_page_hooks.h"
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

namespace {

const QString kTag = QStringLiteral("meeting");

using core::attempt;
using core::Attempt;
using core::Result;

// The user message of a failure: errorMessageFor of its native error.
std::optional<QString> userMessageOf(std::exception_ptr error)
{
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
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// One start: its stopwatch on the app clock.
struct StartRun {
    qint64 startedAtMs = 0;
    qint64 elapsedMs() const { return platform::appClock().nowMs() - startedAtMs; }
    void step(const QString& step) const
    {
        core::logInfo(kTag, QStringLiteral("⏱️ [%1] delta=%2ms").arg(step).arg(elapsedMs()));
    }
};

// ---- materials -------------------------------------------------------------------------------------

QCoro::Task<void> persistPreMeetingMaterials(QPointer<MeetingPage> page, shell::PreMeetingSnapshot snapshot,
                                             QString meetingId)
{
    const auto api = port();
    QList<core::PreMeetingMaterialInput> toInsert = snapshot.materials;
    if (snapshot.draftMeetingId) {
        // A started draft keeps what the form still lists: read what is stored, drop by id only what
        // the form dropped, insert only the new ones. Nothing is deleted when the list is unknown.
        QCoro::Task<Attempt<QList<core::MaterialRecord>>> storedCall =
            attempt<QList<core::MaterialRecord>>([api, meetingId] { return api->listMaterials(meetingId); });
        Attempt<QList<core::MaterialRecord>> stored = co_await std::move(storedCall);
        if (!stored.ok()) {
            core::logWarn(kTag, QStringLiteral("deletePreMeetingMaterials failed (降级继续)"),
                          core::describeApiError(stored.error));
        } else {
            QSet<QString> keys;
            for (const auto& material : snapshot.materials) {
                keys.insert(material.materialKey);
            }
            QSet<QString> storedIds;
            for (const core::MaterialRecord& record : *stored.value) {
                storedIds.insert(record.id);
                if (keys.contains(record.id)) {
                    continue;
                }
                const QString id = record.id;
                QCoro::Task<Attempt<void>> droppedCall =
                    attempt<void>([api, id] { return api->deleteMaterial(id); });
                Attempt<void> dropped = co_await std::move(droppedCall);
                if (!dropped.ok()) {
                    core::logWarn(kTag, QStringLiteral("deletePreMeetingMaterials failed (降级继续)"),
                                  core::describeApiError(dropped.error));
                }
            }
            toInsert.removeIf(
                [&](const core::PreMeetingMaterialInput& m) { return storedIds.contains(m.materialKey); });
        }
    }
    if (toInsert.isEmpty()) {
        co_return;
    }
    QCoro::Task<Attempt<core::MaterialInsertResult>> insertedCall = attempt<core::MaterialInsertResult>(
        [api, meetingId, toInsert] { return api->insertPreMeetingMaterials(meetingId, toInsert); });
    Attempt<core::MaterialInsertResult> inserted = co_await std::move(insertedCall);
    if (!inserted.ok()) {
        core::logWarn(kTag, QStringLiteral("insertPreMeetingMaterials failed"),
                      core::describeApiError(inserted.error));
        if (page) {
            kit::showAppError(page, QStringLiteral("材料保存失败，纪要可能缺少相关背景"));
        }
        co_return;
    }
    const core::MaterialInsertResult result = *inserted.value;
    if (result.failedCount > 0) {
        core::logWarn(kTag, QStringLiteral("insertPreMeetingMaterials partial failure (failed=%1/%2)")
                                .arg(result.failedCount)
                                .arg(toInsert.size()));
    }
    QStringList notes;
    if (result.skippedCount > 0) {
        notes << QStringLiteral("%1 个材料与已添加内容相同，已跳过").arg(result.skippedCount);
    }
    if (result.failedCount > 0) {
        notes << QStringLiteral("%1 个材料保存失败，纪要可能缺少相关背景").arg(result.failedCount);
    }
    if (result.replacedCount > 0) {
        notes
            << QStringLiteral("%1 个材料与已有文件同名但内容不同，已保存最新版本").arg(result.replacedCount);
    }
    if (!notes.isEmpty() && page) {
        kit::showAppSnackBar(page, notes.join(QStringLiteral("；")));
    }
}

// ---- the start sequence ----------------------------------------------------------------------------

QCoro::Task<void> runStartSequence(QPointer<MeetingPage> page, shell::PreMeetingSnapshot snapshot,
                                   StartRun run)
{
    const auto api = port();
    const auto meetings = meetingService();
    // 1. Release a previous meeting.
    if (const auto previous = controller().state().currentRecordingId) {
        const QString id = *previous;
        core::logInfo(kTag, QStringLiteral("会中开新会议：释放上一场 %1").arg(id));
        QCoro::Task<Result<void>> releasing = meetings->markAborted(id);
        const Result<void> released = co_await std::move(releasing);
        if (released.isOk()) {
            core::logInfo(kTag, QStringLiteral("上一场 %1 已释放").arg(id));
        } else {
            core::logWarn(
                kTag,
                QStringLiteral("释放上一场 %1 失败（best-effort）: %2").arg(id, codeText(released.error())),
                released.error().toText());
        }
        controller().markStopped();
    }
    run.step(QStringLiteral("release_prev_done"));

    // 2. The meeting id; a failure here ends the sequence.
    const bool generated = !snapshot.draftMeetingId.has_value();
    QString meetingId;
    if (snapshot.draftMeetingId) {
        meetingId = *snapshot.draftMeetingId;
    } else {
        QCoro::Task<QString> generating = api->generateMeetingId();
        meetingId = co_await std::move(generating);
    }
    run.step(QStringLiteral("generateMeetingId_done"));

    // 3. Context.
    const std::optional<QString> title = presentText(snapshot.title);
    const std::optional<QString> agenda = presentText(snapshot.agenda);
    const std::optional<QList<core::Participant>> participants =
        snapshot.participants.isEmpty() ? std::nullopt : std::optional(snapshot.participants);
    const QString materialsText = shared::joinMaterialTexts(snapshot.materials);
    const QStringList names = shared::participantNames(participants);
    QStringList terms;
    {
        auto config = platform::providers().read(core::configServiceProvider);
        QCoro::Task<Result<std::optional<QStringList>>> reading = config->getWorkBackground();
        const Result<std::optional<QStringList>> background = co_await std::move(reading);
        if (background.isOk() && background.value()) {
            terms = *background.value();
        }
    }
    const std::optional<QString> materials = presentText(materialsText);
    const QString context = shared::buildHotwordContext(title, agenda, names, terms, materials);
    const qsizetype extractable = shared::extractableLength(title, agenda, materials);
    const bool callLlm = extractable >= 20;
    run.step(QStringLiteral("hotwordText_built (chars=%1, extractable=%2, callLlm=%3)")
                 .arg(context.size())
                 .arg(extractable)
                 .arg(callLlm ? QStringLiteral("true") : QStringLiteral("false")));

    QList<core::Hotword> hotwords;
    std::optional<QString> phraseId;
    if (!context.isEmpty()) {
        // 5. Hotwords.
        if (callLlm) {
            if (page) {
                page->update([](MeetingPageFields& f) {
                    f.progressText = QStringLiteral("正在理解会议背景，提取专属热词...");
                });
            }
            run.step(QStringLiteral("before_hotwordExtract"));
            QCoro::Task<Attempt<QList<core::Hotword>>> extractedCall =
                attempt<QList<core::Hotword>>([api, context] { return api->hotwordExtract(context, true); });
            Attempt<QList<core::Hotword>> extracted = co_await std::move(extractedCall);
            if (extracted.ok()) {
                hotwords = *extracted.value;
                run.step(QStringLiteral("hotwordExtract_done (hotwords=%1)").arg(hotwords.size()));
            } else {
                core::logWarn(kTag, QStringLiteral("hotwordExtract failed, degrade to empty"),
                              core::describeApiError(extracted.error));
                run.step(QStringLiteral("hotwordExtract_failed"));
            }
        } else {
            run.step(QStringLiteral("hotwordExtract_skipped (extractable<20)"));
        }
        hotwords.append(shared::buildLocalHotwords(names, terms));
        run.step(QStringLiteral("hotwords_merged (total=%1)").arg(hotwords.size()));

        // 6. Phrase table.
        if (!hotwords.isEmpty()) {
            if (page) {
                page->update(
                    [](MeetingPageFields& f) { f.progressText = QStringLiteral("正在创建热词表..."); });
            }
            run.step(QStringLiteral("before_createPhrases"));
            QCoro::Task<Attempt<core::PhraseSetResult>> createdCall = attempt<core::PhraseSetResult>(
                [api, hotwords, meetingId] { return api->createPhrases(hotwords, meetingId); });
            Attempt<core::PhraseSetResult> created = co_await std::move(createdCall);
            if (created.ok()) {
                phraseId = created.value->phraseId;
                run.step(QStringLiteral("createPhrases_done (phraseId set)"));
            } else {
                core::logWarn(kTag, QStringLiteral("createPhrases failed, degrade to null"),
                              core::describeApiError(created.error));
                run.step(QStringLiteral("createPhrases_failed"));
            }
        }
    }

    // 7. Nothing starts once the page is gone.
    if (!page) {
        co_return;
    }
    page->update([](MeetingPageFields& f) { f.progressText = QStringLiteral("正在连接会议..."); });

    // 8. A cancel: only an id this start generated is marked aborted; a draft stays a draft.
    if (controller().cancelRequested()) {
        if (generated && !meetingId.isEmpty()) {
            QCoro::Task<Result<void>> aborting = meetings->markAborted(meetingId);
            const Result<void> aborted = co_await std::move(aborting);
            if (aborted.isErr()) {
                core::logWarn(
                    kTag,
                    QStringLiteral("取消会议后 markAborted 失败（下次启动 cleanup_other_orphans 兜底）"),
                    aborted.error().toText());
            }
        }
        co_return;
    }

    // 9. The native start.
    run.step(QStringLiteral("before_meetingStart"));
    QCoro::Task<Result<QString>> starting =
        meetings->start(meetingId, title, agenda, participants, phraseId,
                        hotwords.isEmpty() ? std::nullopt : std::optional(hotwords));
    const Result<QString> started = co_await std::move(starting);
    run.step(QStringLiteral("meetingStart_done"));
    if (started.isErr()) {
        if (!page) {
            co_return;
        }
        const QString message = core::errorMessageFor(started.error());
        page->update([&](MeetingPageFields& f) {
            f.busy = false;
            f.starting = false;
            f.initError = message;
        });
        run.step(QStringLiteral("meetingStart_failed (total=%1ms)").arg(run.elapsedMs()));
        kit::showAppError(page, message);
        co_return;
    }
    // The core records now: the controller and the materials follow whether or not the page is
    // still there, so no meeting records unseen.
    const QString id = started.value();
    if (page) {
        page->update([&](MeetingPageFields& f) {
            f.meetingId = id;
            f.busy = false;
            f.starting = false;
        });
    }
    controller().markStarted(id);
    run.step(QStringLiteral("meetingStart_success (total=%1ms)").arg(run.elapsedMs()));
    clearPreMeetingDraft();
    if (page) {
        platform::detach(QStringLiteral("meeting_page"), loadSpeakers(page, id));
    }
    if (!snapshot.materials.isEmpty() || snapshot.draftMeetingId) {
        platform::detach(QStringLiteral("meeting_page"), persistPreMeetingMaterials(page, snapshot, id));
    }
}

QCoro::Task<void> startSequenceBody(QPointer<MeetingPage> page, shell::PreMeetingSnapshot snapshot,
                                    StartRun run)
{
    QCoro::Task<void> running = runStartSequence(page, std::move(snapshot), run);
    co_await std::move(running);
}

QCoro::Task<void> autoStart(QPointer<MeetingPage> page, shell::PreMeetingSnapshot snapshot)
{
    QCoro::Task<ConsentGateResult> asking = ensureSensitiveConsentGate(page.data());
    const ConsentGateResult gate = co_await std::move(asking);
    if (gate != ConsentGateResult::granted) {
        if (gate == ConsentGateResult::declined) {
            core::logInfo(kTag, QStringLiteral("敏感信息单独同意未给出，本次会议不启动云端转写"));
            if (page) {
                kit::showAppError(page, QStringLiteral("未同意敏感信息处理，本次未启动转写"));
            }
        } else {
            core::logInfo(
                kTag,
                QStringLiteral("敏感同意门控未通过（%1），本次会议不启动").arg(consentGateResultText(gate)));
        }
        if (page) {
            auto router = platform::providers().read(platform::routerProvider);
            if (router && router->canPop()) {
                router->pop();
            } else {
                page->goTo(shell::locations::preMeeting);
            }
        }
        co_return;
    }
    StartRun run{platform::appClock().nowMs()};
    if (page) {
        page->update([](MeetingPageFields& f) {
            f.busy = true;
            f.starting = true;
            f.progressText = QStringLiteral("正在准备会议...");
        });
    }
    run.step(QStringLiteral("autoStart_enter"));
    QCoro::Task<Result<void>> locked = controller().runExclusive<void>(
        [page, snapshot, run] { return startSequenceBody(page, snapshot, run); });
    const Result<void> done = co_await std::move(locked);
    if (done.isErr()) {
        core::logWarn(kTag, QStringLiteral("_autoStart: lock not taken"), done.error().toText());
    }
}

// ---- resume, re-attach, paused return --------------------------------------------------------------

// Asks before cancelling a preparation that holds the lock; true when the caller may go on.
QCoro::Task<bool> lockCheck(QPointer<MeetingPage> page)
{
    if (!controller().isLockHeld()) {
        co_return true;
    }
    QCoro::Task<std::optional<bool>> asking = kit::showConfirmDialog(
        page.data(), QStringLiteral("恢复"), QStringLiteral("是否取消当前准备并恢复此场会议？"),
        QStringLiteral("当前会议正在准备中"));
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true) {
        co_return false;
    }
    controller().cancelPending();
    QCoro::Task<Result<void>> waiting = controller().waitPending();
    const Result<void> waited = co_await std::move(waiting);
    (void)waited;
    co_return true;
}

void startLoads(QPointer<MeetingPage> page, const QString& id)
{
    platform::detach(QStringLiteral("meeting_page"), loadFinals(page, id));
    platform::detach(QStringLiteral("meeting_page"), loadSpeakers(page, id));
}

QCoro::Task<void> resumeMeeting(QPointer<MeetingPage> page, QString id)
{
    QCoro::Task<bool> checking = lockCheck(page);
    if (!co_await std::move(checking)) {
        co_return;
    }
    if (page) {
        page->update([](MeetingPageFields& f) {
            f.busy = true;
            f.starting = true;
            f.progressText = QStringLiteral("正在恢复会议...");
        });
    }
    QCoro::Task<Result<void>> resuming = controller().resume(id);
    const Result<void> resumed = co_await std::move(resuming);
    if (!page) {
        co_return;
    }
    if (resumed.isOk()) {
        page->update([&](MeetingPageFields& f) {
            f.meetingId = id;
            f.busy = false;
            f.starting = false;
        });
        startLoads(page, id);
        co_return;
    }
    const QString text = resumed.error().message().isEmpty() ? core::errorMessageFor(resumed.error())
                                                             : resumed.error().message();
    page->update([&](MeetingPageFields& f) {
        f.busy = false;
        f.starting = false;
        f.initError = text;
    });
    kit::showAppError(page, text);
    QCoro::Task<void> reloading = platform::providers().notifier(shared::meetingsListProvider).load();
    co_await std::move(reloading);
    if (page) {
        page->goTo(shell::locations::meetings);
    }
}

QCoro::Task<void> resumePausedMeeting(QPointer<MeetingPage> page, QString id);

QCoro::Task<void> resumeActiveMeeting(QPointer<MeetingPage> page, QString id)
{
    QCoro::Task<bool> checking = lockCheck(page);
    if (!co_await std::move(checking)) {
        co_return;
    }
    const auto api = port();
    QCoro::Task<Attempt<bool>> aliveCall = attempt<bool>([api] { return api->isDriverAlive(); });
    Attempt<bool> alive = co_await std::move(aliveCall);
    bool isAlive = true;
    if (alive.ok()) {
        isAlive = *alive.value;
    } else {
        core::logWarn(kTag,
                      QStringLiteral("isDriverAlive failed, assume alive (fail-safe): %1")
                          .arg(core::describeError(alive.error)),
                      core::describeApiError(alive.error));
    }
    if (!page) {
        co_return;
    }
    if (isAlive) {
        page->update([&](MeetingPageFields& f) {
            f.meetingId = id;
            f.busy = false;
            f.starting = false;
        });
        controller().markRecording(id);
        startLoads(page, id);
        co_return;
    }
    if (!controller().state().isMeetingPaused) {
        kit::showAppSnackBar(page, QStringLiteral("检测到录制已中断，正在恢复"));
        QCoro::Task<void> resuming = resumeMeeting(page, id);
        co_await std::move(resuming);
        co_return;
    }
    core::logInfo(kTag, QStringLiteral("resume-active: driver dead but meeting paused, keep paused"));
    QCoro::Task<void> returning = resumePausedMeeting(page, id);
    co_await std::move(returning);
}

QCoro::Task<void> resumePausedMeeting(QPointer<MeetingPage> page, QString id)
{
    using core::MeetingStateStatus;
    const auto last = platform::providers().read(core::meetingStateStreamProvider).lastItem();
    if (last && last->meetingId == id) {
        switch (last->status) {
        case MeetingStateStatus::importing:
            if (page) {
                auto router = platform::providers().read(platform::routerProvider);
                router->go(shell::locations::importing, platform::RouteExtra::of(id));
            }
            co_return;
        case MeetingStateStatus::ended:
        case MeetingStateStatus::archived:
        case MeetingStateStatus::aborted:
        case MeetingStateStatus::generating:
        case MeetingStateStatus::durationLimitReached:
            core::logInfo(kTag, QStringLiteral("paused-return: meeting no longer paused (%1), go postmeeting")
                                    .arg(platform::toText(last->status)));
            if (page) {
                page->goTo(shell::postMeetingLocation(id));
            }
            co_return;
        case MeetingStateStatus::recording:
        case MeetingStateStatus::durationLimitApproaching:
            if (!last->persistFailed) {
                core::logInfo(kTag,
                              QStringLiteral("paused-return: meeting resumed elsewhere, resume active UI"));
                QCoro::Task<void> attaching = resumeActiveMeeting(page, id);
                co_await std::move(attaching);
                co_return;
            }
            core::logInfo(
                kTag,
                QStringLiteral("paused-return: recording is persist-placeholder broadcast, keep paused"));
            break;
        case MeetingStateStatus::paused:
            break;
        }
    }
    const std::optional<QString> current = controller().state().currentRecordingId;
    if (!current || *current == id) {
        QCoro::Task<bool> checking = lockCheck(page);
        if (!co_await std::move(checking)) {
            co_return;
        }
        if (!page) {
            co_return;
        }
        platform::providers().notifier(liveTranscriptProvider).resetTranscript();
        page->update([&](MeetingPageFields& f) {
            f.meetingId = id;
            f.busy = false;
            f.starting = false;
        });
        controller().markPaused(id);
        startLoads(page, id);
        co_return;
    }
    core::logInfo(
        kTag,
        QStringLiteral("paused-return cross-meeting: prev=%1 target=%2, degrade resume").arg(*current, id));
    QCoro::Task<void> resuming = resumeMeeting(page, id);
    co_await std::move(resuming);
}

void reportEntryFailure(QPointer<MeetingPage> page, const QString& name, std::exception_ptr failure)
{
    core::logWarn(kTag, QStringLiteral("%1 failed: %2").arg(name, core::describeError(failure)),
                  core::describeApiError(failure));
    if (!page) {
        return;
    }
    const QString message = userMessageOf(failure).value_or(QStringLiteral("初始化失败，请重试"));
    page->update([&](MeetingPageFields& f) {
        f.busy = false;
        f.starting = false;
        f.initError = message;
    });
}

QCoro::Task<void> confirmForceEnd(QPointer<MeetingPage> page, QString id)
{
    kit::ConfirmDialogOptions options;
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking =
        kit::showConfirmDialog(page.data(), QStringLiteral("强制结束"),
                               QStringLiteral("已失败 3 次，是否强制标记结束？（会议数据可能丢失）"),
                               QStringLiteral("结束会议失败"), options);
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true || !page) {
        co_return;
    }
    QCoro::Task<Result<void>> aborting = meetingService()->markAborted(id);
    const Result<void> aborted = co_await std::move(aborting);
    if (!page) {
        co_return;
    }
    if (aborted.isOk()) {
        controller().markStopped();
        page->goTo(shell::postMeetingLocation(id));
        co_return;
    }
    core::logWarn(kTag, QStringLiteral("强制结束 markAborted 失败"), aborted.error().toText());
    kit::showAppError(page, QStringLiteral("强制结束失败，请重启应用"));
}

// ---- stars -----------------------------------------------------------------------------------------

QCoro::Task<void> loadKeyed(QPointer<MeetingPage> page, QString meetingId)
{
    const auto api = port();
    QCoro::Task<Attempt<QList<core::KeySegment>>> keyedCall =
        attempt<QList<core::KeySegment>>([api, meetingId] { return api->getKeySegments(meetingId); });
    Attempt<QList<core::KeySegment>> keyed = co_await std::move(keyedCall);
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
    int pending = 0;
    bool confirmed = false;
};

QHash<QString, StarTrack>& starTracks()
{
    static QHash<QString, StarTrack> tracks;
    return tracks;
}

void beginStar(const QString& segmentId, bool replaced)
{
    auto found = starTracks().find(segmentId);
    if (found == starTracks().end()) {
        found = starTracks().insert(segmentId, StarTrack{0, replaced});
    }
    ++found->pending;
}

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
    const bool confirmed = track.confirmed;
    starTracks().remove(segmentId);
    return confirmed;
}

} // namespace

QCoro::Task<void> dispatchEntry(QPointer<MeetingPage> page)
{
    if (!page) {
        co_return;
    }
    const std::optional<shell::MeetingEntry> entry = page->entry();
    const std::optional<QString> current = controller().state().currentRecordingId;
    bool concernsCurrent = false;
    if (entry) {
        if (const auto* resume = std::get_if<shell::ResumeEntry>(&*entry)) {
            concernsCurrent = current && resume->meetingId == *current;
        } else if (const auto* paused = std::get_if<shell::PausedReturnEntry>(&*entry)) {
            concernsCurrent = current && paused->meetingId == *current;
        }
    }
    if (!concernsCurrent) {
        platform::providers().notifier(liveTranscriptProvider).resetTranscript();
        controller().resetFlags();
    }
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
    page->update([](MeetingPageFields& f) {
        f.busy = false;
        ++f.endFailures;
    });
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
    if (finals.isErr()) {
        core::logWarn(kTag, QStringLiteral("loadFinals failed: %1").arg(codeText(finals.error())),
                      finals.error().toText());
        kit::showAppError(page,
                          QStringLiteral("历史转写加载失败：%1").arg(core::errorMessageFor(finals.error())));
        co_return;
    }
    platform::providers().notifier(liveTranscriptProvider).setFinals(finals.value());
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
    if (speakers.isErr()) {
        core::logWarn(kTag, QStringLiteral("loadSpeakers failed: %1").arg(codeText(speakers.error())),
                      speakers.error().toText());
        kit::showAppError(page,
                          QStringLiteral("说话人加载失败：%1").arg(core::errorMessageFor(speakers.error())));
        co_return;
    }
    QList<shared::SpeakerEntry> entries;
    for (const core::SpeakerRecord& record : speakers.value()) {
        entries.append(shared::toSpeakerEntry(record));
    }
    platform::providers().notifier(shared::speakersProvider).setSpeakers(std::move(entries));
}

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
        platform::providers().notifier(liveTranscriptProvider).setSegmentKey(segmentId, *restore);
    }
    if (page) {
        kit::showAppError(page, QStringLiteral("标记保存失败，请重试"));
    }
}

} // namespace norvale::capture

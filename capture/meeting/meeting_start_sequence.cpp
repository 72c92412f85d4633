// The live page's start of a new meeting from the pre-meeting form: the consent gate, the hotword
// table, the native start, the form's materials stored with the meeting.
//
// Like every flow of the page it holds a QPointer to the page and checks it after every await.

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

namespace norvale::capture::flows {

using core::attempt;
using core::Attempt;
using core::Result;

namespace {

// One start: its stopwatch on the app clock.
struct StartRun {
    // Set once in autoStart, before the lock is requested, so the times include a wait for the
    // lock.
    qint64 startedAtMs = 0;
    // Measured from the start of the run, not from the previous step: with startedAtMs 1000 and
    // the clock at 1250 it gives 250. The duration of a single step is the difference between two
    // log lines.
    qint64 elapsedMs() const { return platform::appClock().nowMs() - startedAtMs; }
    void step(const QString& step) const
    {
        core::logInfo(kTag, QStringLiteral("⏱️ [%1] delta=%2ms").arg(step).arg(elapsedMs()));
    }
};

} // namespace

// ---- materials -------------------------------------------------------------------------------------

QCoro::Task<void> persistPreMeetingMaterials(QPointer<MeetingPage> page, shell::PreMeetingSnapshot snapshot,
                                             QString meetingId)
{
    // Brings the stored materials in line with the form after the meeting has started. It runs
    // detached, and its failures end in the log or a notice, so they do not touch the recording.
    // The page serves for notices alone; storing goes on without it.
    const auto api = port();
    // Begins as the full form list and shrinks only when a draft's stored materials could be read.
    QList<core::PreMeetingMaterialInput> toInsert = snapshot.materials;
    if (snapshot.draftMeetingId) {
        // A started draft keeps what the form still lists: read what is stored, drop by id only what
        // the form dropped, insert only the new ones. Nothing is deleted when the list is unknown.
        QCoro::Task<Attempt<QList<core::MaterialRecord>>> storedCall =
            attempt<QList<core::MaterialRecord>>([api, meetingId] { return api->listMaterials(meetingId); });
        Attempt<QList<core::MaterialRecord>> stored = co_await std::move(storedCall);
        // With the stored list unknown, toInsert stays complete, so the insert below is offered
        // materials that may be stored already. Its result counts the ones it skipped or replaced.
        if (!stored.ok()) {
            core::logWarn(kTag, QStringLiteral("deletePreMeetingMaterials failed (降级继续)"),
                          core::describeApiError(stored.error));
        } else {
            // A stored record's id is compared with the form's materialKey. With form keys a and c
            // and stored ids a and b, b is deleted, a is left alone and c is inserted.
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
                // A failed delete is logged and the loop goes on, so one bad record does not block
                // the others or the insert.
                if (!dropped.ok()) {
                    core::logWarn(kTag, QStringLiteral("deletePreMeetingMaterials failed (降级继续)"),
                                  core::describeApiError(dropped.error));
                }
            }
            // Must follow the loop, because storedIds is complete only then. Filtering earlier
            // would insert materials that are already stored.
            toInsert.removeIf(
                [&](const core::PreMeetingMaterialInput& m) { return storedIds.contains(m.materialKey); });
        }
    }
    // Reached when the form lists nothing or when a draft's materials are all stored already;
    // neither case needs a call or a notice.
    if (toInsert.isEmpty()) {
        co_return;
    }
    QCoro::Task<Attempt<core::MaterialInsertResult>> insertedCall = attempt<core::MaterialInsertResult>(
        [api, meetingId, toInsert] { return api->insertPreMeetingMaterials(meetingId, toInsert); });
    Attempt<core::MaterialInsertResult> inserted = co_await std::move(insertedCall);
    // Here the call itself failed, so no counts exist and a single general error stands for the
    // whole list. Failures of single materials arrive as failedCount in a successful result.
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
    // Gathers the outcomes into one snack bar. With 2 skipped, 1 failed and 0 replaced it shows
    // two notes joined by "；"; with all three at zero nothing is shown.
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
    // The body that runs under the controller's lock. Steps up to the phrase table prepare input
    // for the native start and mostly degrade on failure: no hotwords or no phrase table still
    // gives a meeting. Losing the page is tolerated until step 7, stops the sequence there, and is
    // tolerated again once the core records.
    const auto api = port();
    const auto meetings = meetingService();
    // 1. Release a previous meeting.
    if (const auto previous = controller().state().currentRecordingId) {
        // Copied before the await, as the controller's state may change while the abort is
        // running.
        const QString id = *previous;
        core::logInfo(kTag, QStringLiteral("会中开新会议：释放上一场 %1").arg(id));
        QCoro::Task<Result<void>> releasing = meetings->markAborted(id);
        const Result<void> released = co_await std::move(releasing);
        if (released.isOk()) {
            core::logInfo(kTag, QStringLiteral("上一场 %1 已释放").arg(id));
            if (page) {
                kit::showAppSnackBar(page, QStringLiteral("上一场会议已中断，可在会议记录中查看"));
            }
        } else {
            core::logWarn(
                kTag,
                QStringLiteral("释放上一场 %1 失败（best-effort）: %2").arg(id, codeText(released.error())),
                released.error().toText());
        }
        // Runs after success and failure alike, so a previous meeting that cannot be marked
        // aborted does not hold up the new one.
        controller().markStopped();
    }
    run.step(QStringLiteral("release_prev_done"));

    // 2. The meeting id; a failure here ends the sequence.
    const bool generated = !snapshot.draftMeetingId.has_value();
    QString meetingId;
    if (snapshot.draftMeetingId) {
        meetingId = *snapshot.draftMeetingId;
    } else {
        // Called without attempt(), unlike the hotword calls below, so an exception leaves this
        // coroutine and no later step runs.
        QCoro::Task<QString> generating = api->generateMeetingId();
        meetingId = co_await std::move(generating);
    }
    run.step(QStringLiteral("generateMeetingId_done"));

    // 3. Context.
    const std::optional<QString> title = presentText(snapshot.title);
    const std::optional<QString> agenda = presentText(snapshot.agenda);
    // An empty list is passed on as an absent value, so the start and the hotword helpers see "no
    // participants" in one form.
    const std::optional<QList<core::Participant>> participants =
        snapshot.participants.isEmpty() ? std::nullopt : std::optional(snapshot.participants);
    const QString materialsText = shared::joinMaterialTexts(snapshot.materials);
    const QStringList names = shared::participantNames(participants);
    QStringList terms;
    {
        auto config = platform::providers().read(core::configServiceProvider);
        QCoro::Task<Result<std::optional<QStringList>>> reading = config->getWorkBackground();
        const Result<std::optional<QStringList>> background = co_await std::move(reading);
        // A failed read and a missing background both leave terms empty, and the start goes on
        // without them.
        if (background.isOk() && background.value()) {
            terms = *background.value();
        }
    }
    const std::optional<QString> materials = presentText(materialsText);
    const QString context = shared::buildHotwordContext(title, agenda, names, terms, materials);
    // Counts title, agenda and materials but not names or terms. Those two become local hotwords
    // further down without the extraction call.
    const qsizetype extractable = shared::extractableLength(title, agenda, materials);
    // A length of 19 skips the extraction and 20 runs it. A long list of names does not tip the
    // balance, since names make the context longer but not extractable.
    const bool callLlm = extractable >= 20;
    run.step(QStringLiteral("hotwordText_built (chars=%1, extractable=%2, callLlm=%3)")
                 .arg(context.size())
                 .arg(extractable)
                 .arg(callLlm ? QStringLiteral("true") : QStringLiteral("false")));

    QList<core::Hotword> hotwords;
    std::optional<QString> phraseId;
    // With an empty context both hotwords and phraseId stay empty, and the native start receives
    // an absent value for each.
    if (!context.isEmpty()) {
        // 5. Hotwords.
        if (callLlm) {
            if (page) {
                page->update([](MeetingPageFields& f) {
                    f.progressText = QStringLiteral("正在理解会议背景，提取专属热词...");
                });
            }
            run.step(QStringLiteral("before_hotwordExtract"));
            // attempt() turns an exception into a value, so a failed extraction can be logged and
            // passed over here.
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
        // Added after each of the three outcomes: extracted, failed or skipped. With 8 extracted
        // words and 3 local ones the total is 11; after a failed extraction the 3 local ones
        // remain.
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
            // On failure phraseId stays empty, but the hotwords are kept and still go to the
            // native start.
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
    // The draft's or the generated id is handed in, and the steps after success use the id this
    // call returns.
    QCoro::Task<Result<QString>> starting =
        meetings->start(meetingId, title, agenda, participants, phraseId,
                        hotwords.isEmpty() ? std::nullopt : std::optional(hotwords));
    const Result<QString> started = co_await std::move(starting);
    run.step(QStringLiteral("meetingStart_done"));
    // The failure returns before clearPreMeetingDraft, so the form keeps its content for another
    // try. Step 1 is not undone: a previous meeting stays released.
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
    // The materials are stored from the snapshot, which is a separate copy, so emptying the form
    // here loses nothing they need.
    clearPreMeetingDraft();
    if (page) {
        platform::detach(QStringLiteral("meeting_page"), loadSpeakers(page, id));
    }
    // A started draft goes through even with an empty list: the user may have removed materials
    // that are still stored, and those have to be deleted.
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

// Asks for consent before taking the lock or showing progress, so a refusal has nothing to undo.
// When granted, it runs the sequence through runExclusive, which keeps it apart from other work
// under the controller's lock.
QCoro::Task<void> autoStart(QPointer<MeetingPage> page, shell::PreMeetingSnapshot snapshot)
{
    QCoro::Task<ConsentGateResult> asking = ensureSensitiveConsentGate(page.data());
    const ConsentGateResult gate = co_await std::move(asking);
    if (gate != ConsentGateResult::granted) {
        // An explicit refusal is shown to the user; the other outcomes are only logged. Both then
        // leave the page.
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
            // Goes back if there is a page to return to. Without a router, or with nothing to pop,
            // it opens the pre-meeting page directly.
            if (router && router->canPop()) {
                router->pop();
            } else {
                page->goTo(shell::locations::preMeeting);
            }
        }
        co_return;
    }
    // The stopwatch starts after the consent gate, so the time spent on that question is not
    // counted.
    StartRun run{platform::appClock().nowMs()};
    if (page) {
        page->update([](MeetingPageFields& f) {
            f.busy = true;
            f.starting = true;
            f.progressText = QStringLiteral("正在准备会议...");
        });
    }
    run.step(QStringLiteral("autoStart_enter"));
    // The lambda is a plain function, not a coroutine. startSequenceBody takes its arguments by
    // value and so keeps its own copies, which lets it go on after the lambda is gone.
    QCoro::Task<Result<void>> locked = controller().runExclusive<void>(
        [page, snapshot, run] { return startSequenceBody(page, snapshot, run); });
    const Result<void> done = co_await std::move(locked);
    if (done.isErr()) {
        core::logWarn(kTag, QStringLiteral("_autoStart: lock not taken"), done.error().toText());
    }
}

} // namespace norvale::capture::flows

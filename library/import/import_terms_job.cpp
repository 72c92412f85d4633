/*
 * Gathers hotwords for a meeting in stages, each of which may fail without stopping the next.
 * Participant names and stored terms are combined with the meeting texts into a context, which
 * goes to extraction unless the history is used. The result is joined with local hotwords and
 * registered as a phrase set, and the meeting is then marked with whatever came out. The page may
 * vanish at any co_await, so its pointer is tested anew before each report.
 */
#include "library/import/import_terms_job.h"

#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "library/import/import_page_state.h"
#include "shared/meeting_form/hotword_pipeline.h"

namespace norvale::library {

namespace {

const QString kTag = QStringLiteral("importing");

using core::attempt;
using core::Attempt;

// An error that holds no ApiError gives false, so the caller logs it as a real failure rather than
// as a disabled feature.
bool isCloudDisabled(std::exception_ptr error)
{
    const std::optional<core::ApiError> apiError = core::apiErrorOf(std::move(error));
    return apiError && apiError->code() == QStringLiteral("CLOUD_DISABLED");
}

} // namespace

QCoro::Task<void> runImportTerms(ImportTermsJob job, QPointer<ImportPageState> page)
{
    QString contextText;
    QStringList names;
    QStringList terms;
    try {
        names = shared::participantNames(job.participants);
        QCoro::Task<core::Result<std::optional<QStringList>>> reading = job.config->getWorkBackground();
        const core::Result<std::optional<QStringList>> stored = co_await std::move(reading);
        // An error result and a missing value both leave the terms empty; neither counts as a
        // failed assembly.
        if (stored.isOk()) {
            terms = stored.value().value_or(QStringList());
        }
        contextText = shared::buildHotwordContext(job.title, job.agenda, names, terms, job.materialsText);
    } catch (...) {
        core::logError(kTag, QStringLiteral("hotword input assembly failed: ") +
                                 core::describeError(std::current_exception()));
        if (page) {
            page->markTermsSkipped();
        }
        // The job goes on after a failure here: names or terms already filled in still become
        // local hotwords below.
        contextText.clear();
    }

    const std::shared_ptr<core::ApiPort> port = job.port;
    const QString meetingId = job.meetingId;
    // With the limit of 20, a length of 19 takes the history and 20 the extraction. The length is
    // the one given with the job, not that of contextText.
    const bool fromHistory = job.contextLength < kMinExtractableLength;
    QCoro::Task<Attempt<QList<core::Hotword>>> extracting =
        attempt<QList<core::Hotword>>([port, fromHistory, contextText] {
            return fromHistory ? port->historyHotwords() : port->hotwordExtract(contextText, false);
        });
    const Attempt<QList<core::Hotword>> extracted = co_await std::move(extracting);
    if (!extracted.ok()) {
        if (page) {
            page->markTermsSkipped();
        }
        if (isCloudDisabled(extracted.error)) {
            core::logInfo(kTag, QStringLiteral("云端功能已停用，跳过热词提取"));
        } else {
            core::logError(kTag, QStringLiteral("import hotwords failed: ") +
                                     core::describeApiError(extracted.error));
        }
    }

    QList<core::Hotword> hotwords = extracted.value.value_or(QList<core::Hotword>());
    // Local hotwords are added after a failed extraction too, so names and terms still reach the
    // phrase set.
    hotwords.append(shared::buildLocalHotwords(names, terms, kTag));

    QString phraseId;
    if (!hotwords.isEmpty()) {
        QCoro::Task<Attempt<core::PhraseSetResult>> creating = attempt<core::PhraseSetResult>(
            [port, hotwords, meetingId] { return port->createPhrases(hotwords, meetingId); });
        const Attempt<core::PhraseSetResult> created = co_await std::move(creating);
        if (created.ok()) {
            phraseId = created.value->phraseId;
        } else {
            core::logError(kTag,
                           QStringLiteral("createPhrases failed: ") + core::describeApiError(created.error));
        }
    }
    // This runs even without hotwords or after createPhrases failed; phraseId is then still empty.
    QCoro::Task<Attempt<void>> marking = attempt<void>([port, meetingId, phraseId, hotwords] {
        return port->markPhrasesDone(meetingId, phraseId, hotwords);
    });
    const Attempt<void> marked = co_await std::move(marking);
    if (!marked.ok()) {
        core::logError(kTag, QStringLiteral("markPhrasesDone failed: %1: %2")
                                 .arg(meetingId, core::describeApiError(marked.error)));
    }
    if (page) {
        page->onTermsStepEnded();
    }
}

} // namespace norvale::library

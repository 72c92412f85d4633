#include "library/import/import_terms_job.h"

#include "capture/hotword/hotword_pipeline.h"
#include "core/bridge/core_errors.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "library/import/import_page_state.h"

namespace norvale::library {

namespace {

const QString kTag = QStringLiteral("importing");

bool isCloudDisabled(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiError& apiError) {
        return apiError.code() == QStringLiteral("CLOUD_DISABLED");
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<void> runImportTerms(ImportTermsJob job, QPointer<ImportPageState> page)
{
    QString contextText;
    QStringList names;
    QStringList terms;
    try {
        names = capture::participantNames(job.participants);
        QCoro::Task<core::Result<std::optional<QStringList>>> reading = job.config->getWorkBackground();
        const core::Result<std::optional<QStringList>> stored = co_await std::move(reading);
        if (stored.isOk()) {
            terms = stored.value().value_or(QStringList());
        }
        contextText = capture::buildHotwordContext(job.title, job.agenda, names, terms, job.materialsText);
    } catch (...) {
        core::logError(kTag, QStringLiteral("hotword input assembly failed: ") +
                                 core::describeError(std::current_exception()));
        if (page) {
            page->markTermsSkipped();
        }
        contextText.clear();
    }

    QList<core::Hotword> extracted;
    try {
        if (job.contextLength < kMinExtractableLength) {
            QCoro::Task<QList<core::Hotword>> history = job.port->historyHotwords();
            extracted = co_await std::move(history);
        } else {
            QCoro::Task<QList<core::Hotword>> extraction = job.port->hotwordExtract(contextText, false);
            extracted = co_await std::move(extraction);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (page) {
            page->markTermsSkipped();
        }
        if (isCloudDisabled(error)) {
            core::logInfo(kTag, QStringLiteral("云端功能已停用，跳过热词提取"));
        } else {
            core::logError(kTag, QStringLiteral("import hotwords failed: ") + core::describeApiError(error));
        }
        extracted.clear();
    }

    QList<core::Hotword> hotwords = extracted;
    hotwords.append(capture::buildLocalHotwords(names, terms, kTag));

    QString phraseId;
    if (!hotwords.isEmpty()) {
        try {
            QCoro::Task<core::PhraseSetResult> creating = job.port->createPhrases(hotwords, job.meetingId);
            phraseId = (co_await std::move(creating)).phraseId;
        } catch (...) {
            core::logError(kTag, QStringLiteral("createPhrases failed: ") +
                                     core::describeApiError(std::current_exception()));
            phraseId.clear();
        }
    }
    try {
        QCoro::Task<void> marking = job.port->markPhrasesDone(job.meetingId, phraseId, hotwords);
        co_await std::move(marking);
    } catch (...) {
        core::logError(kTag, QStringLiteral("markPhrasesDone failed: %1: %2")
                                 .arg(job.meetingId, core::describeApiError(std::current_exception())));
    }
    if (page) {
        page->onTermsStepEnded();
    }
}

} // namespace norvale::library

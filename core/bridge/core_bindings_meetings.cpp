/*
 * Turns meeting, capture, transcript, material and hotword requests into calls on the native core,
 * keeping no meeting state of its own. Each member names a function descriptor and lists the
 * arguments, and the result type given to call or openStream selects the decoder for the reply.
 * These templates take arbitrary argument lists, so the compiler does not check order or types
 * against the native side. Calls are dispatched at once, not when the task is awaited; a call that
 * depends on an earlier one must therefore wait for that task first.
 */
#include "core/bridge/core_bindings.h"

// The bindings of the meeting, live capture, transcript, materials and hotword functions: the handle first,
// then the arguments in wire order.

namespace norvale::core {

// ---- Meetings and live capture ----

QCoro::Task<QString> CoreBindings::generateMeetingId(const QuastelApi& api)
{
    return call<QString>(core_functions::generateMeetingId, api);
}

QCoro::Task<QString> CoreBindings::meetingStart(const QuastelApi& api, const QString& meetingId,
                                                const std::optional<QString>& title,
                                                const std::optional<QString>& agenda,
                                                const std::optional<QList<Participant>>& participants,
                                                const std::optional<QString>& phraseTableId,
                                                const std::optional<QList<Hotword>>& hotwords)
{
    // Optionals are handed to the encoder unchanged, which keeps absent and empty apart:
    // participants holding an empty QList goes in as a present list with no elements, while
    // std::nullopt goes in as no value.
    return call<QString>(core_functions::meetingStart, api, meetingId, title, agenda, participants,
                         phraseTableId, hotwords);
}

QCoro::Task<QString> CoreBindings::meetingSaveDraft(const QuastelApi& api,
                                                    const std::optional<QString>& draftId,
                                                    const QString& title,
                                                    const std::optional<QString>& agenda,
                                                    const std::optional<QList<Participant>>& participants,
                                                    const QList<PreMeetingMaterialInput>& materials)
{
    // Title and materials are not optional here, unlike agenda and participants, so a draft
    // without them passes an empty text and an empty list.
    return call<QString>(core_functions::meetingSaveDraft, api, draftId, title, agenda, participants,
                         materials);
}

QCoro::Task<void> CoreBindings::pause(const QuastelApi& api, const QString& meetingId)
{
    // With a void result nothing after the action byte of a successful reply is read, so
    // completion says only that the core reported success.
    return call<void>(core_functions::pause, api, meetingId);
}

QCoro::Task<void> CoreBindings::resume(const QuastelApi& api, const QString& meetingId)
{
    return call<void>(core_functions::resume, api, meetingId);
}

QCoro::Task<void> CoreBindings::endFast(const QuastelApi& api, const QString& meetingId)
{
    return call<void>(core_functions::endFast, api, meetingId);
}

QCoro::Task<void> CoreBindings::markAborted(const QuastelApi& api, const QString& meetingId)
{
    return call<void>(core_functions::markAborted, api, meetingId);
}

QCoro::Task<void> CoreBindings::reconnectNow(const QuastelApi& api, const QString& meetingId)
{
    return call<void>(core_functions::reconnectNow, api, meetingId);
}

QCoro::Task<bool> CoreBindings::setMicMuted(const QuastelApi& api, bool muted)
{
    // A false is an ordinary result and completes the task normally; a failure reported by the
    // core throws when the task is awaited, so callers have two outcomes to handle.
    return call<bool>(core_functions::setMicMuted, api, muted);
}

QCoro::Task<bool> CoreBindings::isDriverAlive(const QuastelApi& api)
{
    return call<bool>(core_functions::isDriverAlive, api);
}

QCoro::Task<void> CoreBindings::cleanupOtherOrphans(const QuastelApi& api, const QString& keepMeetingId)
{
    return call<void>(core_functions::cleanupOtherOrphans, api, keepMeetingId);
}

QCoro::Task<void> CoreBindings::deleteMeeting(const QuastelApi& api, const QString& meetingId)
{
    return call<void>(core_functions::deleteMeeting, api, meetingId);
}

platform::Stream<ImportProgress>
CoreBindings::importAudioUpload(const QuastelApi& api, const QString& filePath, const QString& meetingId,
                                const QString& title, const QString& agenda,
                                const QList<Participant>& participants,
                                const QList<PreMeetingMaterialInput>& materials)
{
    // The set-up reply carries a text, hence QString as SetupResult; watchSetup awaits it and
    // drops it, so the caller never receives that text. An exception before the dispatch cancels
    // the sink and is thrown from this call, whereas a later set-up failure arrives on the
    // returned stream as an error item.
    return openStream<ImportProgress, QString>(core_functions::importAudioUpload, api, filePath, meetingId,
                                               title, agenda, participants, materials, kEventSink);
}

// ---- Live transcript, speakers and segments ----

platform::Stream<TranscriptEvent> CoreBindings::transcriptStream(const QuastelApi& api)
{
    // Each call opens its own sink and sends its own set-up request, so two callers do not share
    // one stream through this binding.
    return openStream<TranscriptEvent>(core_functions::transcriptStream, api, kEventSink);
}

QCoro::Task<QList<SegmentRecord>> CoreBindings::getFinalSegments(const QuastelApi& api,
                                                                 const QString& meetingId)
{
    // The list is decoded as a whole before the task completes, so an element that fails to decode
    // fails the task and no partial list is returned.
    return call<QList<SegmentRecord>>(core_functions::getFinalSegments, api, meetingId);
}

QCoro::Task<QList<KeySegment>> CoreBindings::getKeySegments(const QuastelApi& api, const QString& meetingId)
{
    return call<QList<KeySegment>>(core_functions::getKeySegments, api, meetingId);
}

QCoro::Task<void> CoreBindings::setSegmentKeyed(const QuastelApi& api, const QString& meetingId,
                                                const QString& segmentId, bool keyed)
{
    return call<void>(core_functions::setSegmentKeyed, api, meetingId, segmentId, keyed);
}

QCoro::Task<QList<SpeakerRecord>> CoreBindings::getSpeakers(const QuastelApi& api, const QString& meetingId)
{
    return call<QList<SpeakerRecord>>(core_functions::getSpeakers, api, meetingId);
}

QCoro::Task<void> CoreBindings::labelSpeaker(const QuastelApi& api, const QString& meetingId, qint32 speaker,
                                             const std::optional<QString>& label)
{
    // The label is passed even when it is std::nullopt, because arguments are positional: leaving
    // it out would shorten the buffer rather than clear the label.
    return call<void>(core_functions::labelSpeaker, api, meetingId, speaker, label);
}

// ---- Meeting materials ----

QCoro::Task<MaterialInfo> CoreBindings::materialInfo(const QuastelApi& api, const QString& filePath)
{
    return call<MaterialInfo>(core_functions::materialInfo, api, filePath);
}

QCoro::Task<MaterialInsertResult>
CoreBindings::insertPreMeetingMaterials(const QuastelApi& api, const QString& meetingId,
                                        const QList<PreMeetingMaterialInput>& materials)
{
    // PreMeetingMaterialInput is also sent by meetingSaveDraft and importAudioUpload, so a change
    // to how that record is encoded affects those calls too.
    return call<MaterialInsertResult>(core_functions::insertPreMeetingMaterials, api, meetingId, materials);
}

QCoro::Task<void> CoreBindings::deletePreMeetingMaterials(const QuastelApi& api, const QString& meetingId)
{
    return call<void>(core_functions::deletePreMeetingMaterials, api, meetingId);
}

QCoro::Task<QList<MaterialRecord>> CoreBindings::listMaterials(const QuastelApi& api,
                                                               const QString& meetingId)
{
    return call<QList<MaterialRecord>>(core_functions::listMaterials, api, meetingId);
}

QCoro::Task<void> CoreBindings::deleteMaterial(const QuastelApi& api, const QString& materialId)
{
    return call<void>(core_functions::deleteMaterial, api, materialId);
}

// ---- Hotwords ----

QCoro::Task<QList<Hotword>> CoreBindings::hotwordExtract(const QuastelApi& api, const QString& context,
                                                         bool fromLiveStart)
{
    return call<QList<Hotword>>(core_functions::hotwordExtract, api, context, fromLiveStart);
}

QCoro::Task<QList<Hotword>> CoreBindings::historyHotwords(const QuastelApi& api)
{
    return call<QList<Hotword>>(core_functions::historyHotwords, api);
}

QCoro::Task<PhraseSetResult>
CoreBindings::createPhrases(const QuastelApi& api, const QList<Hotword>& hotwords, const QString& meetingId)
{
    return call<PhraseSetResult>(core_functions::createPhrases, api, hotwords, meetingId);
}

QCoro::Task<void> CoreBindings::markPhrasesDone(const QuastelApi& api, const QString& meetingId,
                                                const QString& phraseTableId,
                                                const std::optional<QList<Hotword>>& hotwords)
{
    // The table id is a plain text here but an optional in meetingStart, so a value cannot be
    // carried between the two without converting the missing case.
    return call<void>(core_functions::markPhrasesDone, api, meetingId, phraseTableId, hotwords);
}

} // namespace norvale::core

/*
 * Turns typed calls into requests to the native core for a meeting's minutes and transcript, for
 * question topics and for open action items. Each method passes a descriptor from core_functions,
 * the handle and its own arguments to the shared call template, whose template argument names the
 * result type; ragAsk alone goes through openStream and gives back a stream. The methods check,
 * default and store nothing, so a value goes on just as the caller gave it.
 */
#include "core/bridge/core_bindings.h"

// The bindings of the minutes, transcript editing, question answering and action item functions: the handle
// first, then the arguments in wire order.

namespace norvale::core {

// ---- Minutes, renaming and sharing ----

QCoro::Task<bool> CoreBindings::hasNote(const QuastelApi& api, const QString& meetingId)
{
    // The core_functions:: prefix is required: inside this method a plain hasNote would find the
    // member function, not the descriptor with id 43.
    return call<bool>(core_functions::hasNote, api, meetingId);
}

QCoro::Task<bool> CoreBindings::isNoteGenerating(const QuastelApi& api, const QString& meetingId)
{
    // A plain return, not co_return: the method is no coroutine and only passes on the task that
    // call made. As a coroutine it would hold its arguments by reference across suspension, and a
    // caller's temporary could be gone by then.
    return call<bool>(core_functions::isNoteGenerating, api, meetingId);
}

QCoro::Task<QString> CoreBindings::exportNote(const QuastelApi& api, const QString& meetingId,
                                              const QString& format)
{
    // The format is not checked here, so an empty or unknown one is sent on like any other.
    return call<QString>(core_functions::exportNote, api, meetingId, format);
}

QCoro::Task<QString> CoreBindings::exportTranscript(const QuastelApi& api, const QString& meetingId)
{
    return call<QString>(core_functions::exportTranscript, api, meetingId);
}

QCoro::Task<void> CoreBindings::saveNote(const QuastelApi& api, const QString& meetingId,
                                         const QString& content)
{
    return call<void>(core_functions::saveNote, api, meetingId, content);
}

QCoro::Task<RegeneratedNote> CoreBindings::regenerateNote(const QuastelApi& api, const QString& meetingId,
                                                          const std::optional<SummaryStyle>& style)
{
    // An empty style is passed on as empty; no default style is chosen on this side.
    return call<RegeneratedNote>(core_functions::regenerateNote, api, meetingId, style);
}

QCoro::Task<ShareLink> CoreBindings::shareNote(const QuastelApi& api, const QString& meetingId,
                                               const QString& title)
{
    return call<ShareLink>(core_functions::shareNote, api, meetingId, title);
}

QCoro::Task<void> CoreBindings::renameMeeting(const QuastelApi& api, const QString& meetingId,
                                              const QString& title)
{
    return call<void>(core_functions::renameMeeting, api, meetingId, title);
}

// ---- Transcript editing and network gaps ----

QCoro::Task<QList<NetworkGap>> CoreBindings::getNetworkGaps(const QuastelApi& api, const QString& meetingId)
{
    return call<QList<NetworkGap>>(core_functions::getNetworkGaps, api, meetingId);
}

QCoro::Task<ReplaceAllResult> CoreBindings::replaceAll(const QuastelApi& api, const QString& meetingId,
                                                       const QString& find, const QString& replacement)
{
    // find comes before replacement; both are QString, so swapping them would compile and reverse
    // the edit.
    return call<ReplaceAllResult>(core_functions::replaceAll, api, meetingId, find, replacement);
}

QCoro::Task<quint32> CoreBindings::updateSegment(const QuastelApi& api, const QString& meetingId,
                                                 const QString& segmentId, const QString& text)
{
    // Three strings in a row, which the compiler cannot tell apart: the request for id 98 carries
    // meetingId, segmentId, text in just this order. Changing the order here means changing the
    // core's side and kCoreBuildDigest with it.
    return call<quint32>(core_functions::updateSegment, api, meetingId, segmentId, text);
}

QCoro::Task<quint32> CoreBindings::undoTranscriptEdit(const QuastelApi& api, const QString& meetingId,
                                                      const QList<SegmentTextChange>& changes)
{
    // The whole list goes out in one request, and an empty list still makes the call.
    return call<quint32>(core_functions::undoTranscriptEdit, api, meetingId, changes);
}

QCoro::Task<void> CoreBindings::addHotword(const QuastelApi& api, const QString& meetingId,
                                           const QString& word)
{
    return call<void>(core_functions::addHotword, api, meetingId, word);
}

// ---- Question answering and action items ----

platform::Stream<QString> CoreBindings::ragAsk(const QuastelApi& api, const QString& sessionId,
                                               const QString& question, const QString& scope,
                                               bool deepThinking)
{
    // kEventSink holds the place of the stream's sink among the wire arguments, right after the
    // handle and before sessionId, so it cannot be moved to the end.
    return openStream<QString>(core_functions::ragAsk, api, kEventSink, sessionId, question, scope,
                               deepThinking);
}

QCoro::Task<QList<QaHistoryTurn>> CoreBindings::chatHistoryLoad(const QuastelApi& api,
                                                                const QString& sessionId, qint64 limit)
{
    // The limit is signed and passed on unchanged; zero and negative values are not filtered here.
    return call<QList<QaHistoryTurn>>(core_functions::chatHistoryLoad, api, sessionId, limit);
}

QCoro::Task<QList<QaTopic>> CoreBindings::listQaTopics(const QuastelApi& api)
{
    return call<QList<QaTopic>>(core_functions::listQaTopics, api);
}

QCoro::Task<QString> CoreBindings::createQaTopic(const QuastelApi& api)
{
    // No title goes with the request; renameQaTopic is the binding that sends one.
    return call<QString>(core_functions::createQaTopic, api);
}

QCoro::Task<void> CoreBindings::renameQaTopic(const QuastelApi& api, const QString& topicId,
                                              const QString& title)
{
    return call<void>(core_functions::renameQaTopic, api, topicId, title);
}

QCoro::Task<void> CoreBindings::deleteQaTopic(const QuastelApi& api, const QString& topicId)
{
    return call<void>(core_functions::deleteQaTopic, api, topicId);
}

QCoro::Task<QList<ActionItem>> CoreBindings::listOpenActionItems(const QuastelApi& api)
{
    // No meeting id is sent, so a caller cannot narrow the list to one meeting through this call.
    return call<QList<ActionItem>>(core_functions::listOpenActionItems, api);
}

} // namespace norvale::core

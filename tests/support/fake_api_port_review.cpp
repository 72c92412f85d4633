// The fake port's review operations: minutes, transcript editing, question answering and action
// items.
#include "support/fake_api_port.h"

namespace norvale::test {

// Minutes, renaming and sharing

QCoro::Task<bool> FakeApiPort::hasNote(const QString& meetingId)
{
    // The answer comes from the operation's CallScript: one-shot answers first, then the standing
    // one. With neither, a port that is not strict replies with a value-initialised bool, so
    // false, and a strict one fails the call.
    return invoke<bool>(core::core_functions::hasNote, meetingId);
}

QCoro::Task<bool> FakeApiPort::isNoteGenerating(const QString& meetingId)
{
    return invoke<bool>(core::core_functions::isNoteGenerating, meetingId);
}

QCoro::Task<QString> FakeApiPort::exportNote(const QString& meetingId, const QString& format)
{
    return invoke<QString>(core::core_functions::exportNote, meetingId, format);
}

QCoro::Task<QString> FakeApiPort::exportTranscript(const QString& meetingId)
{
    return invoke<QString>(core::core_functions::exportTranscript, meetingId);
}

QCoro::Task<void> FakeApiPort::saveNote(const QString& meetingId, const QString& content)
{
    // The content is recorded with the call but not kept as a note: a later exportNote gives what
    // its own script says, not this text.
    return invoke<void>(core::core_functions::saveNote, meetingId, content);
}

QCoro::Task<core::RegeneratedNote> FakeApiPort::regenerateNote(const QString& meetingId,
                                                               const std::optional<core::SummaryStyle>& style)
{
    return invoke<core::RegeneratedNote>(core::core_functions::regenerateNote, meetingId, style);
}

QCoro::Task<core::ShareLink> FakeApiPort::shareNote(const QString& meetingId, const QString& title)
{
    return invoke<core::ShareLink>(core::core_functions::shareNote, meetingId, title);
}

QCoro::Task<void> FakeApiPort::renameMeeting(const QString& meetingId, const QString& title)
{
    return invoke<void>(core::core_functions::renameMeeting, meetingId, title);
}

// Transcript editing and network gaps

QCoro::Task<QList<core::NetworkGap>> FakeApiPort::getNetworkGaps(const QString& meetingId)
{
    return invoke<QList<core::NetworkGap>>(core::core_functions::getNetworkGaps, meetingId);
}

QCoro::Task<core::ReplaceAllResult> FakeApiPort::replaceAll(const QString& meetingId, const QString& find,
                                                            const QString& replacement)
{
    // All three arguments are strings, so a swapped order would still compile. Tests read them by
    // position: in lastCall(), index 1 is the text to find and index 2 its replacement. No
    // transcript is searched; the result is the scripted one.
    return invoke<core::ReplaceAllResult>(core::core_functions::replaceAll, meetingId, find, replacement);
}

QCoro::Task<quint32> FakeApiPort::updateSegment(const QString& meetingId, const QString& segmentId,
                                                const QString& text)
{
    return invoke<quint32>(core::core_functions::updateSegment, meetingId, segmentId, text);
}

QCoro::Task<quint32> FakeApiPort::undoTranscriptEdit(const QString& meetingId,
                                                     const QList<core::SegmentTextChange>& changes)
{
    // Nothing is undone: the changes are only recorded, and the number returned is the script's,
    // whatever the length of the list.
    return invoke<quint32>(core::core_functions::undoTranscriptEdit, meetingId, changes);
}

QCoro::Task<void> FakeApiPort::addHotword(const QString& meetingId, const QString& word)
{
    return invoke<void>(core::core_functions::addHotword, meetingId, word);
}

// Question answering and action items

platform::Stream<QString> FakeApiPort::ragAsk(const QString& sessionId, const QString& question,
                                              const QString& scope, bool deepThinking)
{
    // Each call opens a new stream that stays silent until the test adds items through the
    // StreamScript, and closes when the test calls end() or its last listener cancels. A strict
    // port does not fail an unscripted call here, unlike a request.
    return openStream<QString>(core::core_functions::ragAsk, sessionId, question, scope, deepThinking);
}

QCoro::Task<QList<core::QaHistoryTurn>> FakeApiPort::chatHistoryLoad(const QString& sessionId, qint64 limit)
{
    // The limit is recorded, not applied: a script that replies with five turns gives all five
    // even for a limit of 2.
    return invoke<QList<core::QaHistoryTurn>>(core::core_functions::chatHistoryLoad, sessionId, limit);
}

QCoro::Task<QList<core::QaTopic>> FakeApiPort::listQaTopics()
{
    return invoke<QList<core::QaTopic>>(core::core_functions::listQaTopics);
}

QCoro::Task<QString> FakeApiPort::createQaTopic()
{
    return invoke<QString>(core::core_functions::createQaTopic);
}

QCoro::Task<void> FakeApiPort::renameQaTopic(const QString& topicId, const QString& title)
{
    return invoke<void>(core::core_functions::renameQaTopic, topicId, title);
}

QCoro::Task<void> FakeApiPort::deleteQaTopic(const QString& topicId)
{
    // Later listQaTopics calls still give the deleted topic unless the test changes their reply.
    return invoke<void>(core::core_functions::deleteQaTopic, topicId);
}

QCoro::Task<QList<core::ActionItem>> FakeApiPort::listOpenActionItems()
{
    return invoke<QList<core::ActionItem>>(core::core_functions::listOpenActionItems);
}

} // namespace norvale::test

// The fake port's meeting operations: meetings and live capture, the live transcript, speakers and
// segments, materials and hotwords.
#include "support/fake_api_port.h"

namespace norvale::test {

// Meetings and live capture

QCoro::Task<QString> FakeApiPort::generateMeetingId()
{
    // The default reply is an empty id, and a standing reply gives the same id on every call. A
    // test that needs two different ids queues two one-shot answers.
    return invoke<QString>(core::core_functions::generateMeetingId);
}

QCoro::Task<QString> FakeApiPort::meetingStart(const QString& meetingId, const std::optional<QString>& title,
                                               const std::optional<QString>& agenda,
                                               const std::optional<QList<core::Participant>>& participants,
                                               const std::optional<QString>& phraseTableId,
                                               const std::optional<QList<core::Hotword>>& hotwords)
{
    // title, agenda and phraseTableId have the same optional type, so the compiler would not
    // notice a swap. In the script's argument tuple phraseTableId is index 4 and hotwords is index
    // 5.
    return invoke<QString>(core::core_functions::meetingStart, meetingId, title, agenda, participants,
                           phraseTableId, hotwords);
}

QCoro::Task<QString>
FakeApiPort::meetingSaveDraft(const std::optional<QString>& draftId, const QString& title,
                              const std::optional<QString>& agenda,
                              const std::optional<QList<core::Participant>>& participants,
                              const QList<core::PreMeetingMaterialInput>& materials)
{
    // draftId goes on as an optional, which keeps "no draft yet" apart from an empty id. The reply
    // does not echo it: the default is an empty string, and a handle() script can return the id it
    // was given.
    return invoke<QString>(core::core_functions::meetingSaveDraft, draftId, title, agenda, participants,
                           materials);
}

QCoro::Task<void> FakeApiPort::pause(const QString& meetingId)
{
    // A plain function and not a coroutine, so an exception thrown by answer() leaves the call
    // itself instead of being stored in the task. invoke() records before it answers, so such a
    // call is still listed.
    return invoke<void>(core::core_functions::pause, meetingId);
}

QCoro::Task<void> FakeApiPort::resume(const QString& meetingId)
{
    // The port keeps no meeting state: this is answered the same whether or not pause() came
    // before, and each of the two has its own script.
    return invoke<void>(core::core_functions::resume, meetingId);
}

QCoro::Task<void> FakeApiPort::endFast(const QString& meetingId)
{
    return invoke<void>(core::core_functions::endFast, meetingId);
}

QCoro::Task<void> FakeApiPort::markAborted(const QString& meetingId)
{
    return invoke<void>(core::core_functions::markAborted, meetingId);
}

QCoro::Task<void> FakeApiPort::reconnectNow(const QString& meetingId)
{
    return invoke<void>(core::core_functions::reconnectNow, meetingId);
}

QCoro::Task<bool> FakeApiPort::setMicMuted(bool muted)
{
    // The default reply is false for either value of muted; a test that expects the new state back
    // scripts it, for instance with handle().
    return invoke<bool>(core::core_functions::setMicMuted, muted);
}

QCoro::Task<bool> FakeApiPort::isDriverAlive()
{
    // Replies false unless scripted, so a feature that needs a live driver needs reply(true)
    // first.
    return invoke<bool>(core::core_functions::isDriverAlive);
}

QCoro::Task<void> FakeApiPort::cleanupOtherOrphans(const QString& keepMeetingId)
{
    return invoke<void>(core::core_functions::cleanupOtherOrphans, keepMeetingId);
}

QCoro::Task<void> FakeApiPort::deleteMeeting(const QString& meetingId)
{
    // Only recorded and answered: a list scripted for listMeetings() still holds the meeting
    // afterwards, until the test scripts a new one.
    return invoke<void>(core::core_functions::deleteMeeting, meetingId);
}

QCoro::Task<QList<core::MeetingSummary>> FakeApiPort::listMeetings()
{
    return invoke<QList<core::MeetingSummary>>(core::core_functions::listMeetings);
}

platform::Stream<core::ImportProgress>
FakeApiPort::importAudioUpload(const QString& filePath, const QString& meetingId, const QString& title,
                               const QString& agenda, const QList<core::Participant>& participants,
                               const QList<core::PreMeetingMaterialInput>& materials)
{
    // title and agenda are plain strings here, while meetingStart() takes them as optionals, so
    // the two argument tuples differ in type as well as in order.
    return openStream<core::ImportProgress>(core::core_functions::importAudioUpload, filePath, meetingId,
                                            title, agenda, participants, materials);
}

platform::Stream<core::MeetingStateEvent> FakeApiPort::meetingStateStream()
{
    // Takes no arguments, so the record tells repeated calls apart only by position, though each
    // opens a stream of its own.
    return openStream<core::MeetingStateEvent>(core::core_functions::meetingStateStream);
}

// Live transcript, speakers and segments

platform::Stream<core::TranscriptEvent> FakeApiPort::transcriptStream()
{
    return openStream<core::TranscriptEvent>(core::core_functions::transcriptStream);
}

QCoro::Task<QList<core::SegmentRecord>> FakeApiPort::getFinalSegments(const QString& meetingId)
{
    // A standing reply ignores meetingId; a test with several meetings uses handle() to choose the
    // segments by id.
    return invoke<QList<core::SegmentRecord>>(core::core_functions::getFinalSegments, meetingId);
}

QCoro::Task<QList<core::KeySegment>> FakeApiPort::getKeySegments(const QString& meetingId)
{
    return invoke<QList<core::KeySegment>>(core::core_functions::getKeySegments, meetingId);
}

QCoro::Task<void> FakeApiPort::setSegmentKeyed(const QString& meetingId, const QString& segmentId, bool keyed)
{
    // Does not change what getKeySegments() replies. A test checks the change through the recorded
    // arguments, where keyed is index 2.
    return invoke<void>(core::core_functions::setSegmentKeyed, meetingId, segmentId, keyed);
}

QCoro::Task<QList<core::SpeakerRecord>> FakeApiPort::getSpeakers(const QString& meetingId)
{
    return invoke<QList<core::SpeakerRecord>>(core::core_functions::getSpeakers, meetingId);
}

QCoro::Task<void> FakeApiPort::labelSpeaker(const QString& meetingId, qint32 speaker,
                                            const std::optional<QString>& label)
{
    // speaker stays a qint32 and label a whole optional, so a missing label and an empty one reach
    // the script as different values.
    return invoke<void>(core::core_functions::labelSpeaker, meetingId, speaker, label);
}

// Meeting materials

QCoro::Task<core::MaterialInfo> FakeApiPort::materialInfo(const QString& filePath)
{
    return invoke<core::MaterialInfo>(core::core_functions::materialInfo, filePath);
}

QCoro::Task<core::MaterialInsertResult>
FakeApiPort::insertPreMeetingMaterials(const QString& meetingId,
                                       const QList<core::PreMeetingMaterialInput>& materials)
{
    // The result is not worked out from materials: three inputs still give a default
    // MaterialInsertResult unless the test scripts one.
    return invoke<core::MaterialInsertResult>(core::core_functions::insertPreMeetingMaterials, meetingId,
                                              materials);
}

QCoro::Task<void> FakeApiPort::deletePreMeetingMaterials(const QString& meetingId)
{
    return invoke<void>(core::core_functions::deletePreMeetingMaterials, meetingId);
}

QCoro::Task<QList<core::MaterialRecord>> FakeApiPort::listMaterials(const QString& meetingId)
{
    return invoke<QList<core::MaterialRecord>>(core::core_functions::listMaterials, meetingId);
}

QCoro::Task<void> FakeApiPort::deleteMaterial(const QString& materialId)
{
    // Takes the material's own id, unlike deletePreMeetingMaterials(), which takes the meeting's;
    // both are QString, so the types do not catch a mix-up.
    return invoke<void>(core::core_functions::deleteMaterial, materialId);
}

// Hotwords

QCoro::Task<QList<core::Hotword>> FakeApiPort::hotwordExtract(const QString& context, bool fromLiveStart)
{
    // The flag does not alter the reply by itself, but it is index 1 of the arguments, where a
    // test or a handle() script can read it.
    return invoke<QList<core::Hotword>>(core::core_functions::hotwordExtract, context, fromLiveStart);
}

QCoro::Task<QList<core::Hotword>> FakeApiPort::historyHotwords()
{
    return invoke<QList<core::Hotword>>(core::core_functions::historyHotwords);
}

QCoro::Task<core::PhraseSetResult> FakeApiPort::createPhrases(const QList<core::Hotword>& hotwords,
                                                              const QString& meetingId)
{
    // hotwords come first here and meetingId second, the reverse of markPhrasesDone(). The order
    // fixes the script type, which has to match the one on() casts the slot to.
    return invoke<core::PhraseSetResult>(core::core_functions::createPhrases, hotwords, meetingId);
}

QCoro::Task<void> FakeApiPort::markPhrasesDone(const QString& meetingId, const QString& phraseTableId,
                                               const std::optional<QList<core::Hotword>>& hotwords)
{
    // hotwords is optional here but a plain list in createPhrases(); passing it on whole keeps
    // "none given" distinct from an empty list.
    return invoke<void>(core::core_functions::markPhrasesDone, meetingId, phraseTableId, hotwords);
}

} // namespace norvale::test

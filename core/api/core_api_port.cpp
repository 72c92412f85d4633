/*
 * Serves the app's API interface by passing its calls to the native-core bindings, adding the
 * QuastelApi handle that callers do not supply themselves. The methods are ordinary functions and
 * not coroutines, so the caller awaits or reads the very task or stream that the binding made,
 * with no extra coroutine frame in between. Strings, lists and optionals go down by reference; no
 * copy is made here that could outlast the caller's argument. The port keeps nothing from a call,
 * so a getter used after a setter asks the binding again. It enforces no order between calls
 * either: that is left to its callers.
 */
#include "core/api/core_api_port.h"

namespace norvale::core {

// The handle is taken by value and moved into m_api, so a caller can hand its own over by moving
// it. The bindings are held by reference only: this port does not own them, and they must outlive
// it.
CoreApiPort::CoreApiPort(QuastelApi api, CoreBindings& bindings) : m_api(std::move(api)), m_bindings(bindings)
{
}

// Four QString parameters stand side by side, so swapping two of them still compiles. The order
// phone, code, deviceId, platform has to stay the same in the interface, here and in the binding.
QCoro::Task<AuthSession> CoreApiPort::login(const QString& phone, const QString& code,
                                            const QString& deviceId, const QString& platform)
{
    return m_bindings.login(m_api, phone, code, deviceId, platform);
}

QCoro::Task<SmsResult> CoreApiPort::sendSms(const QString& phone)
{
    return m_bindings.sendSms(m_api, phone);
}

QCoro::Task<UpdateInfo> CoreApiPort::checkUpdate()
{
    return m_bindings.checkUpdate(m_api);
}

QCoro::Task<void> CoreApiPort::clearAuth()
{
    return m_bindings.clearAuth(m_api);
}

QCoro::Task<std::optional<AuthSession>> CoreApiPort::loadPersistedAuth()
{
    return m_bindings.loadPersistedAuth(m_api);
}

// The stream is returned by value and belongs to the caller. The port keeps no copy, so a second
// call goes to the binding again instead of sharing the first stream.
platform::Stream<AuthState> CoreApiPort::authStateStream()
{
    return m_bindings.authStateStream(m_api);
}

QCoro::Task<bool> CoreApiPort::cloudFeaturesEnabled()
{
    return m_bindings.cloudFeaturesEnabled(m_api);
}

// Three outcomes can be told apart: a task that fails, an empty optional, and an optional holding
// a string that may itself be empty. Flattening the result with value_or(QString()) would merge
// the last two.
QCoro::Task<std::optional<QString>> CoreApiPort::configGet(const QString& key)
{
    return m_bindings.configGet(m_api, key);
}

QCoro::Task<void> CoreApiPort::configSet(const QString& key, const QString& value)
{
    return m_bindings.configSet(m_api, key, value);
}

QCoro::Task<std::optional<QStringList>> CoreApiPort::getWorkBackground()
{
    return m_bindings.getWorkBackground(m_api);
}

// The parameter is a plain list, so an empty list can be sent but an empty optional cannot,
// although getWorkBackground can return one.
QCoro::Task<void> CoreApiPort::setWorkBackground(const QStringList& terms)
{
    return m_bindings.setWorkBackground(m_api, terms);
}

QCoro::Task<bool> CoreApiPort::statsEnabled()
{
    return m_bindings.statsEnabled(m_api);
}

QCoro::Task<ProxyConfig> CoreApiPort::proxyConfigGet()
{
    return m_bindings.proxyConfigGet(m_api);
}

QCoro::Task<void> CoreApiPort::proxySave(const ProxyConfig& config)
{
    return m_bindings.proxySave(m_api, config);
}

// Takes mode, host and port as separate values instead of a ProxyConfig, so the caller decides
// what is probed and need not call proxySave first. The quint16 type limits port to 0..65535: an
// int of 70000 converted on the way in arrives as 4464, so the range has to be checked before the
// conversion.
QCoro::Task<ProbeResult> CoreApiPort::proxyProbe(ProxyMode mode, const QString& host, quint16 port)
{
    return m_bindings.proxyProbe(m_api, mode, host, port);
}

QCoro::Task<std::optional<QString>> CoreApiPort::sensitiveConsentVersion()
{
    return m_bindings.sensitiveConsentVersion(m_api);
}

// The caller chooses the version string. It is not compared here with the result of
// sensitiveConsentVersion, so a caller that depends on the two matching compares them itself.
QCoro::Task<void> CoreApiPort::grantSensitiveConsent(const QString& version)
{
    return m_bindings.grantSensitiveConsent(m_api, version);
}

// The returned string is not remembered. A caller that wants to use it in meetingStart or
// importAudioUpload passes it there itself.
QCoro::Task<QString> CoreApiPort::generateMeetingId()
{
    return m_bindings.generateMeetingId(m_api);
}

// Five of the six arguments are optional, and each has two empty forms: std::nullopt, and an
// optional holding an empty string or list. For example, participants given as std::nullopt and as
// QList<Participant>{} reach the binding as different values. title and agenda share one type and
// are neighbours, so the compiler does not notice if they are swapped.
QCoro::Task<QString> CoreApiPort::meetingStart(const QString& meetingId, const std::optional<QString>& title,
                                               const std::optional<QString>& agenda,
                                               const std::optional<QList<Participant>>& participants,
                                               const std::optional<QString>& phraseTableId,
                                               const std::optional<QList<Hotword>>& hotwords)
{
    return m_bindings.meetingStart(m_api, meetingId, title, agenda, participants, phraseTableId, hotwords);
}

// draftId, agenda and participants may be std::nullopt, while title and materials have to be
// given, even if empty. The resulting string is not stored, so a caller that needs it as draftId
// in a later save has to keep it.
QCoro::Task<QString> CoreApiPort::meetingSaveDraft(const std::optional<QString>& draftId,
                                                   const QString& title, const std::optional<QString>& agenda,
                                                   const std::optional<QList<Participant>>& participants,
                                                   const QList<PreMeetingMaterialInput>& materials)
{
    return m_bindings.meetingSaveDraft(m_api, draftId, title, agenda, participants, materials);
}

// Does not look at whether the meeting is running or already paused: two calls in a row make two
// binding calls. The same holds for resume, endFast and markAborted.
QCoro::Task<void> CoreApiPort::pause(const QString& meetingId)
{
    return m_bindings.pause(m_api, meetingId);
}

QCoro::Task<void> CoreApiPort::resume(const QString& meetingId)
{
    return m_bindings.resume(m_api, meetingId);
}

QCoro::Task<void> CoreApiPort::endFast(const QString& meetingId)
{
    return m_bindings.endFast(m_api, meetingId);
}

QCoro::Task<void> CoreApiPort::markAborted(const QString& meetingId)
{
    return m_bindings.markAborted(m_api, meetingId);
}

QCoro::Task<void> CoreApiPort::reconnectNow(const QString& meetingId)
{
    return m_bindings.reconnectNow(m_api, meetingId);
}

// Unlike pause and resume, this takes no meeting id. The bool in the task is the binding's own
// answer and is not compared with the muted argument.
QCoro::Task<bool> CoreApiPort::setMicMuted(bool muted)
{
    return m_bindings.setMicMuted(m_api, muted);
}

QCoro::Task<bool> CoreApiPort::isDriverAlive()
{
    return m_bindings.isDriverAlive(m_api);
}

// The argument is the id to keep, not one to clean up. An empty string is forwarded like any other
// id, so the caller makes sure of the value first.
QCoro::Task<void> CoreApiPort::cleanupOtherOrphans(const QString& keepMeetingId)
{
    return m_bindings.cleanupOtherOrphans(m_api, keepMeetingId);
}

QCoro::Task<void> CoreApiPort::deleteMeeting(const QString& meetingId)
{
    return m_bindings.deleteMeeting(m_api, meetingId);
}

QCoro::Task<QList<MeetingSummary>> CoreApiPort::listMeetings()
{
    return m_bindings.listMeetings(m_api);
}

// title and agenda are plain strings here, not optionals as in meetingStart, so a missing one can
// only be sent as an empty string. The first four parameters are all QString with filePath ahead
// of meetingId, so a swap among them compiles.
platform::Stream<ImportProgress>
CoreApiPort::importAudioUpload(const QString& filePath, const QString& meetingId, const QString& title,
                               const QString& agenda, const QList<Participant>& participants,
                               const QList<PreMeetingMaterialInput>& materials)
{
    return m_bindings.importAudioUpload(m_api, filePath, meetingId, title, agenda, participants, materials);
}

platform::Stream<MeetingStateEvent> CoreApiPort::meetingStateStream()
{
    return m_bindings.meetingStateStream(m_api);
}

platform::Stream<TranscriptEvent> CoreApiPort::transcriptStream()
{
    return m_bindings.transcriptStream(m_api);
}

QCoro::Task<QList<SegmentRecord>> CoreApiPort::getFinalSegments(const QString& meetingId)
{
    return m_bindings.getFinalSegments(m_api, meetingId);
}

QCoro::Task<QList<KeySegment>> CoreApiPort::getKeySegments(const QString& meetingId)
{
    return m_bindings.getKeySegments(m_api, meetingId);
}

QCoro::Task<void> CoreApiPort::setSegmentKeyed(const QString& meetingId, const QString& segmentId, bool keyed)
{
    return m_bindings.setSegmentKeyed(m_api, meetingId, segmentId, keyed);
}

QCoro::Task<QList<SpeakerRecord>> CoreApiPort::getSpeakers(const QString& meetingId)
{
    return m_bindings.getSpeakers(m_api, meetingId);
}

// std::nullopt and an empty label are passed on as different values, so one must not stand in for
// the other. speaker is signed, and negative numbers go down as they are.
QCoro::Task<void> CoreApiPort::labelSpeaker(const QString& meetingId, qint32 speaker,
                                            const std::optional<QString>& label)
{
    return m_bindings.labelSpeaker(m_api, meetingId, speaker, label);
}

QCoro::Task<MaterialInfo> CoreApiPort::materialInfo(const QString& filePath)
{
    return m_bindings.materialInfo(m_api, filePath);
}

QCoro::Task<MaterialInsertResult>
CoreApiPort::insertPreMeetingMaterials(const QString& meetingId,
                                       const QList<PreMeetingMaterialInput>& materials)
{
    return m_bindings.insertPreMeetingMaterials(m_api, meetingId, materials);
}

QCoro::Task<void> CoreApiPort::deletePreMeetingMaterials(const QString& meetingId)
{
    return m_bindings.deletePreMeetingMaterials(m_api, meetingId);
}

QCoro::Task<QList<MaterialRecord>> CoreApiPort::listMaterials(const QString& meetingId)
{
    return m_bindings.listMaterials(m_api, meetingId);
}

QCoro::Task<void> CoreApiPort::deleteMaterial(const QString& materialId)
{
    return m_bindings.deleteMaterial(m_api, materialId);
}

QCoro::Task<QList<Hotword>> CoreApiPort::hotwordExtract(const QString& context, bool fromLiveStart)
{
    return m_bindings.hotwordExtract(m_api, context, fromLiveStart);
}

QCoro::Task<QList<Hotword>> CoreApiPort::historyHotwords()
{
    return m_bindings.historyHotwords(m_api);
}

// Here the hotwords come first and the meeting id second, while markPhrasesDone starts with the
// meeting id and ends with an optional hotword list. The types differ, so mixing up these two
// arguments does not compile.
QCoro::Task<PhraseSetResult> CoreApiPort::createPhrases(const QList<Hotword>& hotwords,
                                                        const QString& meetingId)
{
    return m_bindings.createPhrases(m_api, hotwords, meetingId);
}

// meetingId and phraseTableId are both strings and can be swapped unnoticed. The port does not
// carry a table id over from createPhrases; the caller supplies it.
QCoro::Task<void> CoreApiPort::markPhrasesDone(const QString& meetingId, const QString& phraseTableId,
                                               const std::optional<QList<Hotword>>& hotwords)
{
    return m_bindings.markPhrasesDone(m_api, meetingId, phraseTableId, hotwords);
}

QCoro::Task<bool> CoreApiPort::hasNote(const QString& meetingId)
{
    return m_bindings.hasNote(m_api, meetingId);
}

QCoro::Task<bool> CoreApiPort::isNoteGenerating(const QString& meetingId)
{
    return m_bindings.isNoteGenerating(m_api, meetingId);
}

QCoro::Task<QString> CoreApiPort::exportNote(const QString& meetingId, const QString& format)
{
    return m_bindings.exportNote(m_api, meetingId, format);
}

QCoro::Task<QString> CoreApiPort::exportTranscript(const QString& meetingId)
{
    return m_bindings.exportTranscript(m_api, meetingId);
}

QCoro::Task<void> CoreApiPort::saveNote(const QString& meetingId, const QString& content)
{
    return m_bindings.saveNote(m_api, meetingId, content);
}

// std::nullopt is how a caller leaves the style open; no default style is filled in at this level.
QCoro::Task<RegeneratedNote> CoreApiPort::regenerateNote(const QString& meetingId,
                                                         const std::optional<SummaryStyle>& style)
{
    return m_bindings.regenerateNote(m_api, meetingId, style);
}

QCoro::Task<ShareLink> CoreApiPort::shareNote(const QString& meetingId, const QString& title)
{
    return m_bindings.shareNote(m_api, meetingId, title);
}

QCoro::Task<void> CoreApiPort::renameMeeting(const QString& meetingId, const QString& title)
{
    return m_bindings.renameMeeting(m_api, meetingId, title);
}

QCoro::Task<QList<NetworkGap>> CoreApiPort::getNetworkGaps(const QString& meetingId)
{
    return m_bindings.getNetworkGaps(m_api, meetingId);
}

// find and replacement are neighbours of the same type: replaceAll("m1", "a", "b") reaches the
// binding as (m_api, "m1", "a", "b"), so swapping them would ask for the opposite edit. An empty
// find string is passed on as well.
QCoro::Task<ReplaceAllResult> CoreApiPort::replaceAll(const QString& meetingId, const QString& find,
                                                      const QString& replacement)
{
    return m_bindings.replaceAll(m_api, meetingId, find, replacement);
}

QCoro::Task<quint32> CoreApiPort::updateSegment(const QString& meetingId, const QString& segmentId,
                                                const QString& text)
{
    return m_bindings.updateSegment(m_api, meetingId, segmentId, text);
}

// The port holds no edit history. The caller has to keep the changes it may want to take back and
// pass them in; an empty list still makes a binding call.
QCoro::Task<quint32> CoreApiPort::undoTranscriptEdit(const QString& meetingId,
                                                     const QList<SegmentTextChange>& changes)
{
    return m_bindings.undoTranscriptEdit(m_api, meetingId, changes);
}

QCoro::Task<void> CoreApiPort::addHotword(const QString& meetingId, const QString& word)
{
    return m_bindings.addHotword(m_api, meetingId, word);
}

// The text arrives as a stream of QString items and not as one awaited value, so the caller has to
// gather the pieces itself.
platform::Stream<QString> CoreApiPort::ragAsk(const QString& sessionId, const QString& question,
                                              const QString& scope, bool deepThinking)
{
    return m_bindings.ragAsk(m_api, sessionId, question, scope, deepThinking);
}

// limit is a signed 64-bit number that is not clamped, so zero and negative values reach the
// binding too.
QCoro::Task<QList<QaHistoryTurn>> CoreApiPort::chatHistoryLoad(const QString& sessionId, qint64 limit)
{
    return m_bindings.chatHistoryLoad(m_api, sessionId, limit);
}

QCoro::Task<QList<QaTopic>> CoreApiPort::listQaTopics()
{
    return m_bindings.listQaTopics(m_api);
}

QCoro::Task<QString> CoreApiPort::createQaTopic()
{
    return m_bindings.createQaTopic(m_api);
}

QCoro::Task<void> CoreApiPort::renameQaTopic(const QString& topicId, const QString& title)
{
    return m_bindings.renameQaTopic(m_api, topicId, title);
}

QCoro::Task<void> CoreApiPort::deleteQaTopic(const QString& topicId)
{
    return m_bindings.deleteQaTopic(m_api, topicId);
}

QCoro::Task<QList<ActionItem>> CoreApiPort::listOpenActionItems()
{
    return m_bindings.listOpenActionItems(m_api);
}

// The password comes first and the path second, while previewBackup and restoreBackup take the
// path first. All of them are QString, so an argument list copied from one call to the other
// compiles and puts the password where the path belongs.
platform::Stream<BackupProgress> CoreApiPort::exportBackup(const QString& password,
                                                           const QString& destinationPath,
                                                           const QString& accountLabel)
{
    return m_bindings.exportBackup(m_api, password, destinationPath, accountLabel);
}

QCoro::Task<BackupPreview> CoreApiPort::previewBackup(const QString& filePath, const QString& password)
{
    return m_bindings.previewBackup(m_api, filePath, password);
}

// No earlier previewBackup is required and nothing is carried over from one, so path and password
// are given again. Unlike the preview, which is one awaited result, this reports through a stream.
platform::Stream<BackupProgress> CoreApiPort::restoreBackup(const QString& filePath, const QString& password)
{
    return m_bindings.restoreBackup(m_api, filePath, password);
}

QCoro::Task<QList<RecordingFile>> CoreApiPort::listRecordings()
{
    return m_bindings.listRecordings(m_api);
}

QCoro::Task<void> CoreApiPort::exportRecording(const QString& meetingId, const QString& destinationPath)
{
    return m_bindings.exportRecording(m_api, meetingId, destinationPath);
}

QCoro::Task<void> CoreApiPort::deleteRecording(const QString& meetingId)
{
    return m_bindings.deleteRecording(m_api, meetingId);
}

// A value of 0 or -1 goes down unchanged, so a caller that takes days from user input checks it
// before the call.
QCoro::Task<quint32> CoreApiPort::deleteRecordingsBefore(qint32 days)
{
    return m_bindings.deleteRecordingsBefore(m_api, days);
}

QCoro::Task<void> CoreApiPort::setCloudFeaturesEnabled(bool enabled)
{
    return m_bindings.setCloudFeaturesEnabled(m_api, enabled);
}

QCoro::Task<void> CoreApiPort::setStatsEnabled(bool enabled)
{
    return m_bindings.setStatsEnabled(m_api, enabled);
}

QCoro::Task<void> CoreApiPort::resetAnonId()
{
    return m_bindings.resetAnonId(m_api);
}

QCoro::Task<void> CoreApiPort::deleteAccount()
{
    return m_bindings.deleteAccount(m_api);
}

// contact and diagnosticsPath share the type std::optional<QString> and are neighbours, so their
// order is not checked by the compiler. screenshotPaths has no nullopt form; an empty list stands
// for no paths.
platform::Stream<FeedbackProgress> CoreApiPort::uploadFeedback(const QString& category,
                                                               const QString& content,
                                                               const std::optional<QString>& contact,
                                                               const std::optional<QString>& diagnosticsPath,
                                                               const QStringList& screenshotPaths)
{
    return m_bindings.uploadFeedback(m_api, category, content, contact, diagnosticsPath, screenshotPaths);
}

} // namespace norvale::core

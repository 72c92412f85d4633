#pragma once

// The port onto the native core: one operation per native function that features call with the
// handle the bootstrap stored. Features reach it only through apiPortProvider (api_providers.h) and
// never touch CoreBindings or the QuastelApi handle themselves.
//
// Each operation takes the function's arguments after the handle, in wire order, and returns what
// the binding returns: a task of the result, or at once the stream of a stream function. A task can
// fail at the call itself (bindings not ready, a released handle) or later with its reply (an
// ApiError, a CorePanicError, a decoding failure); the port catches neither. Request calls of the
// services go through guardApi; stream errors arrive as error items of the stream.
//
// init (47), the usage-event functions (91, 92, 94) and hardExit (100) are not here: init makes the
// handle, and the others work without the state container (coreApiHandle, or no handle at all).
//
// The real port is CoreApiPort; tests use FakeApiPort (tests/support/fake_api_port.h).

#include "core/records/native_records.h"
#include "platform/async/stream.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvale::core {

class ApiPort {
public:
    virtual ~ApiPort() = default;

    // Sign-in and account
    // 1: platform is always "windows"
    virtual QCoro::Task<AuthSession> login(const QString& phone, const QString& code, const QString& deviceId,
                                           const QString& platform) = 0;
    // 2
    virtual QCoro::Task<SmsResult> sendSms(const QString& phone) = 0;
    // 14
    virtual QCoro::Task<UpdateInfo> checkUpdate() = 0;
    // 16
    virtual QCoro::Task<void> clearAuth() = 0;
    // 58: none when nobody is signed in
    virtual QCoro::Task<std::optional<AuthSession>> loadPersistedAuth() = 0;
    // 71: the sink is the only argument
    virtual platform::Stream<AuthState> authStateStream() = 0;

    // Configuration, settings and proxy
    // 17
    virtual QCoro::Task<bool> cloudFeaturesEnabled() = 0;
    // 18: none when the key was never written
    virtual QCoro::Task<std::optional<QString>> configGet(const QString& key) = 0;
    // 19
    virtual QCoro::Task<void> configSet(const QString& key, const QString& value) = 0;
    // 41: none until the common terms are first saved
    virtual QCoro::Task<std::optional<QStringList>> getWorkBackground() = 0;
    // 86
    virtual QCoro::Task<void> setWorkBackground(const QStringList& terms) = 0;
    // 89
    virtual QCoro::Task<bool> statsEnabled() = 0;
    // 74
    virtual QCoro::Task<ProxyConfig> proxyConfigGet() = 0;
    // 75
    virtual QCoro::Task<void> proxySave(const ProxyConfig& config) = 0;
    // 76
    virtual QCoro::Task<ProbeResult> proxyProbe(ProxyMode mode, const QString& host, quint16 port) = 0;

    // Sensitive-data consent
    // 81: none when no consent was ever recorded
    virtual QCoro::Task<std::optional<QString>> sensitiveConsentVersion() = 0;
    // 42: version is always "1.9"
    virtual QCoro::Task<void> grantSensitiveConsent(const QString& version) = 0;

    // Meetings and live capture
    // 29: no error record
    virtual QCoro::Task<QString> generateMeetingId() = 0;
    // 68: returns the id of the started meeting
    virtual QCoro::Task<QString> meetingStart(const QString& meetingId, const std::optional<QString>& title,
                                              const std::optional<QString>& agenda,
                                              const std::optional<QList<Participant>>& participants,
                                              const std::optional<QString>& phraseTableId,
                                              const std::optional<QList<Hotword>>& hotwords) = 0;
    // 67: returns the draft's id
    virtual QCoro::Task<QString> meetingSaveDraft(const std::optional<QString>& draftId, const QString& title,
                                                  const std::optional<QString>& agenda,
                                                  const std::optional<QList<Participant>>& participants,
                                                  const QList<PreMeetingMaterialInput>& materials) = 0;
    // 64
    virtual QCoro::Task<void> pause(const QString& meetingId) = 0;
    // 66
    virtual QCoro::Task<void> resume(const QString& meetingId) = 0;
    // 63
    virtual QCoro::Task<void> endFast(const QString& meetingId) = 0;
    // 59
    virtual QCoro::Task<void> markAborted(const QString& meetingId) = 0;
    // 78
    virtual QCoro::Task<void> reconnectNow(const QString& meetingId) = 0;
    // 83: no meeting id; false when the change did not take effect
    virtual QCoro::Task<bool> setMicMuted(bool muted) = 0;
    // 50
    virtual QCoro::Task<bool> isDriverAlive() = 0;
    // 15
    virtual QCoro::Task<void> cleanupOtherOrphans(const QString& keepMeetingId) = 0;
    // 23
    virtual QCoro::Task<void> deleteMeeting(const QString& meetingId) = 0;
    // 53
    virtual QCoro::Task<QList<MeetingSummary>> listMeetings() = 0;
    // 46: the sink goes last
    virtual platform::Stream<ImportProgress>
    importAudioUpload(const QString& filePath, const QString& meetingId, const QString& title,
                      const QString& agenda, const QList<Participant>& participants,
                      const QList<PreMeetingMaterialInput>& materials) = 0;
    // 72: the sink is the only argument
    virtual platform::Stream<MeetingStateEvent> meetingStateStream() = 0;

    // Live transcript, speakers and segments
    // 73: the sink is the only argument
    virtual platform::Stream<TranscriptEvent> transcriptStream() = 0;
    // 31
    virtual QCoro::Task<QList<SegmentRecord>> getFinalSegments(const QString& meetingId) = 0;
    // 32
    virtual QCoro::Task<QList<KeySegment>> getKeySegments(const QString& meetingId) = 0;
    // 84
    virtual QCoro::Task<void> setSegmentKeyed(const QString& meetingId, const QString& segmentId,
                                              bool keyed) = 0;
    // 40
    virtual QCoro::Task<QList<SpeakerRecord>> getSpeakers(const QString& meetingId) = 0;
    // 88: none clears the label
    virtual QCoro::Task<void> labelSpeaker(const QString& meetingId, qint32 speaker,
                                           const std::optional<QString>& label) = 0;

    // Meeting materials
    // 61
    virtual QCoro::Task<MaterialInfo> materialInfo(const QString& filePath) = 0;
    // 48
    virtual QCoro::Task<MaterialInsertResult>
    insertPreMeetingMaterials(const QString& meetingId, const QList<PreMeetingMaterialInput>& materials) = 0;
    // 25
    virtual QCoro::Task<void> deletePreMeetingMaterials(const QString& meetingId) = 0;
    // 55
    virtual QCoro::Task<QList<MaterialRecord>> listMaterials(const QString& meetingId) = 0;
    // 24
    virtual QCoro::Task<void> deleteMaterial(const QString& materialId) = 0;

    // Hotwords
    // 44: the flag is true from the live start, false from the import
    virtual QCoro::Task<QList<Hotword>> hotwordExtract(const QString& context, bool fromLiveStart) = 0;
    // 6
    virtual QCoro::Task<QList<Hotword>> historyHotwords() = 0;
    // 21: the list goes before the meeting id
    virtual QCoro::Task<PhraseSetResult> createPhrases(const QList<Hotword>& hotwords,
                                                       const QString& meetingId) = 0;
    // 60: phraseTableId is empty when none was created
    virtual QCoro::Task<void> markPhrasesDone(const QString& meetingId, const QString& phraseTableId,
                                              const std::optional<QList<Hotword>>& hotwords) = 0;

    // Minutes, renaming and sharing
    // 43
    virtual QCoro::Task<bool> hasNote(const QString& meetingId) = 0;
    // 52
    virtual QCoro::Task<bool> isNoteGenerating(const QString& meetingId) = 0;
    // 69: format is always "markdown"
    virtual QCoro::Task<QString> exportNote(const QString& meetingId, const QString& format) = 0;
    // 95
    virtual QCoro::Task<QString> exportTranscript(const QString& meetingId) = 0;
    // 70: the meeting id goes first
    virtual QCoro::Task<void> saveNote(const QString& meetingId, const QString& content) = 0;
    // 79: the style is always present
    virtual QCoro::Task<RegeneratedNote> regenerateNote(const QString& meetingId,
                                                        const std::optional<SummaryStyle>& style) = 0;
    // 87
    virtual QCoro::Task<ShareLink> shareNote(const QString& meetingId, const QString& title) = 0;
    // 65
    virtual QCoro::Task<void> renameMeeting(const QString& meetingId, const QString& title) = 0;

    // Transcript editing and network gaps
    // 36
    virtual QCoro::Task<QList<NetworkGap>> getNetworkGaps(const QString& meetingId) = 0;
    // 96
    virtual QCoro::Task<ReplaceAllResult> replaceAll(const QString& meetingId, const QString& find,
                                                     const QString& replacement) = 0;
    // 98: the number of segments changed
    virtual QCoro::Task<quint32> updateSegment(const QString& meetingId, const QString& segmentId,
                                               const QString& text) = 0;
    // 97
    virtual QCoro::Task<quint32> undoTranscriptEdit(const QString& meetingId,
                                                    const QList<SegmentTextChange>& changes) = 0;
    // 45
    virtual QCoro::Task<void> addHotword(const QString& meetingId, const QString& word) = 0;

    // Question answering and action items
    // 77: the sink goes first, right after the handle; scope is "current" or "recent"
    virtual platform::Stream<QString> ragAsk(const QString& sessionId, const QString& question,
                                             const QString& scope, bool deepThinking) = 0;
    // 9: limit is always 200
    virtual QCoro::Task<QList<QaHistoryTurn>> chatHistoryLoad(const QString& sessionId, qint64 limit) = 0;
    // 13
    virtual QCoro::Task<QList<QaTopic>> listQaTopics() = 0;
    // 10: returns the new topic's id
    virtual QCoro::Task<QString> createQaTopic() = 0;
    // 12
    virtual QCoro::Task<void> renameQaTopic(const QString& topicId, const QString& title) = 0;
    // 11
    virtual QCoro::Task<void> deleteQaTopic(const QString& topicId) = 0;
    // 54
    virtual QCoro::Task<QList<ActionItem>> listOpenActionItems() = 0;

    // Backup and restore
    // 3: the password goes before the path; the label is empty without a current account
    virtual platform::Stream<BackupProgress>
    exportBackup(const QString& password, const QString& destinationPath, const QString& accountLabel) = 0;
    // 5: the path goes before the password
    virtual QCoro::Task<BackupPreview> previewBackup(const QString& filePath, const QString& password) = 0;
    // 4: the path goes before the password
    virtual platform::Stream<BackupProgress> restoreBackup(const QString& filePath,
                                                           const QString& password) = 0;

    // Recordings
    // 56: no error record
    virtual QCoro::Task<QList<RecordingFile>> listRecordings() = 0;
    // 28
    virtual QCoro::Task<void> exportRecording(const QString& meetingId, const QString& destinationPath) = 0;
    // 26
    virtual QCoro::Task<void> deleteRecording(const QString& meetingId) = 0;
    // 27: no error record; returns how many were deleted
    virtual QCoro::Task<quint32> deleteRecordingsBefore(qint32 days) = 0;

    // Account, privacy and feedback
    // 82
    virtual QCoro::Task<void> setCloudFeaturesEnabled(bool enabled) = 0;
    // 85
    virtual QCoro::Task<void> setStatsEnabled(bool enabled) = 0;
    // 93: its caller uses the binding with coreApiHandle
    virtual QCoro::Task<void> resetAnonId() = 0;
    // 22
    virtual QCoro::Task<void> deleteAccount() = 0;
    // 90: category is "bug", "ux", "feature" or "other"
    virtual platform::Stream<FeedbackProgress> uploadFeedback(const QString& category, const QString& content,
                                                              const std::optional<QString>& contact,
                                                              const std::optional<QString>& diagnosticsPath,
                                                              const QStringList& screenshotPaths) = 0;
};

} // namespace norvale::core

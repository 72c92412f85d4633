/*
 * Lets code that knows only ApiPort reach the native core. One object pairs a QuastelApi handle
 * with a CoreBindings object, both fixed at construction, and the operations all work on that
 * pair. The handle must exist first: initCoreBindings completes, CoreBindings::init yields the
 * handle, and the port is then built around it. Operations with one answer return a QCoro::Task,
 * while those that deliver a series of items return a platform::Stream.
 */
#pragma once

// The port over the real bindings: each operation calls the binding of its id with the stored
// handle first and the caller's arguments after it, and returns the binding's task or stream
// unchanged. It adds no error handling, logging or retry.

#include "core/api/api_port.h"
#include "core/bridge/core_bindings.h"

namespace norvale::core {

// The operations are all marked override, so a signature that drifts away from ApiPort stops the
// build. Changing one means changing the interface, this declaration, the definition and the
// matching binding together.
class CoreApiPort final : public ApiPort {
public:
    // Leaving out bindings selects the process-wide instance, which is never deleted, so its
    // lifetime needs no thought. Passing another object makes the caller responsible for keeping
    // it alive. explicit stops a bare QuastelApi from silently converting into a port.
    explicit CoreApiPort(QuastelApi api, CoreBindings& bindings = CoreBindings::instance());

    // Lends out the stored handle for binding calls that this class does not offer, such as
    // CoreBindings::telemetryTrack. The reference is valid only as long as the port exists.
    const QuastelApi& api() const { return m_api; }

    // Sign-in and account
    QCoro::Task<AuthSession> login(const QString& phone, const QString& code, const QString& deviceId,
                                   const QString& platform) override;
    QCoro::Task<SmsResult> sendSms(const QString& phone) override;
    QCoro::Task<UpdateInfo> checkUpdate() override;
    QCoro::Task<void> clearAuth() override;
    // Test the optional before using it: a task that finishes without an exception does not yet
    // mean that there is a session.
    QCoro::Task<std::optional<AuthSession>> loadPersistedAuth() override;
    platform::Stream<AuthState> authStateStream() override;

    // Configuration, settings and proxy
    QCoro::Task<bool> cloudFeaturesEnabled() override;
    QCoro::Task<std::optional<QString>> configGet(const QString& key) override;
    QCoro::Task<void> configSet(const QString& key, const QString& value) override;
    QCoro::Task<std::optional<QStringList>> getWorkBackground() override;
    QCoro::Task<void> setWorkBackground(const QStringList& terms) override;
    QCoro::Task<bool> statsEnabled() override;
    QCoro::Task<ProxyConfig> proxyConfigGet() override;
    QCoro::Task<void> proxySave(const ProxyConfig& config) override;
    QCoro::Task<ProbeResult> proxyProbe(ProxyMode mode, const QString& host, quint16 port) override;

    // Sensitive-data consent
    QCoro::Task<std::optional<QString>> sensitiveConsentVersion() override;
    QCoro::Task<void> grantSensitiveConsent(const QString& version) override;

    // Meetings and live capture
    QCoro::Task<QString> generateMeetingId() override;
    // A caller that passes a plain QString for an optional parameter creates a temporary
    // std::optional, which lives until the end of the full expression. That covers a co_await
    // written around the call itself. If the task is stored in a variable and awaited later, the
    // temporary is already gone by then.
    QCoro::Task<QString> meetingStart(const QString& meetingId, const std::optional<QString>& title,
                                      const std::optional<QString>& agenda,
                                      const std::optional<QList<Participant>>& participants,
                                      const std::optional<QString>& phraseTableId,
                                      const std::optional<QList<Hotword>>& hotwords) override;
    QCoro::Task<QString> meetingSaveDraft(const std::optional<QString>& draftId, const QString& title,
                                          const std::optional<QString>& agenda,
                                          const std::optional<QList<Participant>>& participants,
                                          const QList<PreMeetingMaterialInput>& materials) override;
    QCoro::Task<void> pause(const QString& meetingId) override;
    QCoro::Task<void> resume(const QString& meetingId) override;
    QCoro::Task<void> endFast(const QString& meetingId) override;
    QCoro::Task<void> markAborted(const QString& meetingId) override;
    QCoro::Task<void> reconnectNow(const QString& meetingId) override;
    QCoro::Task<bool> setMicMuted(bool muted) override;
    QCoro::Task<bool> isDriverAlive() override;
    QCoro::Task<void> cleanupOtherOrphans(const QString& keepMeetingId) override;
    QCoro::Task<void> deleteMeeting(const QString& meetingId) override;
    QCoro::Task<QList<MeetingSummary>> listMeetings() override;
    platform::Stream<ImportProgress>
    importAudioUpload(const QString& filePath, const QString& meetingId, const QString& title,
                      const QString& agenda, const QList<Participant>& participants,
                      const QList<PreMeetingMaterialInput>& materials) override;
    // Takes no meeting id, so the stream cannot be narrowed to one meeting through this call.
    // transcriptStream works the same way.
    platform::Stream<MeetingStateEvent> meetingStateStream() override;

    // Live transcript, speakers and segments
    platform::Stream<TranscriptEvent> transcriptStream() override;
    // A single query for one named meeting, in contrast to transcriptStream, which takes no id and
    // delivers its events one after another.
    QCoro::Task<QList<SegmentRecord>> getFinalSegments(const QString& meetingId) override;
    QCoro::Task<QList<KeySegment>> getKeySegments(const QString& meetingId) override;
    QCoro::Task<void> setSegmentKeyed(const QString& meetingId, const QString& segmentId,
                                      bool keyed) override;
    QCoro::Task<QList<SpeakerRecord>> getSpeakers(const QString& meetingId) override;
    QCoro::Task<void> labelSpeaker(const QString& meetingId, qint32 speaker,
                                   const std::optional<QString>& label) override;

    // Meeting materials
    QCoro::Task<MaterialInfo> materialInfo(const QString& filePath) override;
    QCoro::Task<MaterialInsertResult>
    insertPreMeetingMaterials(const QString& meetingId,
                              const QList<PreMeetingMaterialInput>& materials) override;
    QCoro::Task<void> deletePreMeetingMaterials(const QString& meetingId) override;
    QCoro::Task<QList<MaterialRecord>> listMaterials(const QString& meetingId) override;
    // Expects a material id, while deletePreMeetingMaterials expects a meeting id. Both are
    // QString, so passing the wrong kind of id compiles.
    QCoro::Task<void> deleteMaterial(const QString& materialId) override;

    // Hotwords
    QCoro::Task<QList<Hotword>> hotwordExtract(const QString& context, bool fromLiveStart) override;
    QCoro::Task<QList<Hotword>> historyHotwords() override;
    QCoro::Task<PhraseSetResult> createPhrases(const QList<Hotword>& hotwords,
                                               const QString& meetingId) override;
    QCoro::Task<void> markPhrasesDone(const QString& meetingId, const QString& phraseTableId,
                                      const std::optional<QList<Hotword>>& hotwords) override;

    // Minutes, renaming and sharing
    QCoro::Task<bool> hasNote(const QString& meetingId) override;
    QCoro::Task<bool> isNoteGenerating(const QString& meetingId) override;
    // format is a free string and not an enum, so a misspelt value is not caught at compile time.
    QCoro::Task<QString> exportNote(const QString& meetingId, const QString& format) override;
    QCoro::Task<QString> exportTranscript(const QString& meetingId) override;
    QCoro::Task<void> saveNote(const QString& meetingId, const QString& content) override;
    QCoro::Task<RegeneratedNote> regenerateNote(const QString& meetingId,
                                                const std::optional<SummaryStyle>& style) override;
    QCoro::Task<ShareLink> shareNote(const QString& meetingId, const QString& title) override;
    QCoro::Task<void> renameMeeting(const QString& meetingId, const QString& title) override;

    // Transcript editing and network gaps
    QCoro::Task<QList<NetworkGap>> getNetworkGaps(const QString& meetingId) override;
    QCoro::Task<ReplaceAllResult> replaceAll(const QString& meetingId, const QString& find,
                                             const QString& replacement) override;
    QCoro::Task<quint32> updateSegment(const QString& meetingId, const QString& segmentId,
                                       const QString& text) override;
    QCoro::Task<quint32> undoTranscriptEdit(const QString& meetingId,
                                            const QList<SegmentTextChange>& changes) override;
    // Takes the bare word as a QString, where the other hotword calls work with lists of Hotword.
    QCoro::Task<void> addHotword(const QString& meetingId, const QString& word) override;

    // Question answering and action items
    platform::Stream<QString> ragAsk(const QString& sessionId, const QString& question, const QString& scope,
                                     bool deepThinking) override;
    // The port has no notion of a current session. To concern the same session as a ragAsk call,
    // the caller passes the same sessionId again.
    QCoro::Task<QList<QaHistoryTurn>> chatHistoryLoad(const QString& sessionId, qint64 limit) override;
    QCoro::Task<QList<QaTopic>> listQaTopics() override;
    QCoro::Task<QString> createQaTopic() override;
    QCoro::Task<void> renameQaTopic(const QString& topicId, const QString& title) override;
    QCoro::Task<void> deleteQaTopic(const QString& topicId) override;
    QCoro::Task<QList<ActionItem>> listOpenActionItems() override;

    // Backup and restore
    platform::Stream<BackupProgress> exportBackup(const QString& password, const QString& destinationPath,
                                                  const QString& accountLabel) override;
    QCoro::Task<BackupPreview> previewBackup(const QString& filePath, const QString& password) override;
    // Uses the same item type as exportBackup, so one progress handler can serve both streams.
    platform::Stream<BackupProgress> restoreBackup(const QString& filePath, const QString& password) override;

    // Recordings
    QCoro::Task<QList<RecordingFile>> listRecordings() override;
    QCoro::Task<void> exportRecording(const QString& meetingId, const QString& destinationPath) override;
    QCoro::Task<void> deleteRecording(const QString& meetingId) override;
    // The argument is signed and the result unsigned. Comparing the two directly would convert a
    // negative days value: -1 would count as 4294967295.
    QCoro::Task<quint32> deleteRecordingsBefore(qint32 days) override;

    // Account, privacy and feedback
    QCoro::Task<void> setCloudFeaturesEnabled(bool enabled) override;
    // The matching getter is statsEnabled, declared with the settings above. Neither touches a
    // member of this class, so there is no local flag to keep in step.
    QCoro::Task<void> setStatsEnabled(bool enabled) override;
    QCoro::Task<void> resetAnonId() override;
    QCoro::Task<void> deleteAccount() override;
    // Only the paths travel down to the binding; the port opens none of the named files.
    platform::Stream<FeedbackProgress> uploadFeedback(const QString& category, const QString& content,
                                                      const std::optional<QString>& contact,
                                                      const std::optional<QString>& diagnosticsPath,
                                                      const QStringList& screenshotPaths) override;

private:
    // Handed to the bindings as the leading argument of each operation. It is held by value, so
    // destroying the port destroys this handle object as well.
    QuastelApi m_api;
    // Being a reference, it has no null case to check, but it also rules out assignment: a port
    // cannot be pointed at other bindings later.
    CoreBindings& m_bindings;
};

} // namespace norvale::core

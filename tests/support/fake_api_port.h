#pragma once

// A scripted ApiPort for feature tests: answers per operation, a record of every call with its
// arguments, and streams the test drives.
//
// Put it behind apiPortProvider for a test's container, then script what the feature will call:
//
//     platform::ScopedProviders providers;
//     test::ScopedFakePort fake(providers.get());   // apiPortProvider now gives this fake
//
//     fake->on(&ApiPort::listMeetings).reply({meeting});               // every call answers this
//     fake->on(&ApiPort::configGet).replyOnce(QStringLiteral("tray"));  // the next call only
//     fake->on(&ApiPort::pause).fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
//     fake->on(&ApiPort::endFast).throwAtCall(std::make_exception_ptr(CoreStateError("not ready")));
//     fake->on(&ApiPort::resume).never();                               // the task never settles
//     fake->on(&ApiPort::markAborted).hold();                           // answered when the test says
//     ...                                                               // run the feature
//     fake->on(&ApiPort::markAborted).release(1);                       // any order: the second first
//     fake->on(&ApiPort::markAborted).releaseError(0, std::make_exception_ptr(ApiError(...)));
//
//     auto& states = fake->on(&ApiPort::meetingStateStream);            // a stream operation
//     states.add(MeetingStateEvent{...});                               // to the latest stream opened
//     states.error(QStringLiteral("recogniser lost"));                  // a CoreStreamError item
//     states.end();
//
//     EXPECT_EQ(fake->callNames(), QStringList({"listMeetings", "pause"}));
//     EXPECT_EQ(std::get<0>(fake->on(&ApiPort::pause).lastCall()), QStringLiteral("m-1"));
//     EXPECT_EQ(fake->calls().back().text(), QStringLiteral("pause(m-1)"));
//
// Answers:
// - One-shot answers (the *Once methods) are used in the order they were given; after them the
//   standing answer (reply, fail, panic, throwAtCall, never, hold, handle) answers every call.
// - An operation without any answer replies a default-constructed value (an empty list, none,
//   false, ""), or, after setStrict(true), fails with ApiError(INTERNAL_ERROR, "FakeApiPort: no
//   answer for <op>").
// - Replies and failures arrive on the next turn of the event loop, as the real core's do (run the
//   loop: runUntil, drainEvents); setReplyTiming(ReplyTiming::immediate) settles them inside the call.
// - throwAtCall throws from the operation itself, before any task exists (a call that fails at once).
// - handle(fn) computes the reply from the call's arguments; an exception from fn fails the reply.
// - Held calls wait until release/releaseError; never() calls wait for good. When the fake is
//   destroyed, every call still waiting fails with FakeApiPortGone, so no coroutine is left hanging.
//   A rig calls drain() before it goes: the same, with the event loop turned until nothing waits.
//
// Streams: every call of a stream operation opens a new stream, controlled through the operation's
// script (latest(), at(i), add, addError, error, end). Like a native stream, it ends once its last
// listener cancels. failSetup(code, message) reports each later set-up as failed through the
// uncaught-error hook ("core.<op>") and as an error item of its stream, as the real bindings do.
//
// The operations are defined by domain, as the bindings are: fake_api_port_session.cpp,
// fake_api_port_meetings.cpp, fake_api_port_review.cpp and fake_api_port_data_care.cpp. A test pays
// only for the scripts of the operations it drives.

#include "core/api/api_port.h"
#include "core/api/api_providers.h"
#include "platform/state/provider_container.h"
#include "support/fake_port_script.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace norvale::test {

class FakeApiPort final : public core::ApiPort {
public:
    // One call as it reached the port.
    struct Call {
        core::CoreFunctionId id;
        QString name;
        QStringList args; // each argument's text form
        // "name(arg, arg)"
        QString text() const;
    };

    FakeApiPort();
    ~FakeApiPort() override;
    FakeApiPort(const FakeApiPort&) = delete;
    FakeApiPort& operator=(const FakeApiPort&) = delete;

    // The script of a request operation: on(&ApiPort::listMeetings).
    template <typename R, typename... P>
    CallScript<R, std::decay_t<P>...>& on(QCoro::Task<R> (core::ApiPort::*operation)(P...))
    {
        return scriptFor<CallScript<R, std::decay_t<P>...>>(probe(operation));
    }
    // The script of a stream operation: on(&ApiPort::meetingStateStream).
    template <typename T, typename... P>
    StreamScript<T, std::decay_t<P>...>& on(platform::Stream<T> (core::ApiPort::*operation)(P...))
    {
        return scriptFor<StreamScript<T, std::decay_t<P>...>>(probe(operation));
    }

    // Every call of any operation, in order.
    const std::vector<Call>& calls() const { return m_calls; }
    QStringList callNames() const;
    void clearCalls() { m_calls.clear(); }

    // Unscripted operations fail instead of replying a default value.
    void setStrict(bool strict) { m_strict = strict; }
    bool isStrict() const { return m_strict; }
    void setReplyTiming(ReplyTiming timing) { m_timing = timing; }

    // Runs `settle` as the reply timing says.
    void schedule(std::function<void()> settle);

    // Calls of any operation without an outcome yet (replies on their way, held, never answered).
    std::size_t waitingCount() const;
    // Turns the event loop until no reply is on its way: each arrives, and what its caller does next
    // (more calls, their replies, work posted in between) runs too. Held and never-answered calls
    // go on waiting. False when replies still came after `timeoutMs`.
    bool settle(int timeoutMs = 10000);
    // For a rig's end: settles, and fails what is left waiting (held and never-answered calls) with
    // FakeApiPortGone, as the port's end would but while the loop still runs, until no call waits, so
    // every caller has finished. False when calls still came after `timeoutMs`.
    bool drain(int timeoutMs = 10000);

    // ---- the operations (defined by domain in fake_api_port_<domain>.cpp) ----
    // Sign-in and account
    QCoro::Task<core::AuthSession> login(const QString& phone, const QString& code, const QString& deviceId,
                                         const QString& platform) override;
    QCoro::Task<core::SmsResult> sendSms(const QString& phone) override;
    QCoro::Task<core::UpdateInfo> checkUpdate() override;
    QCoro::Task<void> clearAuth() override;
    QCoro::Task<std::optional<core::AuthSession>> loadPersistedAuth() override;
    platform::Stream<core::AuthState> authStateStream() override;
    // Configuration, settings and proxy
    QCoro::Task<bool> cloudFeaturesEnabled() override;
    QCoro::Task<std::optional<QString>> configGet(const QString& key) override;
    QCoro::Task<void> configSet(const QString& key, const QString& value) override;
    QCoro::Task<std::optional<QStringList>> getWorkBackground() override;
    QCoro::Task<void> setWorkBackground(const QStringList& terms) override;
    QCoro::Task<bool> statsEnabled() override;
    QCoro::Task<core::ProxyConfig> proxyConfigGet() override;
    QCoro::Task<void> proxySave(const core::ProxyConfig& config) override;
    QCoro::Task<core::ProbeResult> proxyProbe(core::ProxyMode mode, const QString& host,
                                              quint16 port) override;
    // Sensitive-data consent
    QCoro::Task<std::optional<QString>> sensitiveConsentVersion() override;
    QCoro::Task<void> grantSensitiveConsent(const QString& version) override;
    // Meetings and live capture
    QCoro::Task<QString> generateMeetingId() override;
    QCoro::Task<QString> meetingStart(const QString& meetingId, const std::optional<QString>& title,
                                      const std::optional<QString>& agenda,
                                      const std::optional<QList<core::Participant>>& participants,
                                      const std::optional<QString>& phraseTableId,
                                      const std::optional<QList<core::Hotword>>& hotwords) override;
    QCoro::Task<QString> meetingSaveDraft(const std::optional<QString>& draftId, const QString& title,
                                          const std::optional<QString>& agenda,
                                          const std::optional<QList<core::Participant>>& participants,
                                          const QList<core::PreMeetingMaterialInput>& materials) override;
    QCoro::Task<void> pause(const QString& meetingId) override;
    QCoro::Task<void> resume(const QString& meetingId) override;
    QCoro::Task<void> endFast(const QString& meetingId) override;
    QCoro::Task<void> markAborted(const QString& meetingId) override;
    QCoro::Task<void> reconnectNow(const QString& meetingId) override;
    QCoro::Task<bool> setMicMuted(bool muted) override;
    QCoro::Task<bool> isDriverAlive() override;
    QCoro::Task<void> cleanupOtherOrphans(const QString& keepMeetingId) override;
    QCoro::Task<void> deleteMeeting(const QString& meetingId) override;
    QCoro::Task<QList<core::MeetingSummary>> listMeetings() override;
    platform::Stream<core::ImportProgress>
    importAudioUpload(const QString& filePath, const QString& meetingId, const QString& title,
                      const QString& agenda, const QList<core::Participant>& participants,
                      const QList<core::PreMeetingMaterialInput>& materials) override;
    platform::Stream<core::MeetingStateEvent> meetingStateStream() override;
    // Live transcript, speakers and segments
    platform::Stream<core::TranscriptEvent> transcriptStream() override;
    QCoro::Task<QList<core::SegmentRecord>> getFinalSegments(const QString& meetingId) override;
    QCoro::Task<QList<core::KeySegment>> getKeySegments(const QString& meetingId) override;
    QCoro::Task<void> setSegmentKeyed(const QString& meetingId, const QString& segmentId,
                                      bool keyed) override;
    QCoro::Task<QList<core::SpeakerRecord>> getSpeakers(const QString& meetingId) override;
    QCoro::Task<void> labelSpeaker(const QString& meetingId, qint32 speaker,
                                   const std::optional<QString>& label) override;
    // Meeting materials
    QCoro::Task<core::MaterialInfo> materialInfo(const QString& filePath) override;
    QCoro::Task<core::MaterialInsertResult>
    insertPreMeetingMaterials(const QString& meetingId,
                              const QList<core::PreMeetingMaterialInput>& materials) override;
    QCoro::Task<void> deletePreMeetingMaterials(const QString& meetingId) override;
    QCoro::Task<QList<core::MaterialRecord>> listMaterials(const QString& meetingId) override;
    QCoro::Task<void> deleteMaterial(const QString& materialId) override;
    // Hotwords
    QCoro::Task<QList<core::Hotword>> hotwordExtract(const QString& context, bool fromLiveStart) override;
    QCoro::Task<QList<core::Hotword>> historyHotwords() override;
    QCoro::Task<core::PhraseSetResult> createPhrases(const QList<core::Hotword>& hotwords,
                                                     const QString& meetingId) override;
    QCoro::Task<void> markPhrasesDone(const QString& meetingId, const QString& phraseTableId,
                                      const std::optional<QList<core::Hotword>>& hotwords) override;
    // Minutes, renaming and sharing
    QCoro::Task<bool> hasNote(const QString& meetingId) override;
    QCoro::Task<bool> isNoteGenerating(const QString& meetingId) override;
    QCoro::Task<QString> exportNote(const QString& meetingId, const QString& format) override;
    QCoro::Task<QString> exportTranscript(const QString& meetingId) override;
    QCoro::Task<void> saveNote(const QString& meetingId, const QString& content) override;
    QCoro::Task<core::RegeneratedNote>
    regenerateNote(const QString& meetingId, const std::optional<core::SummaryStyle>& style) override;
    QCoro::Task<core::ShareLink> shareNote(const QString& meetingId, const QString& title) override;
    QCoro::Task<void> renameMeeting(const QString& meetingId, const QString& title) override;
    // Transcript editing and network gaps
    QCoro::Task<QList<core::NetworkGap>> getNetworkGaps(const QString& meetingId) override;
    QCoro::Task<core::ReplaceAllResult> replaceAll(const QString& meetingId, const QString& find,
                                                   const QString& replacement) override;
    QCoro::Task<quint32> updateSegment(const QString& meetingId, const QString& segmentId,
                                       const QString& text) override;
    QCoro::Task<quint32> undoTranscriptEdit(const QString& meetingId,
                                            const QList<core::SegmentTextChange>& changes) override;
    QCoro::Task<void> addHotword(const QString& meetingId, const QString& word) override;
    // Question answering and action items
    platform::Stream<QString> ragAsk(const QString& sessionId, const QString& question, const QString& scope,
                                     bool deepThinking) override;
    QCoro::Task<QList<core::QaHistoryTurn>> chatHistoryLoad(const QString& sessionId, qint64 limit) override;
    QCoro::Task<QList<core::QaTopic>> listQaTopics() override;
    QCoro::Task<QString> createQaTopic() override;
    QCoro::Task<void> renameQaTopic(const QString& topicId, const QString& title) override;
    QCoro::Task<void> deleteQaTopic(const QString& topicId) override;
    QCoro::Task<QList<core::ActionItem>> listOpenActionItems() override;
    // Backup and restore
    platform::Stream<core::BackupProgress> exportBackup(const QString& password,
                                                        const QString& destinationPath,
                                                        const QString& accountLabel) override;
    QCoro::Task<core::BackupPreview> previewBackup(const QString& filePath, const QString& password) override;
    platform::Stream<core::BackupProgress> restoreBackup(const QString& filePath,
                                                         const QString& password) override;
    // Recordings
    QCoro::Task<QList<core::RecordingFile>> listRecordings() override;
    QCoro::Task<void> exportRecording(const QString& meetingId, const QString& destinationPath) override;
    QCoro::Task<void> deleteRecording(const QString& meetingId) override;
    QCoro::Task<quint32> deleteRecordingsBefore(qint32 days) override;
    // Account, privacy and feedback
    QCoro::Task<void> setCloudFeaturesEnabled(bool enabled) override;
    QCoro::Task<void> setStatsEnabled(bool enabled) override;
    QCoro::Task<void> resetAnonId() override;
    QCoro::Task<void> deleteAccount() override;
    platform::Stream<core::FeedbackProgress> uploadFeedback(const QString& category, const QString& content,
                                                            const std::optional<QString>& contact,
                                                            const std::optional<QString>& diagnosticsPath,
                                                            const QStringList& screenshotPaths) override;

private:
    template <typename R, typename... A>
    QCoro::Task<R> invoke(const core::CoreFunction& function, const A&... args)
    {
        if (m_probing) {
            m_probed = &function;
            return settledDummy<R>();
        }
        record(function, fake_port_detail::argumentTexts(args...));
        return scriptFor<CallScript<R, A...>>(function).answer(args...);
    }

    template <typename T, typename... A>
    platform::Stream<T> openStream(const core::CoreFunction& function, const A&... args)
    {
        if (m_probing) {
            m_probed = &function;
            return {};
        }
        record(function, fake_port_detail::argumentTexts(args...));
        return scriptFor<StreamScript<T, A...>>(function).open(args...);
    }

    // The function an operation calls: the operation runs once with default arguments while probing.
    template <typename Result, typename... P>
    const core::CoreFunction& probe(Result (core::ApiPort::*operation)(P...))
    {
        m_probing = true;
        m_probed = nullptr;
        try {
            (void)(this->*operation)(std::decay_t<P>{}...);
        } catch (...) {
            m_probing = false;
            throw;
        }
        m_probing = false;
        if (m_probed == nullptr) {
            throw std::logic_error("FakeApiPort: the operation named no native function");
        }
        return *m_probed;
    }

    template <typename Script> Script& scriptFor(const core::CoreFunction& function)
    {
        auto& slot = m_scripts[function.id];
        if (!slot) {
            slot = std::make_unique<Script>(*this, function);
        }
        return static_cast<Script&>(*slot);
    }

    template <typename R> static QCoro::Task<R> settledDummy()
    {
        platform::Completer<R> done;
        if constexpr (std::is_void_v<R>) {
            done.complete();
        } else {
            done.complete(R{});
        }
        return core::detail::awaitReply<R>(std::move(done));
    }

    void record(const core::CoreFunction& function, QStringList args);

    std::map<core::CoreFunctionId, std::unique_ptr<fake_port_detail::ScriptBase>> m_scripts;
    std::vector<Call> m_calls;
    bool m_strict = false;
    ReplyTiming m_timing = ReplyTiming::nextTurn;
    bool m_probing = false;
    const core::CoreFunction* m_probed = nullptr;
    std::size_t m_repliesOnTheirWay = 0;
    std::unique_ptr<QObject> m_timerContext;
};

// Puts a FakeApiPort behind apiPortProvider in `container` for the life of this object: the port
// factory makes the fake, and apiHolderProvider gets a placeholder handle (no native object).
// Declare it after the container it serves.
class ScopedFakePort {
public:
    explicit ScopedFakePort(platform::ProviderContainer& container = platform::providers());
    ~ScopedFakePort();
    ScopedFakePort(const ScopedFakePort&) = delete;
    ScopedFakePort& operator=(const ScopedFakePort&) = delete;

    FakeApiPort& operator*() const { return *m_port; }
    FakeApiPort* operator->() const { return m_port.get(); }
    const std::shared_ptr<FakeApiPort>& port() const { return m_port; }

    // The handle placed in apiHolderProvider.
    static core::QuastelApi placeholderHandle();

private:
    std::shared_ptr<FakeApiPort> m_port;
    core::ApiPortFactory m_previousFactory;
};

} // namespace norvale::test

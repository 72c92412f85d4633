#pragma once

// The bindings of the native core: opening the library once, checking its build digest, and one
// operation per numbered native function.
//
// Every call goes the same way: the arguments are written straight into a buffer from the core's
// allocator, the buffer is handed to the core's dispatcher with the function id and a one-shot reply
// port, and the one reply the core posts back completes the returned task (value, ApiError,
// CorePanicError, or a decoding failure). Anything that fails before the dispatch (bindings not
// initialised, a released handle, a missing native entry) throws at the call itself, not only when
// the task is awaited. Stream functions return their stream at once.
//
// Adding a function: give it a CoreFunction below and a member that forwards to call<Result>(...)
// or openStream<Item>(...) with the arguments in wire order (the handle first, kEventSink where the
// sink goes). Argument and result types need a WireCodec (scalars, texts, optional values, lists,
// records and enums have one).

#include "core/bridge/core_errors.h"
#include "core/bridge/core_event_sink.h"
#include "core/bridge/core_functions.h"
#include "core/bridge/core_interface.h"
#include "core/bridge/core_library.h"
#include "core/bridge/quastel_api.h"
#include "core/records/native_records.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/stream.h"
#include "platform/ffi/native_port.h"
#include "platform/ffi/wire_value.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvale::core {

// Marks the place of the event sink among a stream function's arguments.
struct EventSinkArg {};
inline constexpr EventSinkArg kEventSink{};

template <typename R> using ResultDecoder = std::function<R(platform::WireReader&)>;

namespace detail {

// Writes one call's arguments into the core's buffer and hands it over. A QuastelApi argument gets a
// fresh strong reference for the core; if the call never reaches the dispatcher those references
// and the buffer are given back.
class CallEncoder {
public:
    CallEncoder(CoreEntries& entries, std::optional<std::int64_t> sinkPort);
    CallEncoder(const CallEncoder&) = delete;
    CallEncoder& operator=(const CallEncoder&) = delete;
    ~CallEncoder();

    template <typename T> void put(const T& value) { platform::encodeWire(m_writer, value); }
    void put(const QuastelApi& api);
    void put(EventSinkArg);

    // Finishes the buffer and calls the dispatcher; from here on the core owns buffer and references.
    void dispatch(CoreFunctionId id, std::int64_t replyPort);

private:
    CoreEntries& m_entries;
    platform::WireWriter m_writer;
    std::optional<std::int64_t> m_sinkPort;
    std::vector<std::uint64_t> m_references;
};

// The failure carried by a reply whose action is not success.
std::exception_ptr replyFailure(const CoreFunction& function, std::uint8_t action,
                                platform::WireReader& reader);

template <typename R>
void settleReply(platform::Completer<R>& completer, const CoreFunction& function,
                 const ResultDecoder<R>& decode, const QByteArray& message)
{
    try {
        platform::WireReader reader(std::span(reinterpret_cast<const std::uint8_t*>(message.constData()),
                                              std::size_t(message.size())));
        const std::uint8_t action = reader.getU8();
        if (action != std::uint8_t(ReplyAction::success)) {
            completer.fail(replyFailure(function, action, reader));
        } else if constexpr (std::is_void_v<R>) {
            completer.complete();
        } else {
            completer.complete(decode(reader));
        }
    } catch (...) {
        completer.fail(std::current_exception());
    }
}

// The task of one call: waits for the reply to settle the completer. (Completer::future() is not used:
// g++ 12 destroys the awaiter temporary inside it twice.)
template <typename R> QCoro::Task<R> awaitReply(platform::Completer<R> completer)
{
    auto reply = completer.wait();
    if constexpr (std::is_void_v<R>) {
        co_await reply;
    } else {
        R value = co_await reply;
        co_return value;
    }
}

template <typename R> ResultDecoder<R> defaultDecoder()
{
    if constexpr (std::is_void_v<R>) {
        return [](platform::WireReader&) {};
    } else {
        return &platform::decodeWire<R>;
    }
}

} // namespace detail

class CoreBindings {
public:
    using LibraryOpener = std::function<std::unique_ptr<CoreLibrary>()>;

    CoreBindings();
    ~CoreBindings();
    CoreBindings(const CoreBindings&) = delete;
    CoreBindings& operator=(const CoreBindings&) = delete;

    // The process-wide bindings.
    static CoreBindings& instance();

    // Opens the library through `openLibrary`, checks the build digest and introduces the app to the
    // core. Fails when already initialised (the first initialisation stays), when the library cannot
    // be opened, when the digests differ or when an entry is missing; a failure leaves the bindings
    // not initialised.
    QCoro::Task<void> initialize(LibraryOpener openLibrary);
    bool isInitialised() const { return m_state != nullptr; }
    // How the library was opened ("by open(...)"); empty before initialisation.
    QString loadDescription() const;

    // ---- the numbered functions ----
    // 47: gateway base address first, then the database path.
    QCoro::Task<QuastelApi> init(const QString& gatewayBaseUrl, const QString& databasePath);
    // 53
    QCoro::Task<QList<MeetingSummary>> listMeetings(const QuastelApi& api);
    // 72
    platform::Stream<MeetingStateEvent> meetingStateStream(const QuastelApi& api);
    // 91
    QCoro::Task<void> telemetryFlush(const QuastelApi& api, bool flag);
    // 92: `constant` is always 1.
    QCoro::Task<void> telemetryTrack(const QuastelApi& api, const QString& name,
                                     const QList<EventProp>& props, qint32 constant);
    // 94
    QCoro::Task<void> telemetryInit(const QuastelApi& api, const QString& appVersion);
    // 100: no handle; a successful hard exit ends the process and never replies.
    QCoro::Task<void> hardExit(const QString& reason);

    // ---- the functions of the session, settings, meetings, review and data care ----
    // Arguments after the handle in wire order; each comment names the function id.
    // listMeetings (53) and meetingStateStream (72) are above.

    // Sign-in and account
    // 1: platform is always "windows"
    QCoro::Task<AuthSession> login(const QuastelApi& api, const QString& phone, const QString& code,
                                   const QString& deviceId, const QString& platform);
    // 2
    QCoro::Task<SmsResult> sendSms(const QuastelApi& api, const QString& phone);
    // 14
    QCoro::Task<UpdateInfo> checkUpdate(const QuastelApi& api);
    // 16
    QCoro::Task<void> clearAuth(const QuastelApi& api);
    // 58: none when nobody is signed in
    QCoro::Task<std::optional<AuthSession>> loadPersistedAuth(const QuastelApi& api);
    // 71: the sink is the only argument
    platform::Stream<AuthState> authStateStream(const QuastelApi& api);

    // Configuration, settings and proxy
    // 17
    QCoro::Task<bool> cloudFeaturesEnabled(const QuastelApi& api);
    // 18: none when the key was never written
    QCoro::Task<std::optional<QString>> configGet(const QuastelApi& api, const QString& key);
    // 19
    QCoro::Task<void> configSet(const QuastelApi& api, const QString& key, const QString& value);
    // 41: none until the common terms are first saved
    QCoro::Task<std::optional<QStringList>> getWorkBackground(const QuastelApi& api);
    // 86
    QCoro::Task<void> setWorkBackground(const QuastelApi& api, const QStringList& terms);
    // 89
    QCoro::Task<bool> statsEnabled(const QuastelApi& api);
    // 74
    QCoro::Task<ProxyConfig> proxyConfigGet(const QuastelApi& api);
    // 75
    QCoro::Task<void> proxySave(const QuastelApi& api, const ProxyConfig& config);
    // 76
    QCoro::Task<ProbeResult> proxyProbe(const QuastelApi& api, ProxyMode mode, const QString& host,
                                        quint16 port);

    // Sensitive-data consent
    // 81: none when no consent was ever recorded
    QCoro::Task<std::optional<QString>> sensitiveConsentVersion(const QuastelApi& api);
    // 42: version is always "1.9"
    QCoro::Task<void> grantSensitiveConsent(const QuastelApi& api, const QString& version);

    // Meetings and live capture
    // 29: no error record
    QCoro::Task<QString> generateMeetingId(const QuastelApi& api);
    // 68: returns the id of the started meeting
    QCoro::Task<QString>
    meetingStart(const QuastelApi& api, const QString& meetingId, const std::optional<QString>& title,
                 const std::optional<QString>& agenda, const std::optional<QList<Participant>>& participants,
                 const std::optional<QString>& phraseTableId, const std::optional<QList<Hotword>>& hotwords);
    // 67: returns the draft's id
    QCoro::Task<QString> meetingSaveDraft(const QuastelApi& api, const std::optional<QString>& draftId,
                                          const QString& title, const std::optional<QString>& agenda,
                                          const std::optional<QList<Participant>>& participants,
                                          const QList<PreMeetingMaterialInput>& materials);
    // 64
    QCoro::Task<void> pause(const QuastelApi& api, const QString& meetingId);
    // 66
    QCoro::Task<void> resume(const QuastelApi& api, const QString& meetingId);
    // 63
    QCoro::Task<void> endFast(const QuastelApi& api, const QString& meetingId);
    // 59
    QCoro::Task<void> markAborted(const QuastelApi& api, const QString& meetingId);
    // 78
    QCoro::Task<void> reconnectNow(const QuastelApi& api, const QString& meetingId);
    // 83: no meeting id; false when the change did not take effect
    QCoro::Task<bool> setMicMuted(const QuastelApi& api, bool muted);
    // 50
    QCoro::Task<bool> isDriverAlive(const QuastelApi& api);
    // 15
    QCoro::Task<void> cleanupOtherOrphans(const QuastelApi& api, const QString& keepMeetingId);
    // 23
    QCoro::Task<void> deleteMeeting(const QuastelApi& api, const QString& meetingId);
    // 46: the sink goes last
    platform::Stream<ImportProgress> importAudioUpload(const QuastelApi& api, const QString& filePath,
                                                       const QString& meetingId, const QString& title,
                                                       const QString& agenda,
                                                       const QList<Participant>& participants,
                                                       const QList<PreMeetingMaterialInput>& materials);

    // Live transcript, speakers and segments
    // 73: the sink is the only argument
    platform::Stream<TranscriptEvent> transcriptStream(const QuastelApi& api);
    // 31
    QCoro::Task<QList<SegmentRecord>> getFinalSegments(const QuastelApi& api, const QString& meetingId);
    // 32
    QCoro::Task<QList<KeySegment>> getKeySegments(const QuastelApi& api, const QString& meetingId);
    // 84
    QCoro::Task<void> setSegmentKeyed(const QuastelApi& api, const QString& meetingId,
                                      const QString& segmentId, bool keyed);
    // 40
    QCoro::Task<QList<SpeakerRecord>> getSpeakers(const QuastelApi& api, const QString& meetingId);
    // 88: none clears the label
    QCoro::Task<void> labelSpeaker(const QuastelApi& api, const QString& meetingId, qint32 speaker,
                                   const std::optional<QString>& label);

    // Meeting materials
    // 61
    QCoro::Task<MaterialInfo> materialInfo(const QuastelApi& api, const QString& filePath);
    // 48
    QCoro::Task<MaterialInsertResult>
    insertPreMeetingMaterials(const QuastelApi& api, const QString& meetingId,
                              const QList<PreMeetingMaterialInput>& materials);
    // 25
    QCoro::Task<void> deletePreMeetingMaterials(const QuastelApi& api, const QString& meetingId);
    // 55
    QCoro::Task<QList<MaterialRecord>> listMaterials(const QuastelApi& api, const QString& meetingId);
    // 24
    QCoro::Task<void> deleteMaterial(const QuastelApi& api, const QString& materialId);

    // Hotwords
    // 44: the flag is true from the live start, false from the import
    QCoro::Task<QList<Hotword>> hotwordExtract(const QuastelApi& api, const QString& context,
                                               bool fromLiveStart);
    // 6
    QCoro::Task<QList<Hotword>> historyHotwords(const QuastelApi& api);
    // 21: the list goes before the meeting id
    QCoro::Task<PhraseSetResult> createPhrases(const QuastelApi& api, const QList<Hotword>& hotwords,
                                               const QString& meetingId);
    // 60: phraseTableId is empty when none was created
    QCoro::Task<void> markPhrasesDone(const QuastelApi& api, const QString& meetingId,
                                      const QString& phraseTableId,
                                      const std::optional<QList<Hotword>>& hotwords);

    // Minutes, renaming and sharing
    // 43
    QCoro::Task<bool> hasNote(const QuastelApi& api, const QString& meetingId);
    // 52
    QCoro::Task<bool> isNoteGenerating(const QuastelApi& api, const QString& meetingId);
    // 69: format is always "markdown"
    QCoro::Task<QString> exportNote(const QuastelApi& api, const QString& meetingId, const QString& format);
    // 95
    QCoro::Task<QString> exportTranscript(const QuastelApi& api, const QString& meetingId);
    // 70: the meeting id goes first
    QCoro::Task<void> saveNote(const QuastelApi& api, const QString& meetingId, const QString& content);
    // 79: the style is always present
    QCoro::Task<RegeneratedNote> regenerateNote(const QuastelApi& api, const QString& meetingId,
                                                const std::optional<SummaryStyle>& style);
    // 87
    QCoro::Task<ShareLink> shareNote(const QuastelApi& api, const QString& meetingId, const QString& title);
    // 65
    QCoro::Task<void> renameMeeting(const QuastelApi& api, const QString& meetingId, const QString& title);

    // Transcript editing and network gaps
    // 36
    QCoro::Task<QList<NetworkGap>> getNetworkGaps(const QuastelApi& api, const QString& meetingId);
    // 96
    QCoro::Task<ReplaceAllResult> replaceAll(const QuastelApi& api, const QString& meetingId,
                                             const QString& find, const QString& replacement);
    // 98: the number of segments changed
    QCoro::Task<quint32> updateSegment(const QuastelApi& api, const QString& meetingId,
                                       const QString& segmentId, const QString& text);
    // 97
    QCoro::Task<quint32> undoTranscriptEdit(const QuastelApi& api, const QString& meetingId,
                                            const QList<SegmentTextChange>& changes);
    // 45
    QCoro::Task<void> addHotword(const QuastelApi& api, const QString& meetingId, const QString& word);

    // Question answering and action items
    // 77: the sink goes first, right after the handle; scope is "current" or "recent"
    platform::Stream<QString> ragAsk(const QuastelApi& api, const QString& sessionId, const QString& question,
                                     const QString& scope, bool deepThinking);
    // 9: limit is always 200
    QCoro::Task<QList<QaHistoryTurn>> chatHistoryLoad(const QuastelApi& api, const QString& sessionId,
                                                      qint64 limit);
    // 13
    QCoro::Task<QList<QaTopic>> listQaTopics(const QuastelApi& api);
    // 10: returns the new topic's id
    QCoro::Task<QString> createQaTopic(const QuastelApi& api);
    // 12
    QCoro::Task<void> renameQaTopic(const QuastelApi& api, const QString& topicId, const QString& title);
    // 11
    QCoro::Task<void> deleteQaTopic(const QuastelApi& api, const QString& topicId);
    // 54
    QCoro::Task<QList<ActionItem>> listOpenActionItems(const QuastelApi& api);

    // Backup and restore
    // 3: the password goes before the path; the label is empty without a current account
    platform::Stream<BackupProgress> exportBackup(const QuastelApi& api, const QString& password,
                                                  const QString& destinationPath,
                                                  const QString& accountLabel);
    // 5: the path goes before the password
    QCoro::Task<BackupPreview> previewBackup(const QuastelApi& api, const QString& filePath,
                                             const QString& password);
    // 4: the path goes before the password
    platform::Stream<BackupProgress> restoreBackup(const QuastelApi& api, const QString& filePath,
                                                   const QString& password);

    // Recordings
    // 56: no error record
    QCoro::Task<QList<RecordingFile>> listRecordings(const QuastelApi& api);
    // 28
    QCoro::Task<void> exportRecording(const QuastelApi& api, const QString& meetingId,
                                      const QString& destinationPath);
    // 26
    QCoro::Task<void> deleteRecording(const QuastelApi& api, const QString& meetingId);
    // 27: no error record; returns how many were deleted
    QCoro::Task<quint32> deleteRecordingsBefore(const QuastelApi& api, qint32 days);

    // Account, privacy and feedback
    // 82
    QCoro::Task<void> setCloudFeaturesEnabled(const QuastelApi& api, bool enabled);
    // 85
    QCoro::Task<void> setStatsEnabled(const QuastelApi& api, bool enabled);
    // 93: its caller uses the binding with coreApiHandle
    QCoro::Task<void> resetAnonId(const QuastelApi& api);
    // 22
    QCoro::Task<void> deleteAccount(const QuastelApi& api);
    // 90: category is "bug", "ux", "feature" or "other"
    platform::Stream<FeedbackProgress> uploadFeedback(const QuastelApi& api, const QString& category,
                                                      const QString& content,
                                                      const std::optional<QString>& contact,
                                                      const std::optional<QString>& diagnosticsPath,
                                                      const QStringList& screenshotPaths);

    // ---- the call machinery ----
    template <typename R, typename... Args>
    QCoro::Task<R> call(const CoreFunction& function, const Args&... args)
    {
        return issue<R>(function, detail::defaultDecoder<R>(), std::nullopt, args...);
    }

    template <typename R, typename... Args>
    QCoro::Task<R> callWith(const CoreFunction& function, ResultDecoder<R> decode, const Args&... args)
    {
        return issue<R>(function, std::move(decode), std::nullopt, args...);
    }

    // Sets up a native stream whose items are Item; `args` hold kEventSink where the sink goes. The
    // set-up call's reply (SetupResult) is not awaited by the caller: a failed set-up is reported as
    // uncaught and also delivered on the stream as an error item, so its listeners learn of it.
    template <typename Item, typename SetupResult = void, typename... Args>
    platform::Stream<Item> openStream(const CoreFunction& function, const Args&... args)
    {
        requireEntries();
        auto sink = CoreEventSink<Item>::open();
        try {
            QCoro::Task<SetupResult> setup = issue<SetupResult>(
                function, detail::defaultDecoder<SetupResult>(), sink->portNumber(), args...);
            platform::detach(QStringLiteral("core.") + QLatin1String(function.name),
                             watchSetup<Item, SetupResult>(std::move(setup), sink));
        } catch (...) {
            sink->cancel();
            throw;
        }
        return sink->stream();
    }

private:
    struct State;

    template <typename Item, typename SetupResult>
    static QCoro::Task<void> watchSetup(QCoro::Task<SetupResult> setup,
                                        std::weak_ptr<CoreEventSink<Item>> sink)
    {
        try {
            co_await std::move(setup);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (auto open = sink.lock()) {
                open->failSetup(error);
            }
            std::rethrow_exception(error);
        }
    }

    // The entries of the initialised bindings, or CoreStateError.
    CoreEntries& requireEntries();
    std::shared_ptr<CoreEntries> sharedEntries();

    // Steps 1 to 5 of a call run here, before the task exists, so their failures throw at the call.
    template <typename R, typename... Args>
    QCoro::Task<R> issue(const CoreFunction& function, ResultDecoder<R> decode,
                         std::optional<std::int64_t> sinkPort, const Args&... args)
    {
        CoreEntries& entries = requireEntries();
        platform::Completer<R> completer;
        platform::NativePort reply(
            QString(), platform::NativePort::Kind::OneShot,
            [completer, function, decode = std::move(decode)](const QByteArray& message) mutable {
                detail::settleReply<R>(completer, function, decode, message);
            });
        detail::CallEncoder encoder(entries, sinkPort);
        (encoder.put(args), ...);
        encoder.dispatch(function.id, reply.number());
        reply.release();
        return detail::awaitReply<R>(std::move(completer));
    }

    std::unique_ptr<State> m_state;
};

// Initialises the process-wide bindings with the real library. Awaited once at start; a second
// call fails.
QCoro::Task<void> initCoreBindings();

} // namespace norvale::core

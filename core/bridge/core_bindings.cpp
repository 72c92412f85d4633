/*
 * Opens the native core, checks that it matches these bindings, encodes calls to it and turns its
 * failure replies into C++ exceptions. initialize has to succeed first: it fills m_state, and
 * until then sharedEntries throws. CallEncoder gathers a call's arguments, counts the handle
 * references among them and gives the finished buffer to the dispatcher along with a reply port.
 * Failure replies are decoded into exception_ptr values, which are returned rather than thrown.
 * Shutdown callbacks wait in a process-wide list that a Qt post routine runs.
 */
#include "core/bridge/core_bindings.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace norvale::core {

namespace {

// The shutdown callbacks the cores handed out, run when the application object goes away.
std::vector<NvShutdownCallback>& shutdownCallbacks()
{
    // Allocated once and never freed, so the list is still usable if the application object is
    // destroyed during static destruction.
    static auto* callbacks = new std::vector<NvShutdownCallback>;
    return *callbacks;
}

void runShutdownCallbacks()
{
    for (NvShutdownCallback callback : shutdownCallbacks()) {
        callback(nullptr);
    }
    // Emptied after the run, so another run would not call the same callbacks again.
    shutdownCallbacks().clear();
}

void attachShutdownCallback(NvShutdownCallback callback)
{
    // The static initialiser runs once, so any number of callbacks share one post routine. A null
    // callback still triggers the registration but adds nothing to the list.
    static const bool registered = [] {
        qAddPostRoutine(&runShutdownCallbacks);
        return true;
    }();
    (void)registered;
    if (callback != nullptr) {
        shutdownCallbacks().push_back(callback);
    }
}

// Writes the bytes as decimal numbers: 1 and 255 give "[1, 255]", and no bytes give "[]".
QString bytesText(std::span<const std::uint8_t> bytes)
{
    QStringList parts;
    for (std::uint8_t byte : bytes) {
        parts.append(QString::number(byte));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

namespace detail {

// The writer gets the core's own allocation entries, so the buffer that dispatch hands over comes
// from the core's allocator.
CallEncoder::CallEncoder(CoreEntries& entries, std::optional<std::int64_t> sinkPort)
    : m_entries(entries), m_writer(platform::WireBufferOps{entries.bufferAlloc(), entries.bufferResize()}),
      m_sinkPort(sinkPort)
{
}

CallEncoder::~CallEncoder()
{
    // Still set only when the call never reached the dispatcher.
    if (!m_references.empty()) {
        NvHandleCountFn decrement = m_entries.handleDecrement();
        for (std::uint64_t pointer : m_references) {
            decrement(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(pointer)));
        }
    }
}

void CallEncoder::put(const QuastelApi& api)
{
    const std::uint64_t pointer = api.pointer();
    NvHandleCountFn increment = m_entries.handleIncrement();
    // Resolve the decrement now too: the destructor must not be the first to look it up.
    m_entries.handleDecrement();
    // Takes one reference per put: the same handle passed twice is incremented twice and listed
    // twice, which keeps the destructor's decrements balanced.
    increment(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(pointer)));
    m_references.push_back(pointer);
    m_writer.putU64(pointer);
}

void CallEncoder::put(EventSinkArg)
{
    if (!m_sinkPort) {
        throw std::logic_error("an event sink argument outside a stream call");
    }
    // The port travels as decimal text, so port 42 is encoded as the string "42".
    platform::encodeWire(m_writer, QString::number(*m_sinkPort));
}

void CallEncoder::dispatch(CoreFunctionId id, std::int64_t replyPort)
{
    // Looked up before the references are cleared: if the lookup throws, the destructor can still
    // release them.
    NvDispatchFn dispatchEntry = m_entries.dispatch();
    platform::WireBuffer buffer = m_writer.finish();
    // From here on the counted references travel with the message. Left in the list, they would be
    // decremented a second time by the destructor.
    m_references.clear();
    dispatchEntry(static_cast<std::int32_t>(id), replyPort, buffer.data, buffer.capacity, buffer.length);
}

// Handles failures only. Any action other than error or panic, a success included, ends as a
// CoreReplyError, so the caller must sort out successes first. An ApiError is decoded only if the
// function has an error record; otherwise the remaining bytes go into the message as numbers.
std::exception_ptr replyFailure(const CoreFunction& function, std::uint8_t action,
                                platform::WireReader& reader)
{
    switch (static_cast<ReplyAction>(action)) {
    case ReplyAction::error:
        if (!function.hasErrorRecord) {
            return std::make_exception_ptr(CoreReplyError(
                QStringLiteral("%1: an error message arrived but there is no way to decode it: %2")
                    .arg(QLatin1String(function.name), bytesText(reader.rest()))
                    .toStdString()));
        }
        return std::make_exception_ptr(platform::decodeWire<ApiError>(reader));
    case ReplyAction::panic:
        return std::make_exception_ptr(CorePanicError(platform::decodeWire<QString>(reader)));
    default:
        return std::make_exception_ptr(CoreReplyError(QStringLiteral("%1: unexpected reply action %2")
                                                          .arg(QLatin1String(function.name))
                                                          .arg(action)
                                                          .toStdString()));
    }
}

// One counter serves all item types, and the atomic increment keeps names unique across threads.
// Starting fresh, types A and B give "norvale.sink.A.1" and "norvale.sink.B.2".
QString nextSinkDebugName(const QString& itemTypeName)
{
    static std::atomic<std::uint64_t> sequence{0};
    return QStringLiteral("norvale.sink.%1.%2").arg(itemTypeName).arg(++sequence);
}

// Unlike replyFailure, an error here is always plain text and needs no function description.
std::exception_ptr streamMessageFailure(std::uint8_t action, platform::WireReader& reader)
{
    switch (static_cast<ReplyAction>(action)) {
    case ReplyAction::error:
        return std::make_exception_ptr(CoreStreamError(platform::decodeWire<QString>(reader)));
    case ReplyAction::panic:
        return std::make_exception_ptr(CorePanicError(platform::decodeWire<QString>(reader)));
    default:
        return std::make_exception_ptr(CoreReplyError(
            QStringLiteral("stream message with unexpected action %1").arg(action).toStdString()));
    }
}

} // namespace detail

// The entries are shared because a pending decoder, such as the one in init, holds them too.
struct CoreBindings::State {
    std::shared_ptr<CoreEntries> entries;
};

CoreBindings::CoreBindings() = default;
// Defined after State is complete, since destroying m_state needs the full type.
CoreBindings::~CoreBindings() = default;

CoreBindings& CoreBindings::instance()
{
    // Lives for the whole process: handles and callbacks refer to the library it opened.
    static auto* bindings = new CoreBindings;
    return *bindings;
}

// A coroutine, so its exceptions surface when the task is awaited. m_state is set last: a failed
// attempt leaves the object uninitialised and can be repeated.
QCoro::Task<void> CoreBindings::initialize(LibraryOpener openLibrary)
{
    if (m_state) {
        throw CoreStateError(
            "CoreBindings must not be initialised twice: initCoreBindings() has already completed");
    }
    auto entries = std::make_shared<CoreEntries>(openLibrary());

    // Compared before the host's functions are handed over, so a mismatched core never receives
    // them.
    const std::int32_t coreDigest = entries->buildDigest()();
    if (coreDigest != kCoreBuildDigest) {
        throw CoreStateError(
            QStringLiteral("Build digest mismatch: the bindings were built against %1 but the "
                           "native core reports %2. The bindings and the core are out of sync "
                           "and must be rebuilt together.")
                .arg(kCoreBuildDigest)
                .arg(coreDigest)
                .toStdString());
    }

    entries->registerPost()(&platform::hostPostMessage);
    (void)entries->initHostApi()(platform::hostApiData());
    attachShutdownCallback(entries->shutdownCallback()());

    // No further initialisers.
    m_state = std::make_unique<State>(State{std::move(entries)});
    co_return;
}

// Returns a null QString before initialisation instead of throwing as sharedEntries does.
QString CoreBindings::loadDescription() const
{
    return m_state ? m_state->entries->loadDescription() : QString();
}

// The temporary shared_ptr ends here, but the reference stays valid because m_state holds its own
// share.
CoreEntries& CoreBindings::requireEntries()
{
    return *sharedEntries();
}

std::shared_ptr<CoreEntries> CoreBindings::sharedEntries()
{
    if (!m_state) {
        throw CoreStateError(
            "CoreBindings has not been initialised: await initCoreBindings() before calling the "
            "native core");
    }
    return m_state->entries;
}

QCoro::Task<QuastelApi> CoreBindings::init(const QString& gatewayBaseUrl, const QString& databasePath)
{
    std::shared_ptr<CoreEntries> entries = sharedEntries();
    // Pointer first, then size, in separate statements: as constructor arguments, the two reads
    // would have no fixed order. Capturing entries by value keeps them alive until the reply is
    // decoded.
    ResultDecoder<QuastelApi> decode = [entries](platform::WireReader& reader) {
        const std::uint64_t pointer = reader.getU64();
        const std::int32_t externalSize = reader.getI32();
        return QuastelApi(pointer, externalSize, entries->handleDecrement());
    };
    return callWith<QuastelApi>(core_functions::init, std::move(decode), gatewayBaseUrl, databasePath);
}

QCoro::Task<QList<MeetingSummary>> CoreBindings::listMeetings(const QuastelApi& api)
{
    return call<QList<MeetingSummary>>(core_functions::listMeetings, api);
}

platform::Stream<MeetingStateEvent> CoreBindings::meetingStateStream(const QuastelApi& api)
{
    return openStream<MeetingStateEvent>(core_functions::meetingStateStream, api, kEventSink);
}

QCoro::Task<void> CoreBindings::telemetryFlush(const QuastelApi& api, bool flag)
{
    return call<void>(core_functions::telemetryFlush, api, flag);
}

QCoro::Task<void> CoreBindings::telemetryTrack(const QuastelApi& api, const QString& name,
                                               const QList<EventProp>& props, qint32 constant)
{
    return call<void>(core_functions::telemetryTrack, api, name, props, constant);
}

QCoro::Task<void> CoreBindings::telemetryInit(const QuastelApi& api, const QString& appVersion)
{
    return call<void>(core_functions::telemetryInit, api, appVersion);
}

QCoro::Task<void> CoreBindings::hardExit(const QString& reason)
{
    return call<void>(core_functions::hardExit, reason);
}

QCoro::Task<void> initCoreBindings()
{
    return CoreBindings::instance().initialize(&loadCoreLibrary);
}

} // namespace norvale::core

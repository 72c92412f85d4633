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
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvale::core {

// A numbered native function as the bindings call it.
struct CoreFunction {
    CoreFunctionId id;
    const char* name;
    // False for the functions whose error reply cannot be decoded.
    bool hasErrorRecord = true;
};

namespace core_functions {
inline constexpr CoreFunction init{CoreFunctionId::init, "init"};
inline constexpr CoreFunction listMeetings{CoreFunctionId::listMeetings, "listMeetings"};
inline constexpr CoreFunction meetingStateStream{CoreFunctionId::meetingStateStream, "meetingStateStream"};
inline constexpr CoreFunction telemetryFlush{CoreFunctionId::telemetryFlush, "telemetryFlush"};
inline constexpr CoreFunction telemetryTrack{CoreFunctionId::telemetryTrack, "telemetryTrack"};
inline constexpr CoreFunction telemetryInit{CoreFunctionId::telemetryInit, "telemetryInit"};
inline constexpr CoreFunction hardExit{CoreFunctionId::hardExit, "hardExit", false};
} // namespace core_functions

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
    // set-up call's reply (SetupResult) is not awaited: a failed set-up is reported as uncaught.
    template <typename Item, typename SetupResult = void, typename... Args>
    platform::Stream<Item> openStream(const CoreFunction& function, const Args&... args)
    {
        requireEntries();
        auto sink = CoreEventSink<Item>::open();
        try {
            QCoro::Task<SetupResult> setup = issue<SetupResult>(
                function, detail::defaultDecoder<SetupResult>(), sink->portNumber(), args...);
            platform::detach(QStringLiteral("core.") + QLatin1String(function.name), std::move(setup));
        } catch (...) {
            sink->cancel();
            throw;
        }
        return sink->stream();
    }

private:
    struct State;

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

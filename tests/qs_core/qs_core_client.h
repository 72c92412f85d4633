#pragma once

// Typed calls into the stand-in core through its entries: arguments written with the app's record
// codecs after the API handle, replies decoded with them, errors read as ApiError. Each test gets its
// own instance folder and data folder.

#include "core/records/account_records.h"
#include "core/records/capture_records.h"
#include "core/records/import_progress.h"
#include "core/records/meeting_records.h"
#include "qs_core/wire_buffers.h"
#include "qs_core_host.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace norvale::test {

// An error reply as the app sees it.
struct CoreError : std::runtime_error {
    CoreError(std::string errorCode, std::string text)
        : std::runtime_error(errorCode + ": " + text), code(std::move(errorCode)), message(std::move(text))
    {
    }
    std::string code;
    std::string message;
};

namespace detail {

// The wire form of `values`, each written with its codec.
template <typename... Values> Bytes encode(const Values&... values)
{
    qs_core::HeapWriter writer;
    (platform::encodeWire(writer.writer(), values), ...);
    return writer.take();
}

} // namespace detail

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
};

// Optional arguments as the app writes them.
using OptText = std::optional<QString>;
using OptParticipants = std::optional<QList<core::Participant>>;
using OptHotwords = std::optional<QList<core::Hotword>>;

// A 64-bit pointer argument (the API handle).
struct Handle {
    std::uint64_t pointer = 0;
};

} // namespace norvale::test

namespace norvale::platform {
template <> struct WireCodec<test::Handle> {
    static void encode(WireWriter& w, const test::Handle& h) { w.putU64(h.pointer); }
};
} // namespace norvale::platform

namespace norvale::test {

using core::CoreFunctionId;

// A reply (or stream message) decoded as R (nothing for void); an error reply throws CoreError.
template <typename R> R decodeReply(const Bytes& reply)
{
    platform::WireReader reader(reply);
    const std::uint8_t action = reader.getU8();
    if (action == 1) {
        const std::string code(reader.getText());
        const std::string message(reader.getText());
        throw CoreError(code, message);
    }
    if (action != 0) {
        throw std::runtime_error("reply action " + std::to_string(action));
    }
    if constexpr (std::is_void_v<R>) {
        EXPECT_TRUE(reader.atEnd()) << "bytes after a reply without result";
    } else {
        R value = platform::decodeWire<R>(reader);
        EXPECT_TRUE(reader.atEnd()) << "bytes after the result";
        return value;
    }
}

// One host with one API object per test; the folders are the test's own.
class StandInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("QS_CORE_INSTANCE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("instance"))));
        api = host.init(signedOutDatabase());
    }
    void TearDown() override { release(api); }

    // The database path the app names before anyone signed in, and after for the given user.
    std::string signedOutDatabase() const
    {
        return dir.filePath(QStringLiteral("data/_unauth/quastel.db")).toStdString();
    }
    std::string userDatabase(const QString& userId) const
    {
        return dir.filePath(QStringLiteral("data/%1/quastel.db").arg(userId)).toStdString();
    }

    void release(std::uint64_t pointer)
    {
        if (pointer != 0) {
            host.entry<NvHandleCountFn>(core::core_symbols::handleDecrement)(
                reinterpret_cast<const void*>(static_cast<std::uintptr_t>(pointer)));
        }
    }
    // Ends the API object (as the app's exit does) and starts a new one on `databasePath`.
    void restart(const std::string& databasePath, const std::string& gateway = "https://gateway.test")
    {
        release(api);
        api = 0;
        host.control("sync"); // the core thread has closed the databases
        api = host.init(databasePath, gateway);
    }

    // Calls `id` with the handle and `args`; the raw reply.
    template <typename... Args> Bytes rawCall(CoreFunctionId id, const Args&... args)
    {
        host.entry<NvHandleCountFn>(core::core_symbols::handleIncrement)(
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(api)));
        return host.call(std::int32_t(id), detail::encode(Handle{api}, args...));
    }

    // Dispatches `id` and returns its reply as posted (with its place among all posts).
    template <typename... Args> QsCoreHost::Posted postedCall(CoreFunctionId id, const Args&... args)
    {
        host.entry<NvHandleCountFn>(core::core_symbols::handleIncrement)(
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(api)));
        const std::int64_t port = host.dispatch(std::int32_t(id), detail::encode(Handle{api}, args...));
        auto reply = host.next(port);
        host.close(port);
        if (!reply) {
            throw std::runtime_error("no reply to function " + std::to_string(std::int32_t(id)));
        }
        return *reply;
    }

    // Calls `id` and decodes its result as R (nothing for void); an error reply throws CoreError.
    template <typename R = void, typename... Args> R call(CoreFunctionId id, const Args&... args)
    {
        const Bytes reply = rawCall(id, args...);
        return decodeReply<R>(reply);
    }

    // The error a call answers; fails the test when it succeeds.
    template <typename... Args> CoreError callError(CoreFunctionId id, const Args&... args)
    {
        const Bytes reply = rawCall(id, args...);
        if (reply.empty() || reply[0] != 1) {
            ADD_FAILURE() << "function " << std::int32_t(id) << " did not answer an error";
            return CoreError("", "");
        }
        const auto [code, message] = QsCoreHost::apiError(reply);
        return CoreError(code, message);
    }

    // Opens a stream whose sink is the only argument; returns the sink's port.
    std::int64_t openStream(CoreFunctionId id)
    {
        const std::int64_t sink = host.openSink();
        call(id, QString::number(sink));
        return sink;
    }

    // The next item on a sink, decoded as T; fails when none arrives within 5 s or it is no item.
    template <typename T> std::optional<T> nextItem(std::int64_t sink, std::uint64_t* order = nullptr)
    {
        const auto posted = host.next(sink);
        if (!posted) {
            ADD_FAILURE() << "no item on sink " << sink;
            return std::nullopt;
        }
        if (order != nullptr) {
            *order = posted->order;
        }
        return decodeReply<T>(posted->bytes);
    }

    // Items of the sink until `done` holds for one (included), at most `limit` items.
    template <typename T, typename Done>
    std::vector<T> itemsUntil(std::int64_t sink, Done&& done, int limit = 10000)
    {
        std::vector<T> seen;
        while (static_cast<int>(seen.size()) < limit) {
            auto item = nextItem<T>(sink);
            if (!item) {
                break;
            }
            seen.push_back(*item);
            if (done(*item)) {
                break;
            }
        }
        return seen;
    }

    // Signs in with the code already sent to `phone`; the session.
    core::AuthSession login(const QString& phone = QStringLiteral("13812345678"),
                            const QString& code = QStringLiteral("123456"))
    {
        return call<core::AuthSession>(CoreFunctionId::login, phone, code, QStringLiteral("device-1"),
                                       QStringLiteral("windows"));
    }
    // Sends a code to `phone` and signs in with `code`.
    core::AuthSession signIn(const QString& phone = QStringLiteral("13812345678"),
                             const QString& code = QStringLiteral("123456"))
    {
        call<core::SmsResult>(CoreFunctionId::sendSms, phone);
        return login(phone, code);
    }

    // Lets `simulatedMs` of simulated time pass at a high scale, in a few real milliseconds.
    void letTimePass(std::int64_t simulatedMs)
    {
        ASSERT_EQ(host.control("time-scale factor=100000"), "ok 100000");
        std::this_thread::sleep_for(std::chrono::milliseconds(simulatedMs / 100000 + 5));
        ASSERT_EQ(host.control("time-scale factor=1"), "ok 1");
    }

    QTemporaryDir dir;
    QsCoreHost host;
    std::uint64_t api = 0;
};

} // namespace norvale::test

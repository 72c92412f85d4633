#pragma once

// Helpers for the bridge tests: waiting for a task on the event loop, a scripted fake core whose
// entries tests can inspect and answer, and access to the stand-in core's test export.

#include "core/bridge/core_bindings.h"
#include "platform/ffi/wire_value.h"
#include "qs_core/test_control.h"
#include "support/harness.h"
#include "support/test_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace norvale::test {

using Bytes = std::vector<std::uint8_t>;

// ---- waiting for tasks ----

template <typename T> struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;
};

namespace detail {
template <typename T>
QCoro::Task<> recordOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value.emplace();
        } else {
            T value = co_await std::move(task);
            outcome->value.emplace(std::move(value));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// Starts watching `task`; the outcome fills in as the event loop runs.
template <typename T> std::shared_ptr<TaskOutcome<T>> watch(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    detail::recordOutcome<T>(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until `task` finishes; returns its value or rethrows its failure.
template <typename T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto outcome = watch(std::move(task));
    if (!runUntil([&] { return outcome->done; }, timeoutMs)) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

// The text of a failure, for checks on error texts.
inline std::string errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

template <typename Fn> std::string thrownText(Fn&& fn)
{
    try {
        fn();
    } catch (...) {
        return errorText(std::current_exception());
    }
    return {};
}

// ---- bytes ----

inline std::uint8_t* heapAllocate(std::int32_t capacity)
{
    return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
}

inline std::uint8_t* heapResize(std::uint8_t* buffer, std::int32_t, std::int32_t capacity)
{
    if (capacity == 0) {
        std::free(buffer);
        return nullptr;
    }
    return static_cast<std::uint8_t*>(std::realloc(buffer, static_cast<std::size_t>(capacity)));
}

// The wire bytes of a value, through the codec (for replies whose layout other tests pin down).
template <typename T> Bytes wireOf(const T& value)
{
    platform::WireWriter writer(platform::WireBufferOps{&heapAllocate, &heapResize});
    platform::encodeWire(writer, value);
    const platform::WireBuffer buffer = writer.finish();
    Bytes bytes(buffer.data, buffer.data + buffer.length);
    std::free(buffer.data);
    return bytes;
}

// Bytes in wire form, written by hand in tests.
struct WireBytes {
    Bytes bytes;
    WireBytes& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    WireBytes& i32(std::int32_t v) { return little(static_cast<std::uint32_t>(v), 4); }
    WireBytes& i64(std::int64_t v) { return little(static_cast<std::uint64_t>(v), 8); }
    WireBytes& u64(std::uint64_t v) { return little(v, 8); }
    WireBytes& text(const std::string& utf8)
    {
        i32(static_cast<std::int32_t>(utf8.size()));
        bytes.insert(bytes.end(), utf8.begin(), utf8.end());
        return *this;
    }
    WireBytes& raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    operator Bytes() const { return bytes; }

private:
    WireBytes& little(std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
};

// ---- a scripted core ----

// A fake native core. Its entries are plain functions that act on the one live FakeCore, so a test
// sees every dispatched call and answers it when and in which order it likes.
class FakeCore {
public:
    struct Call {
        std::int32_t functionId;
        std::int64_t replyPort;
        Bytes args;
    };

    FakeCore() { slot() = this; }
    // Answers every call still waiting (with a bare success byte) and lets the replies run, so that
    // no task is left waiting forever when the test ends.
    ~FakeCore()
    {
        if (registeredPost != nullptr) {
            for (const Call& call : calls) {
                post(call.replyPort, Bytes{0});
            }
            drainEvents();
        }
        slot() = nullptr;
    }
    FakeCore(const FakeCore&) = delete;
    FakeCore& operator=(const FakeCore&) = delete;

    static FakeCore& current() { return *slot(); }

    // A library whose lookups find this core's entries, except those named in `missing`.
    std::unique_ptr<core::CoreLibrary> library(std::set<std::string> missing = {})
    {
        return std::make_unique<Library>(std::move(missing));
    }
    core::CoreBindings::LibraryOpener opener(std::set<std::string> missing = {})
    {
        return [this, missing] { return library(missing); };
    }

    // Posts `message` to `port` as the core would; false when the port refused it.
    bool post(std::int64_t port, const Bytes& message) const
    {
        return registeredPost(port, message.data(), static_cast<std::int32_t>(message.size()));
    }
    bool reply(const Call& call, const Bytes& message) const { return post(call.replyPort, message); }
    // The port number in a stream call's sink argument: a decimal text at byte `offset`.
    static std::int64_t sinkPort(const Call& call, std::size_t offset)
    {
        platform::WireReader reader(std::span(call.args).subspan(offset));
        return std::stoll(std::string(reader.getText()));
    }

    std::int32_t digest = core::kCoreBuildDigest;
    std::vector<Call> calls;
    std::vector<std::uint64_t> increments;
    std::vector<std::uint64_t> decrements;
    NvPostMessageFn registeredPost = nullptr;
    void* hostApi = nullptr;
    int shutdownCalls = 0;
    int outstandingBuffers = 0;

private:
    static FakeCore*& slot()
    {
        static FakeCore* live = nullptr;
        return live;
    }

    static void dispatch(std::int32_t id, std::int64_t port, std::uint8_t* buffer, std::int32_t capacity,
                         std::int32_t length)
    {
        current().calls.push_back(Call{id, port, Bytes(buffer, buffer + length)});
        release(buffer, capacity, 0);
    }
    static std::int32_t buildDigest() { return current().digest; }
    static std::uint8_t* allocate(std::int32_t capacity)
    {
        ++current().outstandingBuffers;
        return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
    }
    static std::uint8_t* release(std::uint8_t* buffer, std::int32_t, std::int32_t capacity)
    {
        if (capacity == 0) {
            --current().outstandingBuffers;
            std::free(buffer);
            return nullptr;
        }
        return static_cast<std::uint8_t*>(std::realloc(buffer, static_cast<std::size_t>(capacity)));
    }
    static void registerPost(NvPostMessageFn post) { current().registeredPost = post; }
    static std::intptr_t initHostApi(void* data)
    {
        current().hostApi = data;
        return 0;
    }
    static void onShutdown(void*)
    {
        if (slot() != nullptr) {
            ++current().shutdownCalls;
        }
    }
    static NvShutdownCallback shutdownCallback() { return &onShutdown; }
    static void increment(const void* pointer)
    {
        current().increments.push_back(reinterpret_cast<std::uintptr_t>(pointer));
    }
    static void decrement(const void* pointer)
    {
        if (slot() != nullptr) {
            current().decrements.push_back(reinterpret_cast<std::uintptr_t>(pointer));
        }
    }

    class Library final : public core::CoreLibrary {
    public:
        explicit Library(std::set<std::string> missing) : m_missing(std::move(missing)) {}
        void* lookup(const char* symbol, std::string& error) override
        {
            namespace s = core::core_symbols;
            const std::vector<std::pair<const char*, void*>> entries = {
                {s::dispatch, reinterpret_cast<void*>(&FakeCore::dispatch)},
                {s::buildDigest, reinterpret_cast<void*>(&FakeCore::buildDigest)},
                {s::bufferAlloc, reinterpret_cast<void*>(&FakeCore::allocate)},
                {s::bufferResize, reinterpret_cast<void*>(&FakeCore::release)},
                {s::registerPost, reinterpret_cast<void*>(&FakeCore::registerPost)},
                {s::initHostApi, reinterpret_cast<void*>(&FakeCore::initHostApi)},
                {s::shutdownCallback, reinterpret_cast<void*>(&FakeCore::shutdownCallback)},
                {s::handleIncrement, reinterpret_cast<void*>(&FakeCore::increment)},
                {s::handleDecrement, reinterpret_cast<void*>(&FakeCore::decrement)},
            };
            for (const auto& [name, address] : entries) {
                if (std::string(name) == symbol && m_missing.count(symbol) == 0) {
                    return address;
                }
            }
            error = std::string("undefined symbol: ") + symbol;
            return nullptr;
        }
        QString loadDescription() const override { return QStringLiteral("by open(fake-core)"); }

    private:
        std::set<std::string> m_missing;
    };
};

// The pointer of the API handle these tests have init hand out.
inline constexpr std::uint64_t kApiPointer = 0x00007F00DEADBEE0ULL;

// Initialises `bindings` over `core` and answers init's call with a handle at `pointer` carrying
// `externalSize`; returns that handle with the fake core's call log emptied. Throws when init does
// not reach the core exactly once or does not succeed.
inline core::QuastelApi initOverFakeCore(core::CoreBindings& bindings, FakeCore& core, std::uint64_t pointer,
                                         std::int32_t externalSize)
{
    awaitTask(bindings.initialize(core.opener()));
    auto pending =
        watch(bindings.init(QStringLiteral("https://gw.example/api/v1"), QStringLiteral("/d/q.db")));
    if (core.calls.size() != 1) {
        throw std::runtime_error("init reached the fake core " + std::to_string(core.calls.size()) +
                                 " times");
    }
    core.reply(core.calls.back(), WireBytes().u8(0).u64(pointer).i32(externalSize));
    if (!runUntil([&] { return pending->done; })) {
        throw std::runtime_error("init did not finish in time");
    }
    if (pending->error) {
        std::rethrow_exception(pending->error);
    }
    core.calls.clear();
    return *pending->value;
}

// ---- the stand-in core ----

// Sends one command to the stand-in core's test export and returns its reply ("ok ..."). Throws
// when the command failed.
inline std::string standInCommand(const std::string& command)
{
    static QsCoreTestControlFn control = [] {
        const QByteArray path =
            QFile::encodeName(norvale::test::dataDir() + QStringLiteral("/libqs_core.so"));
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            throw std::runtime_error(std::string("cannot open the stand-in core: ") + dlerror());
        }
        return reinterpret_cast<QsCoreTestControlFn>(dlsym(handle, kQsCoreTestControlSymbol));
    }();
    std::string reply(256, '\0');
    std::int32_t length = control(command.c_str(), reply.data(), static_cast<std::int32_t>(reply.size()));
    if (length >= static_cast<std::int32_t>(reply.size())) {
        reply.assign(static_cast<std::size_t>(length) + 1, '\0');
        length = control(command.c_str(), reply.data(), static_cast<std::int32_t>(reply.size()));
    }
    reply.resize(static_cast<std::size_t>(length));
    if (reply.rfind("ok", 0) != 0) {
        throw std::runtime_error("stand-in command '" + command + "' failed: " + reply);
    }
    return reply;
}

// Turns the event loop until the stand-in core has answered every call made of it and the calls
// those answers led to: a sync (each call dispatched before it is handled, its reply posted), the
// turns that deliver the replies, again until the core's call log stops growing. False when calls
// still came after `timeoutMs`.
inline bool settleStandIn(int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    std::optional<std::size_t> calls;
    while (!deadline.hasExpired()) {
        standInCommand("sync");
        drainEvents();
        const std::string log = standInCommand("log");
        const auto now = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
        if (calls == now) {
            return true;
        }
        calls = now;
    }
    return false;
}

// The stand-in core as tests use it: the process-wide bindings initialised (once per process) with
// the real library from the bundle, a fresh instance folder and database per test, the core's test
// hooks reset.
class StandInCore {
public:
    StandInCore()
    {
        qputenv(core::kCoreLibraryDirVariable, QFile::encodeName(norvale::test::dataDir()));
        qputenv("QS_CORE_INSTANCE_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("instance"))));
        if (!bindings().isInitialised()) {
            awaitTask(core::initCoreBindings());
        }
        standInCommand("reset");
    }
    ~StandInCore()
    {
        try {
            // Sends what was held, ends open streams; then lets every reply still on its way arrive.
            standInCommand("reset");
            drainEvents();
        } catch (...) {
            // The core may already be gone (a failed test); nothing to reset then.
        }
    }

    core::CoreBindings& bindings() { return core::CoreBindings::instance(); }
    // The signed-out database as the app names it; the core keeps its logs beside the data folder.
    QString databasePath() const { return m_dir.filePath(QStringLiteral("data/_unauth/quastel.db")); }
    QString instanceDir() const { return m_dir.filePath(QStringLiteral("instance")); }
    // init through the bindings with this test's database.
    core::QuastelApi open()
    {
        return awaitTask(bindings().init(QStringLiteral("https://gateway.test/api/v1"), databasePath()));
    }

private:
    QTemporaryDir m_dir;
};

} // namespace norvale::test

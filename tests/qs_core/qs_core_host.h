/*
 * Loads the core library into the test process and exchanges byte messages with it. dispatch sends
 * a call under a new port number; the core answers through the static post, on a thread of its
 * choosing, which files the message under its port for next to take out in order of arrival.
 * Replies and streams share this path: call closes its port after one reply, while a sink stays
 * open until close. m_mutex guards the open ports and the queues. post finds its host through a
 * single static pointer, so one host at a time can receive messages.
 */
#pragma once

// A bare host for the stand-in core: opens the library from the bundle, registers its own post
// function and talks to the entries directly, so tests see exactly what the core posts, when and
// from which thread.

#include "core/bridge/core_interface.h"
#include "platform/ffi/native_abi.h"
#include "platform/ffi/wire_codec.h"
#include "qs_core/test_control.h"
#include "support/test_paths.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace norvale::test {

using Bytes = std::vector<std::uint8_t>;

class QsCoreHost {
public:
    // One message together with how it came: the posting thread, and whether the dispatch entry
    // had yet to return at that moment.
    struct Posted {
        Bytes bytes;
        std::thread::id thread;
        bool duringDispatch;
        std::uint64_t order = 0; // of all posts to this host, counted from 1
    };

    QsCoreHost()
    {
        const QByteArray path =
            QFile::encodeName(norvale::test::dataDir() + QStringLiteral("/libqs_core.so"));
        // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here and
        // not in the middle of a test.
        m_library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (m_library == nullptr) {
            throw std::runtime_error(std::string("cannot open the stand-in core: ") + dlerror());
        }
        // Must be set before post is registered and the reset runs, because post turns away
        // everything while the pointer is null.
        live() = this;
        entry<NvRegisterPostFn>(core::core_symbols::registerPost)(&QsCoreHost::post);
        control("reset");
    }
    ~QsCoreHost()
    {
        control("reset");
        // Stops the core thread; the next host starts it again.
        entry<NvShutdownCallbackFactoryFn>(core::core_symbols::shutdownCallback)()(nullptr);
        // Cleared last, so a message posted during the reset or the shutdown still finds its host.
        live() = nullptr;
    }
    QsCoreHost(const QsCoreHost&) = delete;
    QsCoreHost& operator=(const QsCoreHost&) = delete;

    // The cast is unchecked: Fn has to match the entry's real signature. A missing symbol throws
    // here instead of being called as null.
    template <typename Fn> Fn entry(const char* symbol) const
    {
        void* address = dlsym(m_library, symbol);
        if (address == nullptr) {
            throw std::runtime_error(std::string("missing entry ") + symbol);
        }
        return reinterpret_cast<Fn>(address);
    }

    // Dispatches a call with `args` and returns the port its reply will go to.
    std::int64_t dispatch(std::int32_t functionId, const Bytes& args)
    {
        // Port numbers only count up and are not used again, so a late reply cannot land in a
        // later call's queue.
        const std::int64_t port = m_nextPort++;
        // The buffer comes from the core's own allocator and is at least one byte long. Empty
        // arguments are thus sent with capacity 1 and length 0.
        std::uint8_t* buffer = entry<NvBufferAllocFn>(core::core_symbols::bufferAlloc)(
            static_cast<std::int32_t>(std::max<std::size_t>(args.size(), 1)));
        if (!args.empty()) {
            std::memcpy(buffer, args.data(), args.size());
        }
        {
            // The port is opened before the dispatch, as the reply may come before the entry
            // returns. The lock is released first, because post takes the same mutex, possibly on
            // this very thread.
            std::lock_guard lock(m_mutex);
            m_open.insert(port);
        }
        m_dispatching = true;
        entry<NvDispatchFn>(core::core_symbols::dispatch)(
            functionId, port, buffer, static_cast<std::int32_t>(std::max<std::size_t>(args.size(), 1)),
            static_cast<std::int32_t>(args.size()));
        m_dispatching = false;
        return port;
    }

    // Waits for the next message on `port` (at most 5 s).
    std::optional<Posted> next(std::int64_t port)
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before waiting, so a message that is already queued is returned
        // at once, and a spurious wake-up does no harm.
        const bool arrived =
            m_arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !m_posted[port].empty(); });
        if (!arrived) {
            return std::nullopt;
        }
        Posted posted = std::move(m_posted[port].front());
        m_posted[port].erase(m_posted[port].begin());
        return posted;
    }

    // Dispatches and waits for the reply; one reply per call, so the port closes with it.
    Bytes call(std::int32_t functionId, const Bytes& args)
    {
        const std::int64_t port = dispatch(functionId, args);
        auto reply = next(port);
        if (!reply) {
            throw std::runtime_error("no reply to function " + std::to_string(functionId));
        }
        close(port);
        return reply->bytes;
    }

    // Opens a port for a stream's sink.
    std::int64_t openSink()
    {
        std::lock_guard lock(m_mutex);
        const std::int64_t port = m_nextPort++;
        m_open.insert(port);
        return port;
    }
    void close(std::int64_t port)
    {
        std::lock_guard lock(m_mutex);
        // Only later posts are turned away; messages already queued under the port can still be
        // read.
        m_open.erase(port);
    }
    std::size_t pending(std::int64_t port)
    {
        std::lock_guard lock(m_mutex);
        return m_posted[port].size();
    }

    std::string control(const std::string& command) const
    {
        auto run = entry<QsCoreTestControlFn>(kQsCoreTestControlSymbol);
        std::string reply(4096, '\0');
        const std::int32_t length =
            run(command.c_str(), reply.data(), static_cast<std::int32_t>(reply.size()));
        // Cuts the buffer down to the reply and keeps at most 4095 characters: a length of 5000
        // would give the first 4095.
        reply.resize(std::min<std::size_t>(static_cast<std::size_t>(length), reply.size() - 1));
        return reply;
    }

    // init with a database at `databasePath`; returns the API object's pointer (its one reference is
    // this host's).
    std::uint64_t init(const std::string& databasePath, const std::string& gateway = "https://gateway.test")
    {
        // The nested calls lay out both texts in order: gateway length, gateway, path length,
        // path.
        const Bytes reply = call(47, textBytes(gateway, textBytes(databasePath)));
        if (reply.empty() || reply[0] != 0) {
            throw std::runtime_error("init failed");
        }
        platform::WireReader reader(reply);
        reader.getU8();
        return reader.getU64();
    }

    // Writes a four-byte length, the text and then `rest`, so calls can be nested: "ab" becomes 02
    // 00 00 00 61 62.
    static Bytes textBytes(const std::string& text, const Bytes& rest = {})
    {
        Bytes bytes;
        bytes.reserve(4 + text.size() + rest.size());
        appendLength(bytes, text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    }
    // Writes the lowest byte first, whatever the machine's own order: 0x0102 becomes 02 01 and six
    // zero bytes.
    static Bytes pointerBytes(std::uint64_t pointer, Bytes rest = {})
    {
        Bytes bytes;
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(pointer >> (8 * i)));
        }
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    }
    static Bytes lengthBytes(std::size_t n)
    {
        Bytes bytes;
        appendLength(bytes, n);
        return bytes;
    }
    static void appendLength(Bytes& bytes, std::size_t n)
    {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        }
    }

    // An ApiError reply's code and message.
    static std::pair<std::string, std::string> apiError(const Bytes& reply)
    {
        platform::WireReader reader(reply);
        if (reader.getU8() != 1) {
            throw std::runtime_error("not an error reply");
        }
        std::string code(reader.getText());
        std::string message(reader.getText());
        return {code, message};
    }

    // The thread that created the host, for comparison with Posted::thread.
    std::thread::id testThread = std::this_thread::get_id();

private:
    static QsCoreHost*& live()
    {
        static QsCoreHost* host = nullptr;
        return host;
    }

    // The callback's signature has no room for a context pointer, hence live(). The bytes are
    // copied under the lock; false tells the core that no open port took the message.
    static bool post(std::int64_t port, const std::uint8_t* data, std::int32_t length)
    {
        QsCoreHost* host = live();
        if (host == nullptr) {
            return false;
        }
        std::lock_guard lock(host->m_mutex);
        if (host->m_open.count(port) == 0) {
            return false;
        }
        host->m_posted[port].push_back(Posted{Bytes(data, data + length), std::this_thread::get_id(),
                                              host->m_dispatching.load(), ++host->m_postCount});
        host->m_arrived.notify_all();
        return true;
    }

    void* m_library = nullptr;
    // Atomic because dispatch takes a number without holding the mutex.
    std::atomic<std::int64_t> m_nextPort{1};
    std::atomic<bool> m_dispatching{false};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::set<std::int64_t> m_open;
    std::map<std::int64_t, std::vector<Posted>> m_posted;
    std::uint64_t m_postCount = 0;
};

} // namespace norvale::test

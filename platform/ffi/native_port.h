#pragma once

// Ports: numbered mailboxes through which the native core answers. The core posts a message to a
// port number from any of its threads (through `hostPostMessage`); each message becomes one task
// on the UI thread that hands it to the port's handler. A one-shot port closes itself when its
// single message arrives; a stream port stays open until it is closed.

#include "platform/ffi/native_abi.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace norvale::platform {

namespace detail {
struct PortEntry;
}

class NativePort {
public:
    using Handler = std::function<void(const QByteArray& message)>;
    enum class Kind { OneShot, Stream };

    NativePort() = default;
    // Opens a port; `handler` runs on the UI thread, once per message.
    NativePort(QString debugName, Kind kind, Handler handler);
    NativePort(NativePort&& other) noexcept;
    NativePort& operator=(NativePort&& other) noexcept;
    NativePort(const NativePort&) = delete;
    NativePort& operator=(const NativePort&) = delete;
    // Closes the port unless it was released.
    ~NativePort();

    std::int64_t number() const { return m_number; }
    QString debugName() const;
    // Whether messages are still accepted (a one-shot port closes at its first message).
    bool isOpen() const;
    // Stops accepting messages; one that was posted but not yet handled is dropped.
    void close();
    // Gives up ownership: the port stays open until it closes itself (one-shot) or forever.
    void release();

private:
    std::int64_t m_number = 0;
    std::shared_ptr<detail::PortEntry> m_entry;
};

// The host's message-post function, handed to the core. Thread-safe; returns false when the port is
// closed or unknown, or when the application is shutting down.
bool hostPostMessage(std::int64_t port, const std::uint8_t* data, std::int32_t length);

// The data the core's dynamic API initialiser receives.
NvHostApiData* hostApiData();

// How many ports are open (diagnostics and tests).
int openPortCount();

} // namespace norvale::platform

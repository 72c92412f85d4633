#include "platform/ffi/native_port.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace norvale::platform {

namespace detail {

struct PortEntry {
    QString debugName;
    NativePort::Kind kind;
    std::shared_ptr<const NativePort::Handler> handler;
    // Touched only on the UI thread.
    bool open = true;
};

} // namespace detail

namespace {

using detail::PortEntry;

// Ports by number. Reached from the core's threads, so every access holds the mutex. The registry is
// never destroyed: the core may still post while the process is exiting.
class PortRegistry {
public:
    static PortRegistry& instance()
    {
        static auto* registry = new PortRegistry;
        return *registry;
    }

    std::int64_t add(std::shared_ptr<PortEntry> entry)
    {
        std::lock_guard lock(m_mutex);
        const std::int64_t number = m_next++;
        m_ports.emplace(number, std::move(entry));
        return number;
    }

    void remove(std::int64_t number)
    {
        std::lock_guard lock(m_mutex);
        m_ports.erase(number);
    }

    // The entry to deliver to, or null when the port is closed. A one-shot port leaves the table with
    // its message.
    std::shared_ptr<PortEntry> take(std::int64_t number)
    {
        std::lock_guard lock(m_mutex);
        if (m_shuttingDown) {
            return nullptr;
        }
        auto it = m_ports.find(number);
        if (it == m_ports.end()) {
            return nullptr;
        }
        auto entry = it->second;
        if (entry->kind == NativePort::Kind::OneShot) {
            m_ports.erase(it);
        }
        return entry;
    }

    bool contains(std::int64_t number)
    {
        std::lock_guard lock(m_mutex);
        return m_ports.count(number) != 0;
    }

    int size()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_ports.size());
    }

    void shutDown()
    {
        std::lock_guard lock(m_mutex);
        m_shuttingDown = true;
        m_ports.clear();
    }

private:
    PortRegistry() { qAddPostRoutine(&PortRegistry::onApplicationShutdown); }
    static void onApplicationShutdown() { instance().shutDown(); }

    std::mutex m_mutex;
    std::unordered_map<std::int64_t, std::shared_ptr<PortEntry>> m_ports;
    // Port numbers start high so that a stray small number never hits a live port.
    std::int64_t m_next = 1'000'001;
    bool m_shuttingDown = false;
};

void deliver(const std::shared_ptr<PortEntry>& entry, const QByteArray& message)
{
    if (!entry->open) {
        return;
    }
    if (entry->kind == NativePort::Kind::OneShot) {
        entry->open = false;
    }
    // Keep the handler alive while it runs: it may close its own port.
    const auto handler = entry->handler;
    (*handler)(message);
}

} // namespace

NativePort::NativePort(QString debugName, Kind kind, Handler handler)
    : m_entry(std::make_shared<PortEntry>(
          PortEntry{std::move(debugName), kind, std::make_shared<const Handler>(std::move(handler))}))
{
    m_number = PortRegistry::instance().add(m_entry);
}

NativePort::NativePort(NativePort&& other) noexcept
    : m_number(std::exchange(other.m_number, 0)), m_entry(std::move(other.m_entry))
{
}

NativePort& NativePort::operator=(NativePort&& other) noexcept
{
    if (this != &other) {
        close();
        m_number = std::exchange(other.m_number, 0);
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

NativePort::~NativePort()
{
    close();
}

QString NativePort::debugName() const
{
    return m_entry ? m_entry->debugName : QString();
}

bool NativePort::isOpen() const
{
    return m_entry && m_entry->open && PortRegistry::instance().contains(m_number);
}

void NativePort::close()
{
    if (!m_entry) {
        return;
    }
    m_entry->open = false;
    PortRegistry::instance().remove(m_number);
    m_entry.reset();
}

void NativePort::release()
{
    m_entry.reset();
}

bool hostPostMessage(std::int64_t port, const std::uint8_t* data, std::int32_t length)
{
    if (length < 0 || (length > 0 && data == nullptr)) {
        return false;
    }
    // The registry refuses once the application has started shutting down, which happens before the
    // application object goes away.
    auto entry = PortRegistry::instance().take(port);
    if (!entry) {
        return false;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    QByteArray message(reinterpret_cast<const char*>(data), length);
    QMetaObject::invokeMethod(
        app, [entry = std::move(entry), message = std::move(message)] { deliver(entry, message); },
        Qt::QueuedConnection);
    return true;
}

NvHostApiData* hostApiData()
{
    static NvHostApiData data{sizeof(NvHostApiData), kNvHostApiVersion, &hostPostMessage};
    return &data;
}

int openPortCount()
{
    return PortRegistry::instance().size();
}

} // namespace norvale::platform

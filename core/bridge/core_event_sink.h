#pragma once

// The receiving end of one native event stream: a port of its own on which the core posts the
// stream's messages, the item decoder, and the stream that listeners receive. Each message starts
// with a ReplyAction: 0 delivers an item, 1 a CoreStreamError (the stream goes on), 2 ends the
// stream, 3 delivers a CorePanicError. When the last listener cancels, the port closes (the core's
// next post to it fails) and the stream ends.

#include "core/bridge/core_errors.h"
#include "core/bridge/core_interface.h"
#include "platform/async/stream.h"
#include "platform/ffi/native_port.h"
#include "platform/ffi/wire_value.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <span>

namespace norvale::core {

namespace detail {

// The sink port's debug name: a fixed prefix, the item type's name and a per-process sequence number.
QString nextSinkDebugName(const QString& itemTypeName);

// The failure carried by a non-item stream message (action 1, 3 or unknown).
std::exception_ptr streamMessageFailure(std::uint8_t action, platform::WireReader& reader);

template <typename T> QString itemTypeName()
{
    if constexpr (requires { T::wireName; }) {
        return QString::fromLatin1(T::wireName.data(), static_cast<qsizetype>(T::wireName.size()));
    } else if constexpr (std::is_same_v<T, QString>) {
        return QStringLiteral("String");
    } else {
        return QStringLiteral("Value");
    }
}

} // namespace detail

template <typename T> class CoreEventSink : public std::enable_shared_from_this<CoreEventSink<T>> {
public:
    using ItemDecoder = std::function<T(platform::WireReader&)>;

    static std::shared_ptr<CoreEventSink> open(ItemDecoder decode = &platform::decodeWire<T>)
    {
        auto sink = std::shared_ptr<CoreEventSink>(new CoreEventSink(std::move(decode)));
        // The port keeps the sink alive until the port closes.
        sink->m_port = platform::NativePort(detail::nextSinkDebugName(detail::itemTypeName<T>()),
                                            platform::NativePort::Kind::Stream,
                                            [sink](const QByteArray& message) { sink->onMessage(message); });
        std::weak_ptr<CoreEventSink> weak = sink;
        sink->m_controller.setOnLastCancel([weak] {
            if (auto alive = weak.lock()) {
                alive->cancel();
            }
        });
        return sink;
    }

    std::int64_t portNumber() const { return m_port.number(); }
    QString debugName() const { return m_port.debugName(); }
    platform::Stream<T> stream() const { return m_controller.stream(); }
    bool isOpen() const { return m_port.isOpen(); }

    // Delivers the failure of the call that set the stream up as an error item.
    void failSetup(std::exception_ptr error) { m_controller.addError(std::move(error)); }

    // Closes the port and ends the stream.
    void cancel()
    {
        // Closing the port drops the reference it held; stay alive until the stream has ended too.
        auto self = this->shared_from_this();
        m_port.close();
        m_controller.close();
    }

private:
    explicit CoreEventSink(ItemDecoder decode)
        : m_controller(QStringLiteral("core stream ") + detail::itemTypeName<T>()),
          m_decode(std::move(decode))
    {
    }

    void onMessage(const QByteArray& message)
    {
        // Keep the sink alive while it handles the message: ending the stream closes the port that
        // owns the last reference.
        auto self = this->shared_from_this();
        try {
            platform::WireReader reader(std::span(reinterpret_cast<const std::uint8_t*>(message.constData()),
                                                  std::size_t(message.size())));
            const std::uint8_t action = reader.getU8();
            if (action == std::uint8_t(ReplyAction::success)) {
                T item = m_decode(reader);
                m_controller.add(item);
            } else if (action == std::uint8_t(ReplyAction::endOfStream)) {
                cancel();
            } else {
                m_controller.addError(detail::streamMessageFailure(action, reader));
            }
        } catch (...) {
            // An item that cannot be decoded is an error item; the stream goes on.
            m_controller.addError(std::current_exception());
        }
    }

    platform::StreamController<T> m_controller;
    ItemDecoder m_decode;
    platform::NativePort m_port;
};

} // namespace norvale::core

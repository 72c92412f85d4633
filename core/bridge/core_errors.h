#pragma once

// The failures of native calls and of the bridge itself.

#include "platform/ffi/wire_value.h"

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace norvale::core {

// The error record of a failed native call: code and message, in this order on the wire.
class ApiError : public std::exception {
public:
    ApiError(QString code, QString message);
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    // "ApiError(code: <code>, message: <message>)"
    const char* what() const noexcept override { return m_what.c_str(); }
    bool operator==(const ApiError& other) const
    {
        return m_code == other.m_code && m_message == other.m_message;
    }

private:
    QString m_code;
    QString m_message;
    std::string m_what;
};

// A failure that carries one text from the core.
class CoreTextError : public std::exception {
public:
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    CoreTextError(QString message, const char* prefix)
        : m_message(std::move(message)), m_what(prefix + m_message.toStdString())
    {
    }

private:
    QString m_message;
    std::string m_what;
};

// The error item of an event stream; the stream goes on after it. Its text is the core's message.
class CoreStreamError : public CoreTextError {
public:
    explicit CoreStreamError(QString message) : CoreTextError(std::move(message), "") {}
};

// A call (or stream) whose native side failed abnormally: "CorePanicError: <message>".
class CorePanicError : public CoreTextError {
public:
    explicit CorePanicError(QString message) : CoreTextError(std::move(message), "CorePanicError: ") {}
};

// The bridge used in the wrong state: before initialisation, initialised twice, a build digest that
// does not match, a released handle.
class CoreStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A reply that cannot be acted on: an unknown reply action, or an error reply to a function that has
// no error record.
class CoreReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The core library could not be opened. `userReason` says why in Chinese words a user reads (the
// loader's own words stay in what()); empty when unknown.
class CoreLoadError : public std::runtime_error {
public:
    explicit CoreLoadError(const std::string& what, QString userReason = {})
        : std::runtime_error(what), m_userReason(std::move(userReason))
    {
    }
    const QString& userReason() const { return m_userReason; }

private:
    QString m_userReason;
};

// A native entry could not be found in the opened library.
class CoreLookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace norvale::core

namespace norvale::platform {

template <> struct WireCodec<core::ApiError> {
    static void encode(WireWriter& w, const core::ApiError& v)
    {
        encodeWire(w, v.code());
        encodeWire(w, v.message());
    }
    static core::ApiError decode(WireReader& r)
    {
        QString code = decodeWire<QString>(r);
        QString message = decodeWire<QString>(r);
        return core::ApiError(std::move(code), std::move(message));
    }
    static QString text(const core::ApiError& v) { return QString::fromUtf8(v.what()); }
    static std::size_t hash(const core::ApiError& v, std::size_t seed)
    {
        return wireHash(v.message(), wireHash(v.code(), seed));
    }
};

} // namespace norvale::platform

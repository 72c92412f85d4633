#pragma once

// The application's error value: an error code, the service's message and, when the core sent a
// code this application does not know, that code as received.

#include "core/bridge/core_errors.h"
#include "core/errors/qs_error_code.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace norvale::core {

class QsException : public std::exception {
public:
    QsException(QsErrorCode code, QString message, std::optional<QString> raw = std::nullopt);

    // The code named by the error's wire code; an unknown wire code becomes internalError and is
    // kept as raw. The message is the error's message either way.
    static QsException fromApiError(const ApiError& error);

    QsErrorCode code() const { return m_code; }
    // The service's message: outside text, to be shown as plain text only.
    const QString& message() const { return m_message; }
    const std::optional<QString>& raw() const { return m_raw; }

    // "QsException(<WIRE_NAME> raw=<raw>: <message>)", the raw part only when there is one.
    QString toText() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const QsException& other) const
    {
        return m_code == other.m_code && m_message == other.m_message && m_raw == other.m_raw;
    }

private:
    QsErrorCode m_code;
    QString m_message;
    std::optional<QString> m_raw;
    std::string m_what;
};

// The failure of reading a screenshot from the clipboard: "ClipboardImageException: <message>
// (<cause>)".
class ClipboardImageException : public std::exception {
public:
    ClipboardImageException(QString message, QString cause);
    const QString& message() const { return m_message; }
    const QString& cause() const { return m_cause; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    QString m_cause;
    std::string m_what;
};

} // namespace norvale::core

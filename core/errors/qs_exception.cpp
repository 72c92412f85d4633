/*
 * Turns core errors into application error values and builds each exception's text once, at
 * construction, so that what() can return a pointer into a stored string.
 */
#include "core/errors/qs_exception.h"

namespace norvale::core {

// m_what comes last because toText() reads the other three members; they are initialised in
// declaration order.
QsException::QsException(QsErrorCode code, QString message, std::optional<QString> raw)
    : m_code(code), m_message(std::move(message)), m_raw(std::move(raw)), m_what(toText().toStdString())
{
}

QsException QsException::fromApiError(const ApiError& error)
{
    if (const auto code = appErrorCodeFromString(error.code())) {
        return QsException(*code, error.message());
    }
    // The unknown code is kept as raw, so toText() still shows what arrived.
    return QsException(QsErrorCode::internalError, error.message(), error.code());
}

QString QsException::toText() const
{
    QString text = QStringLiteral("QsException(") + wireNameOf(m_code);
    if (m_raw) {
        text += QStringLiteral(" raw=") + *m_raw;
    }
    return text + QStringLiteral(": ") + m_message + QLatin1Char(')');
}

ClipboardImageException::ClipboardImageException(QString message, QString cause)
    : m_message(std::move(message)), m_cause(std::move(cause)),
      m_what((QStringLiteral("ClipboardImageException: ") + m_message + QStringLiteral(" (") + m_cause +
              QLatin1Char(')'))
                 .toStdString())
{
}

} // namespace norvale::core

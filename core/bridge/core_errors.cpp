/*
 * Builds an ApiError's what() text once, at construction, so what() itself need not allocate.
 */
#include "core/bridge/core_errors.h"

namespace norvale::core {

// m_what reads the members because the parameters are already moved from; it must stay declared
// after them.
ApiError::ApiError(QString code, QString message)
    : m_code(std::move(code)), m_message(std::move(message)),
      m_what(QStringLiteral("ApiError(code: %1, message: %2)").arg(m_code, m_message).toStdString())
{
}

} // namespace norvale::core

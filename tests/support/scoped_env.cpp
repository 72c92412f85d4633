/*
 * Overrides an environment variable by saving its old state in the constructor and writing it back
 * in the destructor.
 */
#include "support/scoped_env.h"

namespace norvale::test {

namespace {

void setOrUnset(const QByteArray& name, const std::optional<QByteArray>& value)
{
    if (value) {
        qputenv(name.constData(), *value);
    } else {
        qunsetenv(name.constData());
    }
}

} // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<QString> value) : m_name(name)
{
    // qgetenv() gives an empty array for an unset variable too, so only this check keeps unset and
    // empty apart.
    if (qEnvironmentVariableIsSet(name)) {
        m_previous = qgetenv(name);
    }
    setOrUnset(m_name, value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt);
}

ScopedEnv::~ScopedEnv()
{
    setOrUnset(m_name, m_previous);
}

} // namespace norvale::test

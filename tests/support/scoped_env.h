#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvale::test {

// Sets one environment variable (or, given nothing, unsets it) for the life of this object, then
// puts back what was there before: the old value, or no variable at all.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QString> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

} // namespace norvale::test

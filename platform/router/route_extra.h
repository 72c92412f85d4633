#pragma once

#include <any>
#include <memory>
#include <typeinfo>
#include <utility>

namespace norvale::platform {

// The typed argument a navigation carries to its page (the route's "extra"), of any copyable type:
// none, a text, an entry record. Copies share one value, so a page can tell whether it got the
// very argument that was sent (sameAs).
//
//     router.go(QStringLiteral("/meeting"), RouteExtra::of(MeetingEntry{ResumeEntry{id}}));
//     if (const auto* entry = match.extra.get<MeetingEntry>()) { ... }
class RouteExtra {
public:
    RouteExtra() = default;

    template <typename T> static RouteExtra of(T value)
    {
        RouteExtra extra;
        extra.m_value = std::make_shared<const std::any>(std::move(value));
        return extra;
    }

    bool isNone() const { return !m_value; }

    // The value when it is a T, else null.
    template <typename T> const T* get() const { return m_value ? std::any_cast<T>(m_value.get()) : nullptr; }
    template <typename T> bool holds() const { return get<T>() != nullptr; }

    // The value's type; void for none.
    const std::type_info& type() const { return m_value ? m_value->type() : typeid(void); }

    // Both are the same value sent once (or both none).
    bool sameAs(const RouteExtra& other) const { return m_value == other.m_value; }

private:
    std::shared_ptr<const std::any> m_value;
};

} // namespace norvale::platform

#pragma once

#include <QString>

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

namespace norvale::core {

class JsonValue;

using JsonArray = std::vector<JsonValue>;

// A JSON object that keeps its members in insertion order (Qt's JSON sorts them by key).
class JsonObject {
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() = default;
    // Members in the given order; a repeated key replaces the earlier value in its place.
    JsonObject(std::initializer_list<Member> members);

    // Adds the member at the end, or replaces the value of an existing key where it stands.
    JsonObject& set(const QString& key, JsonValue value);
    bool contains(const QString& key) const;
    // The member's value, or nullptr when there is none.
    const JsonValue* find(const QString& key) const;

    const std::vector<Member>& members() const { return m_members; }
    std::size_t size() const { return m_members.size(); }
    bool isEmpty() const { return m_members.empty(); }

    bool operator==(const JsonObject& other) const;

private:
    std::vector<Member> m_members;
};

// A JSON value: null, a boolean, an integer, a floating-point number, a text, a list or an object.
class JsonValue {
public:
    using Storage = std::variant<std::nullptr_t, bool, qint64, double, QString, JsonArray, JsonObject>;

    JsonValue() : m_value(nullptr) {}
    JsonValue(std::nullptr_t) : m_value(nullptr) {}
    JsonValue(bool value) : m_value(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) JsonValue(T value) : m_value(static_cast<qint64>(value)) {}
    JsonValue(double value) : m_value(value) {}
    JsonValue(QString value) : m_value(std::move(value)) {}
    JsonValue(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
    JsonValue(JsonArray value) : m_value(std::move(value)) {}
    JsonValue(JsonObject value) : m_value(std::move(value)) {}

    const Storage& storage() const { return m_value; }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(m_value); }

    bool operator==(const JsonValue& other) const { return m_value == other.m_value; }

private:
    Storage m_value;
};

// Compact JSON text (no white space), object members in insertion order. Quotes, backslashes,
// control characters and U+FEFF (which readers drop as a byte order mark) are escaped; other
// characters stay as they are. Throws std::invalid_argument
// for a number that JSON cannot hold (NaN, infinity).
QString encodeJson(const JsonValue& value);

} // namespace norvale::core

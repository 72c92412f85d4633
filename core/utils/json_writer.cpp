/*
 * Holds JSON values in a variant and writes them as compact text. Encoding walks the tree
 * recursively: the visitor picks the overload for the stored type, and lists and objects call back
 * into the same entry point for their children, all appending to one output string. Objects are
 * plain vectors of pairs, which keeps insertion order at the price of a linear search for each
 * key.
 */
#include "core/utils/json_writer.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace norvale::core {

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    // Goes through set, so keys stay unique: a:1, b:2, a:3 ends as a:3, b:2.
    for (const Member& member : members) {
        set(member.first, member.second);
    }
}

JsonObject& JsonObject::set(const QString& key, JsonValue value)
{
    auto found =
        std::find_if(m_members.begin(), m_members.end(), [&](const Member& m) { return m.first == key; });
    if (found != m_members.end()) {
        found->second = std::move(value);
    } else {
        m_members.emplace_back(key, std::move(value));
    }
    return *this;
}

bool JsonObject::contains(const QString& key) const
{
    return find(key) != nullptr;
}

// The pointer leads into the member vector, so a later set that adds a member can invalidate it.
const JsonValue* JsonObject::find(const QString& key) const
{
    for (const Member& member : m_members) {
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

bool JsonObject::operator==(const JsonObject& other) const
{
    // Compares the vectors, so order counts: the same members in another order are not equal.
    return m_members == other.m_members;
}

namespace {

void appendHex4(QString& out, char16_t unit)
{
    out += QStringLiteral("\\u%1").arg(static_cast<uint>(unit), 4, 16, QLatin1Char('0'));
}

void appendString(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = text.at(i).unicode();
        // The short escapes use continue to go on to the next character; only units without one
        // leave the switch and reach the tests below.
        switch (unit) {
        case u'"':
            out += QStringLiteral("\\\"");
            continue;
        case u'\\':
            out += QStringLiteral("\\\\");
            continue;
        case u'\b':
            out += QStringLiteral("\\b");
            continue;
        case u'\f':
            out += QStringLiteral("\\f");
            continue;
        case u'\n':
            out += QStringLiteral("\\n");
            continue;
        case u'\r':
            out += QStringLiteral("\\r");
            continue;
        case u'\t':
            out += QStringLiteral("\\t");
            continue;
        default:
            break;
        }
        if (unit < 0x20 || unit == 0xFEFF) {
            // U+FEFF as it stands would be taken for a byte order mark and dropped by readers.
            appendHex4(out, unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < length &&
                   QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            // Advances past the low half, so that the loop does not see it again as a lone
            // surrogate.
            out += text.at(++i);
        } else if (QChar::isSurrogate(unit)) {
            appendHex4(out, unit); // a lone half of a pair has no UTF-8 form
        } else {
            out += QChar(unit);
        }
    }
    out += QLatin1Char('"');
}

void appendNumber(QString& out, double number)
{
    if (!std::isfinite(number)) {
        throw std::invalid_argument("JSON cannot hold a non-finite number");
    }
    // The C locale keeps the decimal separator a point whatever the user's settings, and the
    // shortest form is the fewest digits that read back as the same double.
    QString text = QLocale::c().toString(number, 'g', QLocale::FloatingPointShortest);
    // 3.0 is first written as "3" and becomes "3.0"; 1e+30 already shows by its exponent that it
    // is not an integer.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0"); // stays a floating-point number when read back
    }
    out += text;
}

// Declared ahead because Appender and appendValue call each other for nested values.
void appendValue(QString& out, const JsonValue& value);

// One overload for each alternative of JsonValue::Storage; a new alternative needs one here, or
// std::visit does not compile.
struct Appender {
    QString& out;
    void operator()(std::nullptr_t) const { out += QStringLiteral("null"); }
    void operator()(bool flag) const { out += flag ? QStringLiteral("true") : QStringLiteral("false"); }
    void operator()(qint64 number) const { out += QString::number(number); }
    void operator()(double number) const { appendNumber(out, number); }
    void operator()(const QString& text) const { appendString(out, text); }
    void operator()(const JsonArray& items) const
    {
        out += QLatin1Char('[');
        bool first = true;
        for (const JsonValue& item : items) {
            if (!first) {
                out += QLatin1Char(',');
            }
            first = false;
            appendValue(out, item);
        }
        out += QLatin1Char(']');
    }
    void operator()(const JsonObject& object) const
    {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto& [key, member] : object.members()) {
            if (!first) {
                out += QLatin1Char(',');
            }
            first = false;
            // Keys take the same escaping as text values.
            appendString(out, key);
            out += QLatin1Char(':');
            appendValue(out, member);
        }
        out += QLatin1Char('}');
    }
};

void appendValue(QString& out, const JsonValue& value)
{
    std::visit(Appender{out}, value.storage());
}

} // namespace

QString encodeJson(const JsonValue& value)
{
    // Built locally, so when a number is refused deep in the tree the exception leaves the caller
    // no partial text.
    QString out;
    appendValue(out, value);
    return out;
}

} // namespace norvale::core

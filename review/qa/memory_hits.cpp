/*
 * Turns the text of a hits frame into citations in two steps. A recursive descent reader first
 * builds a tree of values from the whole text, then each element of the top array is checked for
 * the fields of a memory hit and reduced to a citation. A syntax error leaves the reader as an
 * exception from whatever depth it arose and is turned into an error string at the entry point, so
 * callers see a result and not the exception. Numbers keep their source spelling and an integer or
 * real mark, which is how 3 and 3.0 stay apart.
 */
#include "review/qa/memory_hits.h"

#include <utility>
#include <vector>

namespace norvale::review {

namespace {

// A JSON value that remembers whether a number was written as an integer.
struct JsonValue {
    // true and false both end as plain `boolean`: the checks below look at the kind, so the value
    // itself is not kept.
    enum class Kind { null, boolean, integer, real, string, array, object };
    Kind kind = Kind::null;
    // The decoded characters of a string or the source spelling of a number; empty for the other
    // kinds.
    QString text;
    std::vector<JsonValue> items;
    // In source order, with repeated keys kept side by side.
    std::vector<std::pair<QString, JsonValue>> members;

    // The member named `key` (the last one when a key repeats), or null when there is none.
    const JsonValue* member(const QString& key) const
    {
        // Walking backwards makes the last repeat win: {"a":1,"a":2} yields 2. The returned
        // pointer leads into this value's own vector, so it must not outlive the value or a change
        // to its members.
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            if (it->first == key) {
                return &it->second;
            }
        }
        return nullptr;
    }
};

// Thrown by fail() and caught in decodeMemoryHits. The offset counts UTF-16 units from zero.
struct JsonSyntaxError {
    QString reason;
    qsizetype offset;
};

// A strict reader of RFC 8259 JSON.
class JsonReader {
public:
    // Holds a reference, not a copy, so the text must outlive the reader.
    explicit JsonReader(const QString& text) : m_text(text) {}

    // Exactly one value may stand in the text, with whitespace around it. For `[] []` the first
    // array is read, the space is skipped and the second bracket fails at offset 3.
    JsonValue readDocument()
    {
        JsonValue value = readValue(0);
        skipSpace();
        if (m_pos != m_text.size()) {
            fail(QStringLiteral("unexpected text after the value"));
        }
        return value;
    }

private:
    // Bounds the mutual recursion of readValue, readObject and readArray, so hostile nesting ends
    // in a syntax error and not in an exhausted stack. The outermost value has depth 0, so 257
    // arrays may be nested and the 258th is refused.
    static constexpr int kMaxDepth = 256;

    [[noreturn]] void fail(const QString& reason) const { throw JsonSyntaxError{reason, m_pos}; }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this gives a null QChar, which matches none of the characters the reader compares
    // with, so callers need no separate end test.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char16_t c = m_text.at(m_pos).unicode();
            // JSON knows just these four whitespace characters; QChar::isSpace() would also let
            // through others, such as the no-break space.
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') {
                return;
            }
            ++m_pos;
        }
    }

    void expectWord(QLatin1String word)
    {
        // mid() stops at the end of the text, so a cut word like `tru` compares unequal. A longer
        // word like `nullx` passes here, and its x is then refused by whoever expects a comma, a
        // bracket or the end.
        if (QStringView(m_text).mid(m_pos, word.size()) != word) {
            fail(QStringLiteral("unexpected character"));
        }
        m_pos += word.size();
    }

    // The first character after whitespace decides the kind of value. On return the position is
    // just behind the value; whitespace after it is left to the caller.
    JsonValue readValue(int depth)
    {
        if (depth > kMaxDepth) {
            fail(QStringLiteral("nested too deeply"));
        }
        skipSpace();
        if (atEnd()) {
            fail(QStringLiteral("unexpected end of text"));
        }
        const char16_t c = peek().unicode();
        JsonValue value;
        switch (c) {
        case u'{':
            return readObject(depth);
        case u'[':
            return readArray(depth);
        case u'"':
            value.kind = JsonValue::Kind::string;
            value.text = readString();
            return value;
        case u't':
            expectWord(QLatin1String("true"));
            value.kind = JsonValue::Kind::boolean;
            return value;
        case u'f':
            expectWord(QLatin1String("false"));
            value.kind = JsonValue::Kind::boolean;
            return value;
        case u'n':
            expectWord(QLatin1String("null"));
            // A fresh JsonValue already has the kind null.
            return value;
        default:
            if (c == u'-' || (c >= u'0' && c <= u'9')) {
                return readNumber();
            }
            fail(QStringLiteral("unexpected character"));
        }
    }

    JsonValue readObject(int depth)
    {
        JsonValue value;
        value.kind = JsonValue::Kind::object;
        ++m_pos; // {
        skipSpace();
        // The empty object is settled before the loop, so inside the loop a name is required after
        // each comma and `{"a":1,}` fails.
        if (peek() == u'}') {
            ++m_pos;
            return value;
        }
        while (true) {
            skipSpace();
            if (peek() != u'"') {
                fail(QStringLiteral("a member name was expected"));
            }
            QString key = readString();
            skipSpace();
            if (peek() != u':') {
                fail(QStringLiteral("':' was expected"));
            }
            ++m_pos;
            JsonValue member = readValue(depth + 1);
            value.members.emplace_back(std::move(key), std::move(member));
            skipSpace();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u'}') {
                ++m_pos;
                return value;
            }
            fail(QStringLiteral("',' or '}' was expected"));
        }
    }

    JsonValue readArray(int depth)
    {
        JsonValue value;
        value.kind = JsonValue::Kind::array;
        ++m_pos; // [
        skipSpace();
        if (peek() == u']') {
            ++m_pos;
            return value;
        }
        while (true) {
            // An element must follow here, both at the start and after a comma, so `[1,]` fails on
            // the closing bracket.
            value.items.push_back(readValue(depth + 1));
            skipSpace();
            if (peek() == u',') {
                ++m_pos;
                continue;
            }
            if (peek() == u']') {
                ++m_pos;
                return value;
            }
            fail(QStringLiteral("',' or ']' was expected"));
        }
    }

    int readHexDigit()
    {
        if (atEnd()) {
            fail(QStringLiteral("unexpected end of text"));
        }
        const char16_t c = m_text.at(m_pos++).unicode();
        if (c >= u'0' && c <= u'9') {
            return c - u'0';
        }
        if (c >= u'a' && c <= u'f') {
            return c - u'a' + 10;
        }
        if (c >= u'A' && c <= u'F') {
            return c - u'A' + 10;
        }
        fail(QStringLiteral("a hex digit was expected"));
    }

    // Starts on the opening quote, which the callers have checked, and ends just past the closing
    // one. The result is the decoded text, without quotes or escapes.
    QString readString()
    {
        ++m_pos; // opening quote
        QString out;
        while (true) {
            if (atEnd()) {
                fail(QStringLiteral("unterminated string"));
            }
            const char16_t c = m_text.at(m_pos++).unicode();
            if (c == u'"') {
                return out;
            }
            // A raw line break or tab within a string is refused; it has to be written as an
            // escape.
            if (c < 0x20) {
                fail(QStringLiteral("control character in a string"));
            }
            if (c != u'\\') {
                out.append(QChar(c));
                continue;
            }
            if (atEnd()) {
                fail(QStringLiteral("unterminated string"));
            }
            const char16_t escaped = m_text.at(m_pos++).unicode();
            switch (escaped) {
            case u'"':
            case u'\\':
            case u'/':
                out.append(QChar(escaped));
                break;
            case u'b':
                out.append(QChar(u'\b'));
                break;
            case u'f':
                out.append(QChar(u'\f'));
                break;
            case u'n':
                out.append(QChar(u'\n'));
                break;
            case u'r':
                out.append(QChar(u'\r'));
                break;
            case u't':
                out.append(QChar(u'\t'));
                break;
            case u'u': {
                // Each digit shifts the earlier ones by four bits: 4E2D becomes
                // ((4*16+14)*16+2)*16+13 = 20013. A character beyond U+FFFF comes as two such
                // escapes, appended as two units, which is how QString stores it.
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    unit = unit * 16 + readHexDigit();
                }
                out.append(QChar(char16_t(unit)));
                break;
            }
            default:
                fail(QStringLiteral("unknown escape"));
            }
        }
    }

    // Tells whether at least one ASCII digit was consumed, which lets readNumber refuse `-`, `1.`
    // and `1e`.
    bool readDigits()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9') {
            ++m_pos;
        }
        return m_pos > start;
    }

    JsonValue readNumber()
    {
        const qsizetype start = m_pos;
        bool integral = true;
        if (peek() == u'-') {
            ++m_pos;
        }
        // A leading zero ends the whole part: in `012` the number is 0, and the 1 behind it is
        // refused by the caller.
        if (peek() == u'0') {
            ++m_pos;
        } else if (!readDigits()) {
            fail(QStringLiteral("a digit was expected"));
        }
        if (peek() == u'.') {
            integral = false;
            ++m_pos;
            if (!readDigits()) {
                fail(QStringLiteral("a digit was expected"));
            }
        }
        // An exponent makes the number real even if its value is whole, so 1e3 does not pass as a
        // `meetingDate`.
        if (peek() == u'e' || peek() == u'E') {
            integral = false;
            ++m_pos;
            if (peek() == u'+' || peek() == u'-') {
                ++m_pos;
            }
            if (!readDigits()) {
                fail(QStringLiteral("a digit was expected"));
            }
        }
        JsonValue value;
        value.text = m_text.mid(start, m_pos - start);
        bool fits = false;
        // The conversion only tests the range. 9223372036854775807 stays an integer; one more
        // becomes real, which still passes isNumber() but not isInteger().
        if (integral) {
            (void)value.text.toLongLong(&fits);
        }
        // An integer too large for 64 bits is read as a real number.
        value.kind = integral && fits ? JsonValue::Kind::integer : JsonValue::Kind::real;
        return value;
    }

    const QString& m_text;
    // Index of the next unread UTF-16 unit; it never moves back.
    qsizetype m_pos = 0;
};

// This and the following checks take the result of member() directly: null, for a missing member,
// simply fails.
bool isString(const JsonValue* value)
{
    return value != nullptr && value->kind == JsonValue::Kind::string;
}

bool isNonEmptyString(const JsonValue* value)
{
    return isString(value) && !value->text.isEmpty();
}

bool isInteger(const JsonValue* value)
{
    return value != nullptr && value->kind == JsonValue::Kind::integer;
}

bool isNumber(const JsonValue* value)
{
    return value != nullptr &&
           (value->kind == JsonValue::Kind::integer || value->kind == JsonValue::Kind::real);
}

// Members not named here are ignored. An empty title or text passes, while an empty `meetingId` or
// `sourceType` does not.
bool isValidMemoryHit(const JsonValue& hit)
{
    return hit.kind == JsonValue::Kind::object && isNonEmptyString(hit.member(QStringLiteral("meetingId"))) &&
           isString(hit.member(QStringLiteral("meetingTitle"))) &&
           isString(hit.member(QStringLiteral("text"))) &&
           isInteger(hit.member(QStringLiteral("meetingDate"))) &&
           isNumber(hit.member(QStringLiteral("score"))) &&
           isNonEmptyString(hit.member(QStringLiteral("sourceType")));
}

// Whether the optional integer member `key` is absent, null or an integer.
bool isOptionalInteger(const JsonValue& hit, const QString& key)
{
    const JsonValue* value = hit.member(key);
    return value == nullptr || value->kind == JsonValue::Kind::null || isInteger(value);
}

} // namespace

HitsDecodeResult decodeMemoryHits(const QString& json)
{
    JsonValue root;
    try {
        root = JsonReader(json).readDocument();
    } catch (const JsonSyntaxError& error) {
        // The offset is turned into a position counted from one: an empty text gives "unexpected
        // end of text (at character 1)".
        return {
            std::nullopt,
            QStringLiteral("FormatException: %1 (at character %2)").arg(error.reason).arg(error.offset + 1)};
    }
    if (root.kind != JsonValue::Kind::array) {
        return {std::nullopt, QStringLiteral("FormatException: hits 不是 JSON 数组")};
    }
    QList<RagCitation> citations;
    citations.reserve(static_cast<qsizetype>(root.items.size()));
    // The first bad element ends the decoding and drops the citations gathered so far. An empty
    // array is a success with an empty list, which is not the same as nullopt.
    for (const JsonValue& hit : root.items) {
        if (!isValidMemoryHit(hit)) {
            return {std::nullopt,
                    QStringLiteral("FormatException: citation 元素缺字段/类型不符（非合法 MemoryHit 形态）")};
        }
        // These come after the required members, so an element failing both checks reports the
        // missing field. Of two bad times, `startedAt` is the one named.
        for (const QString& key : {QStringLiteral("startedAt"), QStringLiteral("endedAt")}) {
            if (!isOptionalInteger(hit, key)) {
                return {std::nullopt, QStringLiteral("TypeError: MemoryHit.%1 应为整数").arg(key)};
            }
        }
        // isValidMemoryHit() has shown both members to be strings, so the pointers are not null
        // here. The other fields are checked but not kept.
        citations.append(RagCitation{hit.member(QStringLiteral("meetingId"))->text,
                                     hit.member(QStringLiteral("meetingTitle"))->text});
    }
    return {std::move(citations), QString()};
}

} // namespace norvale::review

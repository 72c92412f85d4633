/*
 * Counts, cuts, filters and weighs UTF-16 text by whole code points. The loops advance by unitsAt,
 * so a surrogate pair is handled as one character and never split.
 */
#include "core/utils/code_points.h"

namespace norvale::core {

namespace {

// The number of UTF-16 units the code point at `at` takes.
qsizetype unitsAt(QStringView text, qsizetype at)
{
    // The bounds test comes first because a high surrogate may be the last unit. A lone surrogate
    // counts as one unit, so the loops always move forward.
    const bool pair = at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
    return pair ? 2 : 1;
}

bool isIdeograph(char32_t codePoint)
{
    return (codePoint >= 0x3400 && codePoint <= 0x4DBF) || (codePoint >= 0x4E00 && codePoint <= 0x9FFF);
}

} // namespace

qsizetype codePointCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); at += unitsAt(text, at)) {
        ++count;
    }
    return count;
}

QList<char32_t> codePoints(QStringView text)
{
    QList<char32_t> result;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype units = unitsAt(text, at);
        result.append(units == 2 ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode());
        at += units;
    }
    return result;
}

QString leftCodePoints(QStringView text, qsizetype count)
{
    qsizetype at = 0;
    for (qsizetype taken = 0; taken < count && at < text.size(); ++taken) {
        at += unitsAt(text, at);
    }
    // For "a😀b" and a count of 2, `at` goes 0, 1, 3, so the cut falls after the whole pair. A
    // count of zero or less gives an empty text, and one past the end gives all of it.
    return text.left(at).toString();
}

bool isHiddenControl(char32_t c)
{
    // The first range includes tab and line feed, so withoutHiddenControls also joins lines.
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

QString withoutHiddenControls(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype units = unitsAt(text, at);
        // Every hidden control is a single UTF-16 unit.
        if (units == 2 || !isHiddenControl(text[at].unicode())) {
            out.append(text.mid(at, units));
        }
        at += units;
    }
    return out;
}

int weightedTermLength(QStringView text)
{
    int weight = 0;
    for (const char32_t codePoint : codePoints(text)) {
        // "AI会议" weighs 1 + 1 + 2 + 2 = 6.
        weight += isIdeograph(codePoint) ? 2 : 1;
    }
    return weight;
}

} // namespace norvale::core

#include "core/utils/code_points.h"

namespace norvale::core {

namespace {

// The number of UTF-16 units the code point at `at` takes.
qsizetype unitsAt(QStringView text, qsizetype at)
{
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
    return text.left(at).toString();
}

int weightedTermLength(QStringView text)
{
    int weight = 0;
    for (const char32_t codePoint : codePoints(text)) {
        weight += isIdeograph(codePoint) ? 2 : 1;
    }
    return weight;
}

} // namespace norvale::core

#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace norvale::core {

// Lengths of text in Unicode code points: a valid surrogate pair counts once, a lone surrogate
// counts as one.
qsizetype codePointCount(QStringView text);

// The code points of `text` in order; a lone surrogate is given as itself.
QList<char32_t> codePoints(QStringView text);

// The first `count` code points of `text` (all of it when it has no more), never ending in half a
// surrogate pair. A negative count gives an empty text.
QString leftCodePoints(QStringView text, qsizetype count);

// The longest weighted length of a common term: 5 ideographs or 10 other characters.
inline constexpr int kMaxTermWeight = 10;

// 2 for each code point in U+3400..U+4DBF or U+4E00..U+9FFF, 1 for any other.
int weightedTermLength(QStringView text);

} // namespace norvale::core

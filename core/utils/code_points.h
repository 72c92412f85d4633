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

// Whether `c` is a character that is never shown but changes what is around it: a C0 or C1 control
// (U+0000..U+001F, U+007F..U+009F), a bidirectional mark, embedding, override or isolate (U+061C,
// U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) or U+FEFF.
bool isHiddenControl(char32_t c);

// `text` without its hidden controls (isHiddenControl); the rest as it is.
QString withoutHiddenControls(QStringView text);

// The longest weighted length of a common term: 5 ideographs or 10 other characters.
inline constexpr int kMaxTermWeight = 10;

// 2 for each code point in U+3400..U+4DBF or U+4E00..U+9FFF, 1 for any other.
int weightedTermLength(QStringView text);

} // namespace norvale::core

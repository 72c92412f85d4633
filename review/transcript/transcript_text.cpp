/*
 * Stateless helpers for transcript texts: counting matches, checking a replacement's length,
 * shortening a chip's text and naming a count's range.
 */
#include "review/transcript/transcript_text.h"

#include "core/utils/code_points.h"

namespace norvale::review {

namespace {
constexpr qsizetype kChipTextUnits = 12;
}

qsizetype countMatches(QStringView text, QStringView find)
{
    // An empty search text would match without moving `from` forward, and the loop would not end.
    if (find.isEmpty()) {
        return 0;
    }
    qsizetype count = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(find, from, Qt::CaseSensitive);
        if (at < 0) {
            return count;
        }
        ++count;
        // Continues after the whole match, so matches do not overlap: "aa" occurs twice in "aaaa".
        from = at + find.size();
    }
}

bool isHotwordCandidate(const QString& replacement)
{
    // Counts code points, so a character stored as a surrogate pair counts once.
    const qsizetype length = core::codePointCount(replacement.trimmed());
    return length >= 2 && length <= 10;
}

QString keyChipText(const QString& time, const QString& text)
{
    QString shown = text;
    if (text.size() > kChipTextUnits) {
        qsizetype cut = kChipTextUnits;
        // Cuts at 11 units instead of 12 when the cut would split a surrogate pair.
        if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate()) {
            --cut;
        }
        shown = text.left(cut) + QStringLiteral("…");
    }
    return time + QStringLiteral("  ") + shown;
}

QString speakerCountBucket(qsizetype labelled)
{
    if (labelled == 1) {
        return QStringLiteral("1");
    }
    if (labelled == 2) {
        return QStringLiteral("2");
    }
    if (labelled > 5) {
        return QStringLiteral("gt_5");
    }
    return QStringLiteral("3_5");
}

} // namespace norvale::review

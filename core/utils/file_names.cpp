/*
 * Turns a free text into a file name by cleaning the stem, breaking up device names and then
 * cutting to length. The order matters: each step works on what the one before left, and the
 * length is measured last, so that an added "_" is counted too. Lengths go through one function
 * that counts in the platform's unit.
 */
#include "core/utils/file_names.h"

#include "core/utils/code_points.h"

#include <array>

namespace norvale::core {

namespace {

QString dropTrailingDotsAndBlanks(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == QLatin1Char('.') || text.at(end - 1).isSpace())) {
        --end;
    }
    text.truncate(end);
    return text;
}

bool isReservedDeviceName(QStringView name)
{
    // Windows ignores blanks after a device name ("CON .txt" is the console too).
    while (!name.isEmpty() && name.back().isSpace()) {
        name.chop(1);
    }
    static const std::array<QStringView, 4> plain = {u"CON", u"PRN", u"AUX", u"NUL"};
    for (const QStringView reserved : plain) {
        if (name.compare(reserved, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    // The numbered ports are three letters and one digit, so "COM10" is not reserved.
    if (name.size() != 4) {
        return false;
    }
    const QStringView head = name.left(3);
    if (head.compare(u"COM", Qt::CaseInsensitive) != 0 && head.compare(u"LPT", Qt::CaseInsensitive) != 0) {
        return false;
    }
    const char16_t digit = name.at(3).unicode();
    // The superscript digits ¹ ² ³ name the same ports.
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

} // namespace

qsizetype fileNameLength(QStringView name)
{
#ifdef Q_OS_WIN
    return name.size();
#else
    return name.toUtf8().size();
#endif
}

QString portableFileName(QString stem, const QString& ending)
{
    stem = dropTrailingDotsAndBlanks(withoutHiddenControls(stem));
    if (stem.isEmpty()) {
        return stem;
    }
    const qsizetype dot = stem.indexOf(QLatin1Char('.'));
    const qsizetype deviceEnd = dot >= 0 ? dot : stem.size();
    const qsizetype endingDot = ending.indexOf(QLatin1Char('.'));
    // Without a dot in the stem, the part before the first dot reaches into the ending, so the two
    // are joined for the test: "CO" with "M1.txt" is tested as "COM1" and becomes "CO_M1.txt".
    // With a dot the stem alone decides: "con.tar" becomes "con_.tar".
    if (dot >= 0 ? isReservedDeviceName(QStringView(stem).left(dot))
                 : isReservedDeviceName(stem + ending.left(endingDot >= 0 ? endingDot : ending.size()))) {
        stem.insert(deviceEnd, QLatin1Char('_'));
    }
    const QString fitted = leftFileNameLength(stem, kMaxFileNameLength - fileNameLength(ending));
    // A cut can leave a dot or blank at the new end, so the stem is trimmed again.
    if (fitted.size() < stem.size()) {
        stem = dropTrailingDotsAndBlanks(fitted);
    }
    return stem + ending;
}

QString leftFileNameLength(QStringView name, qsizetype length)
{
    qsizetype budget = length;
    qsizetype at = 0;
    while (at < name.size()) {
        const qsizetype units =
            name.at(at).isHighSurrogate() && at + 1 < name.size() && name.at(at + 1).isLowSurrogate() ? 2 : 1;
        const qsizetype taken = fileNameLength(name.mid(at, units));
        // Stops at the first code point that does not fit: with a length of 7 in UTF-8, two 3-byte
        // ideographs are taken and the third, with 1 byte left, is not.
        if (taken > budget) {
            break;
        }
        budget -= taken;
        at += units;
    }
    return name.left(at).toString();
}

} // namespace norvale::core

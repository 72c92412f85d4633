/*
 * Builds the short texts shown to the user: dates, durations, sizes, speaker names and masked or
 * single-line strings. The functions keep no state; the date and duration ones share a
 * zero-padding helper, and both date forms share one date layout.
 */
#include "core/utils/format.h"

#include <QDateTime>

#include <algorithm>

namespace norvale::core {

namespace {

QString twoDigits(qint64 value)
{
    // The width is a minimum: 7 gives "07", while 100 stays "100", which lets hours grow past two
    // digits.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString localDate(const QDate& date)
{
    return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-') +
           twoDigits(date.day());
}

} // namespace

QString formatDateTime(qint64 epochMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime);
    return localDate(local.date()) + QLatin1Char(' ') + twoDigits(local.time().hour()) + QLatin1Char(':') +
           twoDigits(local.time().minute());
}

QString formatIsoDate(qint64 epochMs)
{
    return localDate(QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime).date());
}

QString formatHms(qint64 durationMs)
{
    // Part seconds are dropped, not rounded: 3723999 ms is 3723 s, which gives 1 hour, 62 % 60 = 2
    // minutes and 3 seconds, "01:02:03".
    const qint64 totalSeconds = std::max<qint64>(durationMs, 0) / 1000;
    return twoDigits(totalSeconds / 3600) + QLatin1Char(':') + twoDigits(totalSeconds / 60 % 60) +
           QLatin1Char(':') + twoDigits(totalSeconds % 60);
}

QString formatByteSize(qint64 bytes)
{
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1024 * 1024) {
        return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    }
    // The largest unit, so 5 GiB reads "5120.0 MB".
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString isolateBidi(const QString& text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

QString speakerDisplayName(int speakerIndex, const QMap<int, QString>& labels)
{
    // Tested before the labels, so a label stored under -1 is never used.
    if (speakerIndex == -1) {
        return QStringLiteral("未知发言人");
    }
    if (auto found = labels.constFind(speakerIndex); found != labels.constEnd()) {
        return *found;
    }
    // Widened before adding 1, so the largest int does not overflow.
    return QStringLiteral("发言人 ") + QString::number(static_cast<qint64>(speakerIndex) + 1);
}

QString maskMiddle(const QString& text)
{
    // Counted in characters, so a character outside the basic plane is never cut in half.
    const QList<uint> characters = text.toUcs4();
    // From 8 characters on, keeping 3 + 4 leaves at least one hidden: "abcdefgh" becomes
    // "abc****efgh".
    if (characters.size() < 8) {
        return text;
    }
    const QList<uint> head = characters.first(3);
    const QList<uint> tail = characters.last(4);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(head.constData()), head.size()) +
           QStringLiteral("****") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
}

QString oneLineText(QString text)
{
    // Done before the single characters, or a CR LF pair would turn into two spaces. Separate
    // breaks are not merged: two LFs give two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : text) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case u'\u0085':
        case u'\u2028':
        case u'\u2029':
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace norvale::core

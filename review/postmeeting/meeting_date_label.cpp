/*
 * Turns a start time into a label by testing from the nearest day outwards: today's date, the 24
 * hours before today's midnight, the current year, then the rest. The one-argument form only
 * supplies the application clock's time.
 */
#include "review/postmeeting/meeting_date_label.h"

#include "platform/async/clock.h"

namespace norvale::review {

QString formatMeetingDateLabel(qint64 startedAtMs, const QDateTime& now)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(startedAtMs).toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const QString time = start.toString(QStringLiteral("HH:mm"));
    const QDate day = start.date();
    if (day == localNow.date()) {
        return QStringLiteral("今天 ") + time;
    }
    const qint64 todayMidnight = QDateTime(localNow.date(), QTime(0, 0)).toMSecsSinceEpoch();
    if (startedAtMs >= todayMidnight - 24LL * 3600 * 1000 && startedAtMs < todayMidnight) {
        return QStringLiteral("昨天 ") + time;
    }
    // Month and day get no leading zero: 5 March at 09:07 gives "3月5日 09:07".
    if (day.year() == localNow.date().year()) {
        return QStringLiteral("%1月%2日 %3").arg(day.month()).arg(day.day()).arg(time);
    }
    return QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
}

QString formatMeetingDateLabel(qint64 startedAtMs)
{
    return formatMeetingDateLabel(startedAtMs, platform::appClock().now());
}

} // namespace norvale::review

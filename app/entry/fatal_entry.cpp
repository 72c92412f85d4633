/*
 * Turns a clock reading into the crash log's time stamp by integer arithmetic alone, appending
 * each piece to the caller's LineBuffer as it goes.
 */
#include "app/entry/fatal_entry.h"

namespace norvale::app {

void writeTimestamp(LineBuffer& line, std::int64_t unixSeconds, std::int64_t milliseconds)
{
    const std::int64_t local = unixSeconds + 8 * 3600;
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    // Division rounds toward zero, so a local time before 1970 leaves a negative remainder: second
    // -1 becomes day -1, second 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // The civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
    const std::int64_t z = days + 719468;
    // Years are counted from 1 March, which puts the leap day last; an era is 400 such years,
    // 146097 days.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March: day 306 gives index 10, January, which belongs to the next calendar year.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    line.number(year, 4);
    line.text("-");
    line.number(month, 2);
    line.text("-");
    line.number(day, 2);
    line.text("T");
    line.number(seconds / 3600, 2);
    line.text(":");
    line.number(seconds / 60 % 60, 2);
    line.text(":");
    line.number(seconds % 60, 2);
    line.text(".");
    line.number(milliseconds, 3);
    line.text("+08:00");
}

} // namespace norvale::app

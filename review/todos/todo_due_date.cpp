/*
 * Turns a deadline written as text into a calendar date and tells whether that day has passed.
 * parseDueDate tries three whole-text patterns in turn, and the first that matches settles the
 * result even when its numbers name no real date. isOverdue builds on the parsed date, so text
 * without one is never overdue.
 */
#include "review/todos/todo_due_date.h"

#include "platform/async/clock.h"

#include <QRegularExpression>

namespace norvale::review {

namespace {

// Whole-text patterns; [0-9] keeps full-width digits out.
const QRegularExpression& fullNumeric()
{
    // Compiled on the first call and then reused. The two separators are matched independently, so
    // 2025-3/5 is accepted too.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})")));
    return pattern;
}

const QRegularExpression& fullChinese()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{4})年([0-9]{1,2})月([0-9]{1,2})[日号]")));
    return pattern;
}

const QRegularExpression& monthDay()
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,2})月([0-9]{1,2})[日号]?")));
    return pattern;
}

// The date of year, month and day when it exists with that very month and day.
std::optional<QDate> calendarDate(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    // 30 February passes the range check above and is rejected by isValid.
    const QDate date(year, month, day);
    if (!date.isValid() || date.month() != month || date.day() != day) {
        return std::nullopt;
    }
    return date;
}

std::optional<QDate> fromCaptures(const QRegularExpressionMatch& match)
{
    // Needs a pattern with year, month and day as groups 1 to 3, which monthDay does not have.
    return calendarDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

} // namespace

std::optional<QDate> parseDueDate(const QString& due, const QDateTime& now)
{
    const QString text = due.trimmed();
    if (text.isEmpty() || text == QStringLiteral("待定")) {
        return std::nullopt;
    }
    if (const auto match = fullNumeric().match(text); match.hasMatch()) {
        return fromCaptures(match);
    }
    if (const auto match = fullChinese().match(text); match.hasMatch()) {
        return fromCaptures(match);
    }
    if (const auto match = monthDay().match(text); match.hasMatch()) {
        const QDateTime local = now.toLocalTime();
        const int month = match.captured(1).toInt();
        const int day = match.captured(2).toInt();
        const auto thisYear = calendarDate(local.date().year(), month, day);
        if (!thisYear) {
            return std::nullopt;
        }
        // With `now` on 20 December 2025, 3月5日 first becomes 5 March 2025, 290 days back, and so
        // moves to 2026. On 1 June 2025 it lies 88 days back and keeps its year.
        if (thisYear->startOfDay() < local.addSecs(-kDueRolloverSeconds)) {
            // The day is checked again because 29 February may not exist in the next year.
            return calendarDate(local.date().year() + 1, month, day);
        }
        return thisYear;
    }
    return std::nullopt;
}

std::optional<QDate> parseDueDate(const QString& due)
{
    return parseDueDate(due, platform::appClock().now());
}

bool isOverdue(const QString& due, const QDateTime& now)
{
    const auto date = parseDueDate(due, now);
    return date && *date < now.toLocalTime().date();
}

bool isOverdue(const QString& due)
{
    return isOverdue(due, platform::appClock().now());
}

} // namespace norvale::review

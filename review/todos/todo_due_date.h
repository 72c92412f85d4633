#pragma once

// The deadlines of action items as the minutes write them: "2025-3-5", "2025/03/05", "2025年3月5日",
// "3月5号", "3月5", or free text such as "待定" or "下周五", which has no date.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace norvale::review {

// How far back a month and day without a year may lie before it means the next year's.
inline constexpr qint64 kDueRolloverSeconds = 15'811'200; // 183 days

// The calendar date `due` names, or none. The whole trimmed text must be one of the forms above,
// with ASCII digits; a month and day without a year are taken in the year of `now` (local time), or
// in the next year when that day's start lies more than 183 days before `now`. An impossible date
// (13月, 2月30日) has none; in the short form the next year is then not tried.
std::optional<QDate> parseDueDate(const QString& due, const QDateTime& now);
// The same with the application clock's current time.
std::optional<QDate> parseDueDate(const QString& due);

// Whether `due` names a day before the local date of `now` (a deadline of today is not overdue).
bool isOverdue(const QString& due, const QDateTime& now);
// The same with the application clock's current time.
bool isOverdue(const QString& due);

} // namespace norvale::review

#pragma once

#include <QMap>
#include <QString>

namespace norvale::core {

// Dates are epoch milliseconds shown in the computer's local time zone.

// "2026-01-05 09:07": year as is, month, day, hour (0-23) and minute on two digits.
QString formatDateTime(qint64 epochMs);
// "2026-01-05".
QString formatIsoDate(qint64 epochMs);
// A duration as "hh:mm:ss", hours on as many digits as needed ("100:00:00"). A negative duration
// counts as 0.
QString formatHms(qint64 durationMs);
// "1023 B", "1.0 KB", "1.0 MB".
QString formatByteSize(qint64 bytes);
// "未知发言人" for -1; the label from `labels` when there is one; else "发言人 <index + 1>".
QString speakerDisplayName(int speakerIndex, const QMap<int, QString>& labels = {});
// `text` between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE (U+2069): placed
// beside other text it keeps its own direction and lends none to its neighbours.
QString isolateBidi(const QString& text);
// The text with every line break (CR LF, LF, CR, VT, FF, NEL, U+2028, U+2029) as one space: a
// title shown in one line.
QString oneLineText(QString text);
// The first 3 characters, "****" and the last 4; texts under 8 characters stay as they are.
QString maskMiddle(const QString& text);

} // namespace norvale::core

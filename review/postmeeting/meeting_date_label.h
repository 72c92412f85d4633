#pragma once

#include <QDateTime>
#include <QString>

namespace norvale::review {

// The start of a meeting (milliseconds since the epoch) in local time as the header shows it,
// seen at `now`: "今天 HH:mm", "昨天 HH:mm", "<M>月<D>日 HH:mm" in the current year, else
// "<YYYY>年<M>月<D>日".
QString formatMeetingDateLabel(qint64 startedAtMs, const QDateTime& now);
// The same, seen now on the application's clock.
QString formatMeetingDateLabel(qint64 startedAtMs);

} // namespace norvale::review

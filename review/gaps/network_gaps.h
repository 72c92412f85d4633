#pragma once

// Which network gaps of a meeting are shown, their lengths and the hint that tells the user where to
// find the audio of a lost window. The banner of the post-meeting page and the rows of the
// transcript use the same filter, so the total and the rows always agree.

#include "core/records/meeting_records.h"

#include <QList>
#include <QString>

namespace norvale::review {

// A gap counts when it lasts longer than this.
inline constexpr qint64 kMinNetworkGapMs = 3000;

// The gaps longer than 3000 ms, in the order given. A gap of zero or negative length is dropped with
// a warning under `postmeeting`; shorter ones silently.
QList<core::NetworkGap> filterNetworkGaps(const QList<core::NetworkGap>& gaps);

// The length of one gap in whole seconds, halves rounded away from zero.
qint64 gapSeconds(const core::NetworkGap& gap);

// The counted gaps (filtered here) added up, each rounded to whole seconds before adding.
qint64 totalGapSeconds(const QList<core::NetworkGap>& gaps);

// "不足 1 秒", "<s> 秒", or "<m> 分 <ss> 秒".
QString formatGapDuration(qint64 seconds);

// The hint sentence; its advice follows the local recording backup setting.
QString networkGapHintText(const QString& duration, bool recordingEnabled);

} // namespace norvale::review

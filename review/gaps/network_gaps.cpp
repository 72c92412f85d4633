/*
 * Selects the gaps worth showing, measures them and words the hint. The total runs through the
 * same filter and rounding as single gaps, and the resulting seconds are formatted before they go
 * into the sentence.
 */
#include "review/gaps/network_gaps.h"

#include "core/log/logger.h"

namespace norvale::review {

QList<core::NetworkGap> filterNetworkGaps(const QList<core::NetworkGap>& gaps)
{
    QList<core::NetworkGap> kept;
    for (const core::NetworkGap& gap : gaps) {
        const qint64 length = gap.endMs - gap.startMs;
        if (length <= 0) {
            core::logWarn(QStringLiteral("postmeeting"),
                          QStringLiteral("non-positive network gap window: %1 %2..%3")
                              .arg(gap.id)
                              .arg(gap.startMs)
                              .arg(gap.endMs));
        } else if (length > kMinNetworkGapMs) {
            kept.append(gap);
        }
    }
    return kept;
}

qint64 gapSeconds(const core::NetworkGap& gap)
{
    const qint64 length = gap.endMs - gap.startMs;
    const qint64 whole = length / 1000;
    // Division truncates toward zero, so the remainder has the sign of the length. 3500 ms gives 3
    // and 500, hence 4; -1500 ms gives -1 and -500, hence -2.
    const qint64 rest = length % 1000;
    if (rest >= 500) {
        return whole + 1;
    }
    if (rest <= -500) {
        return whole - 1;
    }
    return whole;
}

qint64 totalGapSeconds(const QList<core::NetworkGap>& gaps)
{
    qint64 total = 0;
    for (const core::NetworkGap& gap : filterNetworkGaps(gaps)) {
        // Rounding comes before adding, so two gaps of 3400 ms total 6 seconds, not the 7 that
        // 6800 ms would give.
        total += gapSeconds(gap);
    }
    return total;
}

QString formatGapDuration(qint64 seconds)
{
    if (seconds < 1) {
        return QStringLiteral("不足 1 秒");
    }
    if (seconds < 60) {
        return QStringLiteral("%1 秒").arg(seconds);
    }
    // Seconds are padded to two digits and there is no hour unit: 65 gives "1 分 05 秒" and 3725
    // gives "62 分 05 秒".
    return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString networkGapHintText(const QString& duration, bool recordingEnabled)
{
    const QString lead = QStringLiteral("网络中断约 %1，该时段转写缺失。").arg(duration);
    return lead + (recordingEnabled ? QStringLiteral("可在设置 > 录音管理中回顾音频补全。")
                                    : QStringLiteral("可在设置中开启「录音本地备份」，以便会后回顾音频。"));
}

} // namespace norvale::review

/*
 * Turns stored or entered settings values into ones the state may hold. Text is parsed first, and
 * a huge number saturates instead of failing, so the clamps can still bring it into range.
 */
#include "core/config/settings_view_state.h"

#include <algorithm>
#include <limits>

namespace norvale::core {

CloseBehavior parseCloseBehavior(const std::optional<QString>& text)
{
    if (text == QStringLiteral("exit")) {
        return CloseBehavior::exit;
    }
    if (text == QStringLiteral("tray")) {
        return CloseBehavior::tray;
    }
    return CloseBehavior::ask;
}

int clampAutoPauseMinutes(qint64 minutes)
{
    // Clamps in 64 bits before narrowing; casting first could wrap a saturated value.
    return static_cast<int>(std::clamp<qint64>(minutes, kAutoPauseMinutesMin, kAutoPauseMinutesMax));
}

int clampPauseTimeoutMinutes(qint64 minutes)
{
    return static_cast<int>(std::clamp<qint64>(minutes, kPauseTimeoutMinutesMin, kPauseTimeoutMinutesMax));
}

std::optional<qint64> parseStoredInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < trimmed.size() && (trimmed[at] == QLatin1Char('+') || trimmed[at] == QLatin1Char('-'))) {
        negative = trimmed[at] == QLatin1Char('-');
        ++at;
    }
    // Covers empty text, blanks alone and a lone sign.
    if (at == trimmed.size()) {
        return std::nullopt;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 magnitude = 0;
    bool saturated = false;
    for (; at < trimmed.size(); ++at) {
        const char16_t c = trimmed[at].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Tests before multiplying, as signed overflow is undefined: after 922337203685477580, a 7
        // still fits and an 8 saturates. The loop then runs on, so a later non-digit still gives
        // no value.
        if (!saturated && magnitude > (kMax - digit) / 10) {
            saturated = true;
        }
        if (!saturated) {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (saturated) {
        return negative ? std::numeric_limits<qint64>::min() : kMax;
    }
    return negative ? -magnitude : magnitude;
}

} // namespace norvale::core

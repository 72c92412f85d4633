#pragma once

// The start time of the live meeting as the meetings list has it, in milliseconds since the epoch:
// none while no meeting is live, while the list has no value, or when the live meeting is not
// listed. The sidebar's card, the tray's tooltip and the live page show the elapsed time only
// while it is known. Dependants are told only when the live meeting's id or its listed start time
// changes, not on every change of the live state or the list.

#include "platform/state/provider_container.h"

#include <QString>

#include <optional>

namespace norvale::shared {

// The id of the meeting that records or is paused, alone.
std::optional<QString> liveMeetingId(platform::Ref ref);

inline const platform::Provider<std::optional<QString>> liveMeetingIdProvider{
    QStringLiteral("liveMeetingIdProvider"), &liveMeetingId};

std::optional<qint64> liveMeetingStartedAt(platform::Ref ref);

inline const platform::Provider<std::optional<qint64>> liveMeetingStartedAtProvider{
    QStringLiteral("liveMeetingStartedAtProvider"), &liveMeetingStartedAt};

} // namespace norvale::shared

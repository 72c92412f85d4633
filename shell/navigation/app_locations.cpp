/*
 * Builds the locations that carry outside text, passing raw path segments and query items to
 * composeLocation() rather than joining strings.
 */
#include "shell/navigation/app_locations.h"

#include "platform/router/route_location.h"

namespace norvale::shell {

QString postMeetingLocation(const QString& meetingId)
{
    return platform::composeLocation({QStringLiteral("postmeeting"), meetingId});
}

QString settingsFeedbackLocation(const std::optional<QString>& errorCode,
                                 const std::optional<QString>& meetingId)
{
    platform::QueryItems query;
    // Only presence is tested: an empty but given string still adds its parameter.
    if (errorCode) {
        query.append({QStringLiteral("errorCode"), *errorCode});
    }
    if (meetingId) {
        query.append({QStringLiteral("meetingId"), *meetingId});
    }
    return platform::composeLocation({QStringLiteral("settings"), QStringLiteral("feedback")}, query);
}

} // namespace norvale::shell

#pragma once

// The locations of the application's pages, for pages that navigate. Builders that take outside
// text (an id, an error code) percent-encode it, so it reaches the page unchanged.

#include <QString>

#include <optional>

namespace norvale::shell {

namespace locations {
inline const QString onboarding = QStringLiteral("/onboarding");
inline const QString auth = QStringLiteral("/auth");
inline const QString terms = QStringLiteral("/terms");
inline const QString privacy = QStringLiteral("/privacy");
inline const QString home = QStringLiteral("/home");
inline const QString meetings = QStringLiteral("/meetings");
inline const QString todos = QStringLiteral("/todos");
inline const QString meeting = QStringLiteral("/meeting");
inline const QString preMeeting = QStringLiteral("/pre-meeting");
inline const QString importing = QStringLiteral("/importing");
inline const QString qa = QStringLiteral("/qa");
inline const QString settings = QStringLiteral("/settings");
inline const QString settingsGeneral = QStringLiteral("/settings/general");
inline const QString settingsData = QStringLiteral("/settings/data");
inline const QString settingsAccount = QStringLiteral("/settings/account");
inline const QString settingsFeedback = QStringLiteral("/settings/feedback");
inline const QString settingsAbout = QStringLiteral("/settings/about");
inline const QString settingsAccountDeletion = QStringLiteral("/settings/account-deletion");
inline const QString settingsRecordings = QStringLiteral("/settings/recordings");
inline const QString settingsMigration = QStringLiteral("/settings/migration");
inline const QString settingsNetwork = QStringLiteral("/settings/network");
} // namespace locations

// "/postmeeting/<meetingId>", the id encoded as one segment.
QString postMeetingLocation(const QString& meetingId);

// "/settings/feedback", with the query parameters errorCode and meetingId for those given.
QString settingsFeedbackLocation(const std::optional<QString>& errorCode = std::nullopt,
                                 const std::optional<QString>& meetingId = std::nullopt);

} // namespace norvale::shell

#pragma once

// What the live page's flows share: the core's port and services, the controller, the failure
// texts, and the start and resume sequences the route argument dispatches to. Only the flows'
// own files include this.

#include "capture/meeting/meeting_page.h"
#include "core/api/api_port.h"
#include "core/errors/qs_exception.h"
#include "core/services/meeting_service.h"
#include "shared/live/meeting_controller.h"
#include "shell/navigation/meeting_entry.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace norvale::capture::flows {

inline const QString kTag = QStringLiteral("meeting");

// The user message of a failure: errorMessageFor of its native error.
std::optional<QString> userMessageOf(std::exception_ptr error);
QString codeText(const core::QsException& error);
std::shared_ptr<core::ApiPort> port();
std::shared_ptr<core::MeetingService> meetingService();
shared::MeetingController& controller();
// The text, or nothing when it is empty.
std::optional<QString> presentText(const QString& text);

// Starts a new meeting from the pre-meeting form's snapshot.
QCoro::Task<void> autoStart(QPointer<MeetingPage> page, shell::PreMeetingSnapshot snapshot);

// Resumes a meeting that is not the current one.
QCoro::Task<void> resumeMeeting(QPointer<MeetingPage> page, QString id);
// Re-attaches to the current meeting.
QCoro::Task<void> resumeActiveMeeting(QPointer<MeetingPage> page, QString id);
// Returns to the paused current meeting.
QCoro::Task<void> resumePausedMeeting(QPointer<MeetingPage> page, QString id);
void reportEntryFailure(QPointer<MeetingPage> page, const QString& name, std::exception_ptr failure);
// Asks, then ends the meeting whatever state it is in.
QCoro::Task<void> confirmForceEnd(QPointer<MeetingPage> page, QString id);

} // namespace norvale::capture::flows

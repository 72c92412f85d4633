#pragma once

// The meeting facade over the port: one guarded call per meeting operation, under the tag
// `meeting`. Every method returns a Result (failures already logged); success lines are logged only
// after the native call has returned.

#include "core/api/api_providers.h"
#include "core/errors/result.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvale::core {

class MeetingService {
public:
    explicit MeetingService(std::shared_ptr<ApiPort> port) : m_port(std::move(port)) {}

    QCoro::Task<Result<QList<MeetingSummary>>> listMeetings() const;
    // Logs "aborted <id>".
    QCoro::Task<Result<void>> markAborted(const QString& meetingId) const;
    QCoro::Task<Result<void>> cleanupOtherOrphans(const QString& keepMeetingId) const;
    // Whether the core applied it; logs "mic muted=<muted> ok=<result>".
    QCoro::Task<Result<bool>> setMicMuted(bool muted) const;
    // Logs "paused <id>".
    QCoro::Task<Result<void>> pause(const QString& meetingId) const;
    // Ends without minutes; logs "ended fast <id> (no LLM)".
    QCoro::Task<Result<void>> endFast(const QString& meetingId) const;
    // Logs "resumed <id>".
    QCoro::Task<Result<void>> resume(const QString& meetingId) const;
    QCoro::Task<Result<QList<SegmentRecord>>> getFinalSegments(const QString& meetingId) const;
    // The operation "delete" (deleteMeeting, 23); logs "deleted <id>".
    QCoro::Task<Result<void>> deleteMeeting(const QString& meetingId) const;
    QCoro::Task<Result<QList<ActionItem>>> listOpenActionItems() const;
    // The id of the started meeting; logs "started <returned id>". The start sequence passes none
    // for every empty part.
    QCoro::Task<Result<QString>> start(const QString& meetingId, const std::optional<QString>& title,
                                       const std::optional<QString>& agenda,
                                       const std::optional<QList<Participant>>& participants,
                                       const std::optional<QString>& phraseTableId,
                                       const std::optional<QList<Hotword>>& hotwords) const;
    // Logs "reconnect_now <id>".
    QCoro::Task<Result<void>> reconnectNow(const QString& meetingId) const;

private:
    std::shared_ptr<ApiPort> m_port;
};

inline const platform::Provider<std::shared_ptr<MeetingService>> meetingServiceProvider{
    QStringLiteral("meetingServiceProvider"), &serviceOverPort<MeetingService>};

} // namespace norvale::core

/*
 * Runs each meeting operation as a guarded call on the API port and hands the caller a Result. A
 * method wraps its port call in a lambda for guardApi; operations that report success put
 * detail::logAfterSuccess inside that guard, so a failed call skips the success line and goes on
 * to the guard. Operations that need just an id and a fixed word share guardedOnMeeting, while the
 * others build their own lambda. The service changes no members of its own, so the port is the one
 * thing the methods share.
 */
#include "core/services/meeting_service.h"

#include "core/errors/guard_api.h"
#include "core/services/service_calls.h"

namespace norvale::core {

namespace {

const QString kTag = QStringLiteral("meeting");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A guarded meeting operation on one meeting that logs `line` + the id once it has succeeded.
QCoro::Task<Result<void>> guardedOnMeeting(std::shared_ptr<ApiPort> port, const char* op, QString meetingId,
                                           QCoro::Task<void> (ApiPort::*call)(const QString&),
                                           const char* line)
{
    // `call` selects the port method, which lets one lambda serve several operations. `line` is
    // captured as a bare pointer and read when the lambda runs, so it must outlive this function;
    // the callers pass string literals, which do.
    return guardApi(kTag, QLatin1String(op), [port = std::move(port), meetingId, call, line] {
        // With `line` "paused" and the id "m1" the logged text is "paused m1". It is put together
        // without waiting for the reply, since it uses nothing from it.
        return detail::logAfterSuccess(((*port).*call)(meetingId), kTag,
                                       QLatin1String(line) + QLatin1Char(' ') + meetingId);
    });
}

} // namespace

QCoro::Task<Result<QList<MeetingSummary>>> MeetingService::listMeetings() const
{
    // The lambda holds its own shared pointer to the port instead of `this`, so it does not depend
    // on the service object staying alive.
    return guardApi(kTag, QStringLiteral("listMeetings"), [port = m_port] { return port->listMeetings(); });
}

QCoro::Task<Result<void>> MeetingService::markAborted(const QString& meetingId) const
{
    return guardedOnMeeting(m_port, "markAborted", meetingId, &ApiPort::markAborted, "aborted");
}

QCoro::Task<Result<void>> MeetingService::cleanupOtherOrphans(const QString& keepMeetingId) const
{
    // Guarded without logAfterSuccess, so a successful cleanup writes no line here. The id is
    // captured by value because the parameter is only a reference to the caller's string.
    return guardApi(kTag, QStringLiteral("cleanupOtherOrphans"),
                    [port = m_port, keepMeetingId] { return port->cleanupOtherOrphans(keepMeetingId); });
}

QCoro::Task<Result<bool>> MeetingService::setMicMuted(bool muted) const
{
    return guardApi(kTag, QStringLiteral("setMicMuted"), [port = m_port, muted] {
        // The template argument is spelled out because a lambda cannot be used to deduce T through
        // the std::function parameter.
        return detail::logAfterSuccess<bool>(port->setMicMuted(muted), kTag, [muted](const bool& applied) {
            // A reply of false is still a successful call: muting then logs "mic muted=true
            // ok=false" and the caller gets a Result holding false, not an error.
            return QStringLiteral("mic muted=%1 ok=%2").arg(boolText(muted), boolText(applied));
        });
    });
}

QCoro::Task<Result<void>> MeetingService::pause(const QString& meetingId) const
{
    return guardedOnMeeting(m_port, "pause", meetingId, &ApiPort::pause, "paused");
}

QCoro::Task<Result<void>> MeetingService::endFast(const QString& meetingId) const
{
    return guardApi(kTag, QStringLiteral("endFast"), [port = m_port, meetingId] {
        // Not built on guardedOnMeeting, because that helper ends its line with the id and this
        // one has text after it.
        return detail::logAfterSuccess(port->endFast(meetingId), kTag,
                                       QStringLiteral("ended fast %1 (no LLM)").arg(meetingId));
    });
}

QCoro::Task<Result<void>> MeetingService::resume(const QString& meetingId) const
{
    return guardedOnMeeting(m_port, "resume", meetingId, &ApiPort::resume, "resumed");
}

QCoro::Task<Result<QList<SegmentRecord>>> MeetingService::getFinalSegments(const QString& meetingId) const
{
    return guardApi(kTag, QStringLiteral("getFinalSegments"),
                    [port = m_port, meetingId] { return port->getFinalSegments(meetingId); });
}

QCoro::Task<Result<void>> MeetingService::deleteMeeting(const QString& meetingId) const
{
    return guardedOnMeeting(m_port, "delete", meetingId, &ApiPort::deleteMeeting, "deleted");
}

QCoro::Task<Result<QList<ActionItem>>> MeetingService::listOpenActionItems() const
{
    return guardApi(kTag, QStringLiteral("listOpenActionItems"),
                    [port = m_port] { return port->listOpenActionItems(); });
}

QCoro::Task<Result<QString>> MeetingService::start(const QString& meetingId,
                                                   const std::optional<QString>& title,
                                                   const std::optional<QString>& agenda,
                                                   const std::optional<QList<Participant>>& participants,
                                                   const std::optional<QString>& phraseTableId,
                                                   const std::optional<QList<Hotword>>& hotwords) const
{
    return guardApi(
        kTag, QStringLiteral("start"),
        [port = m_port, meetingId, title, agenda, participants, phraseTableId, hotwords] {
            // The line is made from the reply, so if "a" was requested and the port answers "b",
            // the log says "started b". Absent optionals are passed to the port as they are, not
            // turned into empty values.
            return detail::logAfterSuccess<QString>(
                port->meetingStart(meetingId, title, agenda, participants, phraseTableId, hotwords), kTag,
                [](const QString& startedId) { return QStringLiteral("started ") + startedId; });
        });
}

QCoro::Task<Result<void>> MeetingService::reconnectNow(const QString& meetingId) const
{
    return guardedOnMeeting(m_port, "reconnectNow", meetingId, &ApiPort::reconnectNow, "reconnect_now");
}

} // namespace norvale::core

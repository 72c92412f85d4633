/*
 * Reads a meeting's speakers and sets their labels through the API port. Both calls run under
 * guardApi, and only labelling adds a success line.
 */
#include "core/services/speaker_service.h"

#include "core/errors/guard_api.h"
#include "core/services/service_calls.h"

namespace norvale::core {

namespace {
const QString kTag = QStringLiteral("speaker");
}

QCoro::Task<Result<QList<SpeakerRecord>>> SpeakerService::get(const QString& meetingId) const
{
    return guardApi(kTag, QStringLiteral("get"),
                    [port = m_port, meetingId] { return port->getSpeakers(meetingId); });
}

QCoro::Task<Result<void>> SpeakerService::label(const QString& meetingId, qint32 speakerId,
                                                const std::optional<QString>& label) const
{
    return guardApi(kTag, QStringLiteral("label"), [port = m_port, meetingId, speakerId, label] {
        // The line is the same for setting and clearing and leaves the label text out: speaker 3
        // of "m1" gives "labeled m1 sp=3".
        return detail::logAfterSuccess(
            port->labelSpeaker(meetingId, speakerId, label), kTag,
            QStringLiteral("labeled %1 sp=%2").arg(meetingId, QString::number(speakerId)));
    });
}

} // namespace norvale::core

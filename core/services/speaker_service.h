#pragma once

// The speakers of a meeting with their labels, under the tag `speaker`. Both operations are
// guarded calls: failures come back as Err, already logged.

#include "core/api/api_providers.h"
#include "core/errors/result.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace norvale::core {

class SpeakerService {
public:
    explicit SpeakerService(std::shared_ptr<ApiPort> port) : m_port(std::move(port)) {}

    // The operation "get" (getSpeakers, 40).
    QCoro::Task<Result<QList<SpeakerRecord>>> get(const QString& meetingId) const;
    // The operation "label" (labelSpeaker, 88): stores `label`, or clears it for none. Logs
    // "labeled <meetingId> sp=<speakerId>" once stored.
    QCoro::Task<Result<void>> label(const QString& meetingId, qint32 speakerId,
                                    const std::optional<QString>& label) const;

private:
    std::shared_ptr<ApiPort> m_port;
};

inline const platform::Provider<std::shared_ptr<SpeakerService>> speakerServiceProvider{
    QStringLiteral("speakerServiceProvider"), &serviceOverPort<SpeakerService>};

} // namespace norvale::core

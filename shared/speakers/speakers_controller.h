#pragma once

// The speakers of the meeting on screen with their labels; shared by the live and the post-meeting
// speakers panels and by the final transcript rows. User-scoped.
//
//     providers().notifier(speakersProvider).setSpeakers(entries);
//     const QList<SpeakerEntry> speakers = selectSpeakers(providers().read(speakersProvider));

#include "core/records/meeting_records.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace norvale::shared {

struct SpeakerEntry {
    // The core's speaker index; shown counted from 1.
    qint32 speakerId = 0;
    std::optional<QString> label;

    bool operator==(const SpeakerEntry&) const = default;
    // "SpeakerEntry(speakerId: 0, label: 王总)"; a missing label prints as null.
    QString toText() const;
    bool isLabelled() const { return label && !label->isEmpty(); }
};

struct SpeakersViewState {
    QList<SpeakerEntry> speakers;
    bool operator==(const SpeakersViewState&) const = default;
    QString toText() const;
};

SpeakerEntry toSpeakerEntry(const core::SpeakerRecord& record);

// Speaker index to label, for the labelled speakers only.
QMap<int, QString> speakerLabelMap(const QList<SpeakerEntry>& speakers);

class SpeakersController final : public platform::StateNotifier<SpeakersViewState> {
public:
    SpeakersController() : StateNotifier(SpeakersViewState{}) {}

    void setSpeakers(QList<SpeakerEntry> speakers) { setState(SpeakersViewState{std::move(speakers)}); }
    // The entry with `speakerId` takes `label` (none clears it); order and length stay.
    void updateSpeakerLabel(qint32 speakerId, const std::optional<QString>& label);
};

inline const platform::NotifierProvider<SpeakersController> speakersProvider{
    QStringLiteral("speakersProvider"), [](platform::Ref) { return std::make_unique<SpeakersController>(); },
    platform::ProviderScope::user};

inline const QList<SpeakerEntry>& selectSpeakers(const SpeakersViewState& state)
{
    return state.speakers;
}

} // namespace norvale::shared

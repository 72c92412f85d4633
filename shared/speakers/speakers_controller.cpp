/*
 * Turns core speaker records into entries, derives the label map from them and changes single
 * labels. The controller's state is replaced as a whole through setState, not edited in place.
 */
#include "shared/speakers/speakers_controller.h"

#include <QStringList>

namespace norvale::shared {

QString SpeakerEntry::toText() const
{
    // The label goes in last, so a label that itself contains "%1" is printed as it is.
    return QStringLiteral("SpeakerEntry(speakerId: %1, label: %2)")
        .arg(speakerId)
        .arg(label ? *label : QStringLiteral("null"));
}

QString SpeakersViewState::toText() const
{
    QStringList items;
    for (const SpeakerEntry& entry : speakers) {
        items << entry.toText();
    }
    return QStringLiteral("SpeakersViewState(speakers: [%1])").arg(items.join(QStringLiteral(", ")));
}

SpeakerEntry toSpeakerEntry(const core::SpeakerRecord& record)
{
    return SpeakerEntry{record.speaker, record.label};
}

QMap<int, QString> speakerLabelMap(const QList<SpeakerEntry>& speakers)
{
    QMap<int, QString> labels;
    for (const SpeakerEntry& entry : speakers) {
        // An empty label counts as none and gets no key; if an index occurs twice, the later label
        // wins.
        if (entry.isLabelled()) {
            labels.insert(entry.speakerId, *entry.label);
        }
    }
    return labels;
}

void SpeakersController::updateSpeakerLabel(qint32 speakerId, const std::optional<QString>& label)
{
    // Works on a copy of the list. An unknown speakerId leaves the copy equal to the current list.
    QList<SpeakerEntry> next = state().speakers;
    for (SpeakerEntry& entry : next) {
        if (entry.speakerId == speakerId) {
            entry.label = label;
        }
    }
    setState(SpeakersViewState{std::move(next)});
}

} // namespace norvale::shared

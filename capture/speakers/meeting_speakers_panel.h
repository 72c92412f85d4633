#pragma once

// The speakers of the live meeting in the live page's side column: one labelling row per speaker.
// The panel keeps one label field per speaker index across reloads, so text being typed survives
// the list being read again; fields of speakers that left the list go after the frame.

#include "platform/state/provider_container.h"
#include "shared/speakers/speaker_rows.h"
#include "shared/speakers/speakers_controller.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace norvale::shared {
class SpeakerLabelEditor;
} // namespace norvale::shared

namespace norvale::capture {

class MeetingSpeakersPanel final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingSpeakersPanel(std::optional<QString> meetingId, QWidget* parent = nullptr);
    ~MeetingSpeakersPanel() override;

    std::optional<QString> meetingId() const { return m_meetingId; }
    // Another meeting: every field goes at once.
    void setMeetingId(std::optional<QString> meetingId);

    // After a deleted label: the speaker unlabelled and its field emptied.
    void clearSpeakerLabel(qint32 speakerId);

    // The field of a speaker, when the panel has made one.
    QLineEdit* labelField(qint32 speakerId) const { return m_labelFields.value(speakerId); }

private:
    void build();
    void rebuild(const QList<shared::SpeakerEntry>& speakers);
    QLineEdit* fieldFor(const shared::SpeakerEntry& speaker);
    shared::SpeakerLabelEditor* createRow(const shared::SpeakerEntry& speaker);

    std::optional<QString> m_meetingId;
    QMap<qint32, QLineEdit*> m_labelFields;
    QList<shared::SpeakerEntry> m_shown;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_placeholder = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_hint = nullptr;
    shared::SpeakerRows m_rows{m_labelFields, this,
                               [this](const shared::SpeakerEntry& speaker) { return createRow(speaker); }};
    platform::Subscription m_speakers;
};

} // namespace norvale::capture

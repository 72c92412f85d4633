#pragma once

// The speakers of a finished meeting above its transcript: one labelling row per speaker the core
// found, where the user saves a name for a speaker or deletes it again. Names flow through the
// shared speakers state, so the transcript rows rename at once. The panel keeps one name field per
// speaker index, and changes its rows in place when the list changes, so the field being typed in
// keeps its focus, caret and text; fields of speakers that left the list go after the frame.

#include "platform/state/provider_container.h"
#include "shared/speakers/speaker_rows.h"
#include "shared/speakers/speakers_controller.h"

#include <QMap>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace norvale::shared {
class SpeakerLabelEditor;
}

namespace norvale::review {

// Empties the speakers state, reads the speakers of `meetingId` and puts them there, unless
// `stillWanted` says no by then; a failure is logged and leaves the state empty.
QCoro::Task<> reloadMeetingSpeakers(QString meetingId, std::function<bool()> stillWanted);

class SpeakersPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SpeakersPanel(QString meetingId, QWidget* parent = nullptr);
    ~SpeakersPanel() override;

    const QString& meetingId() const { return m_meetingId; }

    // Empties the speakers state, reads the meeting's speakers and shows them.
    void reloadSpeakers();
    // Stores the typed name of a speaker, or clears it when the field is blank.
    void saveLabel(qint32 speakerId);
    // Clears the stored name of a speaker and empties its field.
    void deleteLabel(qint32 speakerId);

    // The name field of a speaker, when the panel has made one.
    QLineEdit* labelField(qint32 speakerId) const { return m_labelFields.value(speakerId); }

private:
    void build();
    void rebuild(const QList<shared::SpeakerEntry>& speakers);
    QLineEdit* fieldFor(const shared::SpeakerEntry& speaker);
    shared::SpeakerLabelEditor* createRow(const shared::SpeakerEntry& speaker);

    QString m_meetingId;
    QMap<qint32, QLineEdit*> m_labelFields;
    QList<shared::SpeakerEntry> m_shown;
    QLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
    shared::SpeakerRows m_rows{m_labelFields, this,
                               [this](const shared::SpeakerEntry& speaker) { return createRow(speaker); }};
    platform::Subscription m_speakers;
};

} // namespace norvale::review

#pragma once

// One speaker row of a labelling list: the avatar, then the label with a delete button when the
// speaker is labelled, else "发言人 N" over the caller's field with a save button. It keeps no state
// and calls no service; the caller owns the field and keeps one per speaker.

#include "shared/speakers/speakers_controller.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace norvale::shared {

// The five speaker colours, by index modulo 5 taken as a non-negative remainder (-1 takes the fifth).
QColor speakerColor(int speakerId);

// The speakers panels keep one name field per speaker index across rebuilds, so typed text survives
// a reload. Deletes the fields of speakers no longer in `shown` (taken back from wherever the last
// rebuild put them first).
void dropStaleLabelFields(QMap<qint32, QLineEdit*>& fields, const QList<SpeakerEntry>& shown, QWidget* owner);

// Stores `label` (none takes the label away) for the meeting's speaker through the speaker service.
// A failure shows its message on `context`. True when the label was stored and `context` is still
// there.
QCoro::Task<bool> storeSpeakerLabel(QPointer<QWidget> context, QString meetingId, qint32 speakerId,
                                    std::optional<QString> label);

class SpeakerLabelEditor final : public QWidget {
    Q_OBJECT
public:
    // `field` stays the caller's: the editor only lays it out while the speaker is unlabelled.
    SpeakerLabelEditor(const SpeakerEntry& speaker, QLineEdit* field, std::function<void()> onSave,
                       std::function<void()> onDelete, QWidget* parent = nullptr);

    const SpeakerEntry& speaker() const { return m_speaker; }

private:
    SpeakerEntry m_speaker;
};

} // namespace norvale::shared

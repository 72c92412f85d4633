/*
 * Keeps a speakers panel's rows in step with a speaker list by changing as few widgets as it can.
 * The show method drops rows whose speaker has gone, then walks the list, keeping, remaking or
 * moving one row per place. Rows leave through drop, which rescues the name field first. The
 * layout must be attached before the first show.
 */
#include "shared/speakers/speaker_rows.h"

#include "shared/speakers/speaker_label_editor.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace norvale::shared {

SpeakerRows::SpeakerRows(const QMap<qint32, QLineEdit*>& fields, QWidget* fieldOwner, MakeRow makeRow)
    : m_fields(fields), m_fieldOwner(fieldOwner), m_makeRow(std::move(makeRow))
{
}

void SpeakerRows::drop(qint32 speakerId)
{
    SpeakerLabelEditor* row = m_rows.take(speakerId);
    if (row == nullptr) {
        return;
    }
    // The field is the panel's: take it back before its row goes.
    if (QLineEdit* field = m_fields.value(speakerId); field != nullptr && row->isAncestorOf(field)) {
        field->hide();
        field->setParent(m_fieldOwner);
    }
    // Deletion waits for the event loop, so the row leaves the layout and the screen now;
    // otherwise it would still take a place and upset the index check in show.
    m_layout->removeWidget(row);
    row->hide();
    row->deleteLater();
}

void SpeakerRows::clear()
{
    // The ids are copied because drop removes entries from m_rows during the loop.
    const QList<qint32> ids = m_rows.keys();
    for (const qint32 id : ids) {
        drop(id);
    }
}

void SpeakerRows::show(const QList<SpeakerEntry>& speakers)
{
    const QList<qint32> ids = m_rows.keys();
    for (const qint32 id : ids) {
        if (std::none_of(speakers.begin(), speakers.end(),
                         [&](const SpeakerEntry& entry) { return entry.speakerId == id; })) {
            drop(id);
        }
    }
    for (int i = 0; i < speakers.size(); ++i) {
        const SpeakerEntry& speaker = speakers.at(i);
        SpeakerLabelEditor* row = m_rows.value(speaker.speakerId);
        if (row != nullptr && row->speaker() != speaker) {
            // Dropping first hands the field back, so the new row can lay it out again.
            drop(speaker.speakerId);
            row = nullptr;
        }
        if (row == nullptr) {
            row = m_makeRow(speaker);
            m_rows.insert(speaker.speakerId, row);
        }
        // Only misplaced rows move. Going from A, B, C to C, A, B moves C to place 0; A and B then
        // already stand at 1 and 2.
        if (m_layout->indexOf(row) != i) {
            m_layout->removeWidget(row);
            m_layout->insertWidget(i, row);
        }
        row->show();
    }
}

} // namespace norvale::shared

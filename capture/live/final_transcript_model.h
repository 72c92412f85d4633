#pragma once

// The finals of the live transcript as a list model: a new final inserts one row, a final replaced
// in place changes one row, and only a new list (stored finals loaded, a reset) resets the model.

#include "capture/live/live_transcript_controller.h"

#include <QAbstractListModel>
#include <QHash>
#include <QMap>

namespace norvale::capture {

class FinalTranscriptModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SegmentIdRole = Qt::UserRole + 1,
        SpeakerNameRole,
        IsKeyRole,
        StartMsRole,
        SpeakerIdRole,
        // App-clock ms at which a final from the live stream was first shown; none for stored ones.
        ShownAtRole,
    };

    explicit FinalTranscriptModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const TranscriptSegment& segmentAt(int row) const { return m_finals.at(row); }
    const QMap<int, QString>& speakerLabels() const { return m_labels; }

    // Follows the controller's finals; `change` says what the controller did to them.
    void apply(const SegmentList& finals, FinalsChange change);
    void setSpeakerLabels(QMap<int, QString> labels);

private:
    void noteShown(qsizetype row);

    SegmentList m_finals;
    QMap<int, QString> m_labels;
    QHash<QString, qint64> m_shownAt;
};

} // namespace norvale::capture

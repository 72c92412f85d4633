/*
 * Holds a copy of the finals and turns each reported change into the narrowest model signal that
 * fits. An append is accepted only when the list sizes bear it out; reports that fit no case end
 * in a full reset. The time a live final was first shown is kept by segment id beside the list.
 */
#include "capture/live/final_transcript_model.h"

#include "core/utils/format.h"
#include "platform/async/clock.h"

namespace norvale::capture {

FinalTranscriptModel::FinalTranscriptModel(QObject* parent) : QAbstractListModel(parent) {}

// A flat list: a valid parent is a row, and rows have no children.
int FinalTranscriptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_finals.size());
}

QVariant FinalTranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_finals.size()) {
        return {};
    }
    const TranscriptSegment& segment = m_finals.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return segment.text;
    case SegmentIdRole:
        return segment.segmentId;
    case SpeakerNameRole:
        return core::speakerDisplayName(segment.speakerId, m_labels);
    case IsKeyRole:
        return segment.isKey;
    case StartMsRole:
        return segment.startMs;
    case SpeakerIdRole:
        return segment.speakerId;
    case ShownAtRole: {
        const auto found = m_shownAt.constFind(segment.segmentId);
        return found == m_shownAt.constEnd() ? QVariant() : QVariant(*found);
    }
    default:
        return {};
    }
}

void FinalTranscriptModel::apply(const SegmentList& finals, FinalsChange change)
{
    const qsizetype before = m_finals.size();
    // The row must be the old end and the list one longer: with 5 finals, row 5 and a new size of
    // 6.
    if (change.kind == FinalsChange::Kind::appended && change.row == before && finals.size() == before + 1) {
        beginInsertRows({}, static_cast<int>(before), static_cast<int>(before));
        // The list changes between begin and end, as Qt requires, and the shown time is in place
        // before views hear of the row.
        m_finals = finals;
        noteShown(before);
        endInsertRows();
        return;
    }
    if (change.kind == FinalsChange::Kind::replaced && finals.size() == before && change.row >= 0) {
        m_finals = finals;
        noteShown(change.row);
        const QModelIndex changed = index(static_cast<int>(change.row));
        Q_EMIT dataChanged(changed, changed);
        return;
    }
    if (change.kind == FinalsChange::Kind::none && finals == m_finals) {
        return;
    }
    beginResetModel();
    m_finals = finals;
    // Shown times belong to the old list and would mark reloaded segments as new.
    m_shownAt.clear();
    endResetModel();
}

void FinalTranscriptModel::noteShown(qsizetype row)
{
    const TranscriptSegment& segment = m_finals.at(row);
    // The first time wins, so a later replacement of the same segment does not restart it.
    if (segment.justReplaced && !m_shownAt.contains(segment.segmentId)) {
        m_shownAt.insert(segment.segmentId, platform::appClock().nowMs());
    }
}

void FinalTranscriptModel::setSpeakerLabels(QMap<int, QString> labels)
{
    if (labels == m_labels) {
        return;
    }
    m_labels = std::move(labels);
    // Names are worked out in data(), so views need just this role refreshed; an empty list has no
    // rows to name.
    if (!m_finals.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_finals.size()) - 1), {SpeakerNameRole});
    }
}

} // namespace norvale::capture

/*
 * Serves one list of segments and network gaps to the views and tells them how it changed. New
 * rows enter through setRows, which compares them with the held ones and chooses between silence,
 * an in-place change and a reset. The id-to-row index is rebuilt on a reset alone, and star
 * changes and touchSegment find their rows through it. When texts or names change in place,
 * textsChanged goes out before dataChanged, so a listener can drop what it derived from the old
 * texts before the views ask again.
 */
#include "review/transcript/transcript_rows_model.h"

#include "core/utils/format.h"
#include "kit/row_key_role.h"

namespace norvale::review {

TranscriptRowsModel::TranscriptRowsModel(QObject* parent) : QAbstractListModel(parent) {}

QString TranscriptRowsModel::segmentKey(const QString& segmentId)
{
    return QStringLiteral("transcript-seg-") + segmentId;
}

QString TranscriptRowsModel::gapKey(qint64 startMs)
{
    return QStringLiteral("postmeeting-network-gap-") + QString::number(startMs);
}

namespace {

bool sameRow(const TranscriptRow& a, const TranscriptRow& b)
{
    // The kinds must match first: std::get below throws when the variant holds the other kind.
    // Only the id or start time is compared, so an edited text still counts as the same row.
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* segment = std::get_if<core::SegmentRecord>(&a)) {
        return segment->segmentId == std::get<core::SegmentRecord>(b).segmentId;
    }
    return std::get<core::NetworkGap>(a).startMs == std::get<core::NetworkGap>(b).startMs;
}

} // namespace

TranscriptRowsModel::RowsChange TranscriptRowsModel::setRows(QList<TranscriptRow> rows)
{
    if (rows == m_rows) {
        return RowsChange::none;
    }
    if (rows.size() == m_rows.size() && !rows.isEmpty() &&
        std::equal(rows.begin(), rows.end(), m_rows.begin(), sameRow)) {
        int first = -1;
        int last = -1;
        for (int row = 0; row < rows.size(); ++row) {
            if (!(rows[row] == m_rows[row])) {
                // One span covers all the differences: if rows 3 and 7 differ, 3 to 7 is reported,
                // unchanged rows between included.
                first = first < 0 ? row : first;
                last = row;
            }
        }
        // The rows are replaced before the signals, so listeners read the new texts. m_segmentRows
        // stays valid because ids and order are the same.
        m_rows = std::move(rows);
        Q_EMIT textsChanged(first, last);
        Q_EMIT dataChanged(index(first), index(last));
        Q_EMIT rowsContentChanged();
        return RowsChange::content;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_segmentRows.clear();
    m_segmentRows.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        if (const auto* segment = std::get_if<core::SegmentRecord>(&m_rows[row])) {
            // If an id occurs twice, the later row wins.
            m_segmentRows.insert(segment->segmentId, row);
        }
    }
    endResetModel();
    return RowsChange::structure;
}

void TranscriptRowsModel::setSpeakerLabels(QMap<int, QString> labels)
{
    if (labels == m_labels) {
        return;
    }
    m_labels = std::move(labels);
    if (!m_rows.isEmpty()) {
        Q_EMIT textsChanged(0, static_cast<int>(m_rows.size()) - 1);
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
    }
}

void TranscriptRowsModel::setStarredIds(QSet<QString> starred)
{
    if (starred == m_starred) {
        return;
    }
    // Ids in just one of the two sets: going from {a, b} to {b, c} touches a and c, not b. It has
    // to be worked out before m_starred is overwritten.
    const QSet<QString> changed = (starred - m_starred) + (m_starred - starred);
    m_starred = std::move(starred);
    for (const QString& id : changed) {
        touchSegment(id);
    }
}

void TranscriptRowsModel::touchSegment(const QString& segmentId)
{
    const int row = rowOfSegment(segmentId);
    if (row >= 0) {
        Q_EMIT dataChanged(index(row), index(row));
    }
}

int TranscriptRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

const core::SegmentRecord* TranscriptRowsModel::segmentAt(int row) const
{
    if (row < 0 || row >= m_rows.size()) {
        return nullptr;
    }
    return std::get_if<core::SegmentRecord>(&m_rows[row]);
}

QString TranscriptRowsModel::speakerName(int speaker) const
{
    return core::speakerDisplayName(speaker, m_labels);
}

QVariant TranscriptRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const TranscriptRow& row = m_rows[index.row()];
    if (role == kit::kRowKeyRole) {
        if (const auto* segment = std::get_if<core::SegmentRecord>(&row)) {
            return segmentKey(segment->segmentId);
        }
        return gapKey(std::get<core::NetworkGap>(row).startMs);
    }
    if (role == Qt::DisplayRole) {
        if (const auto* segment = std::get_if<core::SegmentRecord>(&row)) {
            return speakerName(segment->speaker) + QStringLiteral("：") + segment->text;
        }
        return {};
    }
    return {};
}

} // namespace norvale::review

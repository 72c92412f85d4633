#pragma once

// The rows of the transcript list as a model: the merged segments and network gaps, with the
// speaker names and the starred ids the rows are drawn with. Each row carries its key in the kit's
// row-key role: `transcript-seg-<segmentId>` for a segment, `postmeeting-network-gap-<startMs>`
// for a gap. The model knows where each segment is, so scrolling to one needs no built rows.

#include "review/transcript/post_meeting_transcript_state.h"

#include <QAbstractListModel>
#include <QHash>
#include <QMap>
#include <QSet>

namespace norvale::review {

class TranscriptRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TranscriptRowsModel(QObject* parent = nullptr);

    enum class RowsChange { none, content, structure };
    // New rows replace the old ones. Rows of the same kinds and ids in the same order only change
    // their content (the views keep their open editors); anything else resets the model.
    RowsChange setRows(QList<TranscriptRow> rows);
    // Speaker index to label, for the labelled speakers.
    void setSpeakerLabels(QMap<int, QString> labels);
    void setStarredIds(QSet<QString> starred);
    // Tells the views that the row of `segmentId` looks different (hover, editing).
    void touchSegment(const QString& segmentId);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<TranscriptRow>& rows() const { return m_rows; }
    const TranscriptRow& rowAt(int row) const { return m_rows.at(row); }
    // The row of a segment, or -1.
    int rowOfSegment(const QString& segmentId) const { return m_segmentRows.value(segmentId, -1); }
    const core::SegmentRecord* segmentAt(int row) const;
    bool isStarred(const QString& segmentId) const { return m_starred.contains(segmentId); }
    // "未知发言人", the label, or "发言人 N".
    QString speakerName(int speaker) const;

    static QString segmentKey(const QString& segmentId);
    static QString gapKey(qint64 startMs);

Q_SIGNALS:
    // The texts or speaker names of the rows from `first` to `last` may have changed (sent before
    // the views hear of it).
    void textsChanged(int first, int last);
    // The texts of rows changed in place: their heights may differ.
    void rowsContentChanged();

private:
    QList<TranscriptRow> m_rows;
    QHash<QString, int> m_segmentRows;
    QMap<int, QString> m_labels;
    QSet<QString> m_starred;
};

} // namespace norvale::review

#pragma once

// Draws the rows of the transcript list and answers the mouse on them. A segment row: its time in a
// monospaced face, the speaker's dot, "<speaker>：<text>" wrapping over the remaining width, and the
// star and edit buttons; a starred row is tinted amber with an amber left edge. A gap row is the
// network-gap hint box.
//
// Heights: a wrapped height is measured once per width and text and kept; rows that have never been
// drawn are estimated from their length, and corrected when they are first drawn. Each row's height
// is kept by its place as well, so laying out the whole list asks nothing of the texts again until
// they change: a layout of 50,000 rows costs a look-up per row.

#include "core/records/meeting_records.h"

#include <QHash>
#include <QRect>
#include <QStyledItemDelegate>

namespace norvale::review {

class TranscriptListView;

class TranscriptRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TranscriptRowDelegate(TranscriptListView* view);

    // Where the buttons of a segment row drawn in `rowRect` sit.
    struct Geometry {
        QRect star;
        QRect edit; // empty in the side panel
        QRect text;
    };
    Geometry geometryFor(const QRect& rowRect) const;
    // The sentence a network-gap row shows.
    static QString gapText(const core::NetworkGap& gap);

    // Measures the rows from `first` to `last` now, so their places are exact; true when a height
    // changed.
    bool measureRows(int first, int last);
    // The measured height of a row at the view's current width, or an estimate.
    int rowHeight(int row) const;
    // How many rows have a measured height at the current width.
    int measuredCount() const { return static_cast<int>(m_heights.size()); }
    // Rows drawn since the last layout changed height: the list's places are out of date.
    bool relayoutPending() const { return m_relayoutQueued; }
    // How many times a row's text was laid out or estimated (what a layout of the list costs).
    qint64 textWork() const { return m_textWork; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct Measured {
        size_t textHash = 0;
        int height = 0;
    };
    enum class Known : quint8 { no, estimated, measured };
    struct RowHeight {
        size_t textHash = 0;
        int height = 0;
        Known known = Known::no;
    };
    int rowWidth() const;
    int measure(int row, int width) const;
    int estimate(int row, int width) const;
    size_t contentHash(int row) const;
    void dropOtherWidths(int width) const;
    // Keeps `height` as the measured one of `row`, under its key too.
    void keepMeasured(int row, size_t hash, int height) const;
    // The rows whose texts (or speaker names) may have changed: their heights are asked again.
    void textsChanged(int first, int last);
    // A drawn row turned out another height than it was laid out with: one layout, a turn later.
    void relayoutSoon() const;

    TranscriptListView* m_view;
    mutable int m_cacheWidth = -1;
    mutable QHash<QString, Measured> m_heights; // by row key, at m_cacheWidth: outlives a reset
    mutable QList<RowHeight> m_rows;            // by row, at m_cacheWidth
    mutable bool m_relayoutQueued = false;
    mutable qint64 m_textWork = 0;
};

} // namespace norvale::review

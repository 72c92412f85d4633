#pragma once

// Draws the rows of the transcript list and answers the mouse on them. A segment row: its time in a
// monospaced face, the speaker's dot, "<speaker>：<text>" wrapping over the remaining width, and the
// star and edit buttons; a starred row is tinted amber with an amber left edge. A gap row is the
// network-gap hint box.
//
// Heights: a wrapped height is measured once per width and text and kept; rows that have never been
// drawn are estimated from their length, and corrected when they are first drawn.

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

    // Measures the rows from `first` to `last` now, so their places are exact.
    void measureRows(int first, int last);
    // The measured height of a row at the view's current width, or an estimate.
    int rowHeight(int row) const;
    // How many rows have a measured height at the current width.
    int measuredCount() const { return static_cast<int>(m_heights.size()); }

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
    int rowWidth() const;
    int measure(int row, int width) const;
    int estimate(int row, int width) const;
    size_t contentHash(int row) const;
    void dropOtherWidths(int width) const;

    TranscriptListView* m_view;
    mutable int m_cacheWidth = -1;
    mutable QHash<QString, Measured> m_heights; // by row key, at m_cacheWidth
};

} // namespace norvale::review

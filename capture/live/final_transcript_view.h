#pragma once

// The list of finals: one column of rows of different heights, drawn by the view's delegate.
//
// A plain list view lays every row out again whenever one is added, so a long meeting pays for the
// whole transcript on each final. This view keeps each row's height for the width it was measured
// at and the running sum of the heights: a new row costs the layout of that row only. A change that
// touches every row (another width, new speaker names, a new list) measures the rows in view at
// once and the others a slice per event-loop turn, so the loop never stalls on a long transcript.
//
// While `keepBottom` is set, every layout change keeps the end of the list in view; otherwise the
// row at the top of the view stays where it is. Appended rows never move the view: following them
// is the caller's (it animates).
//
// The arrow keys, Page Up/Down, Home and End move the current row; the view scrolls to keep it in
// sight.

#include <QAbstractItemView>

#include <vector>

namespace norvale::capture {

class FinalTranscriptView final : public QAbstractItemView {
    Q_OBJECT
public:
    explicit FinalTranscriptView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    void setKeepBottom(bool keep);
    bool keepBottom() const { return m_keepBottom; }
    // Whether some rows still wait to be measured at the current width.
    bool measuring() const { return m_staleRows > 0; }
    // How many row layouts the view has made in all; a new row adds one.
    qint64 rowsMeasured() const { return m_rowsMeasured; }
    int contentHeight() const { return m_tops.empty() ? 0 : m_tops.back(); }
    // The last scroll position (the end of the list).
    int bottomOffset() const;

Q_SIGNALS:
    // Rows were added at the end (after they were laid out).
    void rowsAppended();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& /*index*/) const override { return false; }
    void setSelection(const QRect& /*rect*/, QItemSelectionModel::SelectionFlags /*flags*/) override {}
    QRegion visualRegionForSelection(const QItemSelection& /*selection*/) const override { return {}; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

protected Q_SLOTS:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void reset() override;

private:
    struct Anchor {
        int row = -1;
        int offset = 0;
    };

    int rowCount() const { return static_cast<int>(m_heights.size()); }
    int rowAt(int y) const; // the row at content position y, -1 past the end
    int measure(int row);
    bool fresh(int row) const { return m_rowWidth[static_cast<std::size_t>(row)] == m_width; }
    void markAllStale();
    void measureInView();
    void measureSlice();
    void scheduleSlice();
    void recomputeTops(int fromRow);
    Anchor anchor() const;
    void restore(const Anchor& anchor);
    void setHoverRow(int row);

    std::vector<int> m_heights;
    std::vector<int> m_rowWidth; // width each height was measured at
    std::vector<int> m_tops;     // m_tops[r] is the top of row r; one more entry: the total
    int m_width = -1;
    int m_staleRows = 0;
    int m_sliceFrom = 0;
    bool m_sliceQueued = false;
    bool m_keepBottom = false;
    int m_hoverRow = -1;
    qint64 m_rowsMeasured = 0;
};

} // namespace norvale::capture

/*
 * Draws the transcript as rows of varying height from cached geometry, so long lists scroll
 * without being measured again. Parallel arrays hold each row's height and the width it was
 * measured at, and m_tops holds the running sums that map pixels to rows. After a full relayout
 * the rows in view are measured at once and the rest in slices between events. Where a change
 * could shift the text being read, the code takes an anchor first, then measures, recomputes the
 * tops and restores it. Measuring alone does not update the tops, so that order matters.
 */
#include "capture/live/final_transcript_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace norvale::capture {

namespace {

// Rows measured per event-loop turn while a whole relayout catches up: a few milliseconds.
constexpr int kSliceRows = 150;
// A change of more rows than this measures them like a relayout, not one by one.
constexpr int kRowsMeasuredAtOnce = 64;

} // namespace

FinalTranscriptView::FinalTranscriptView(QWidget* parent) : QAbstractItemView(parent)
{
    // Without tracking, move events arrive only while a button is held and the hover row would not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // m_tops has one entry more than there are rows, the last being the total height; with no rows
    // that is a single 0.
    m_tops.push_back(0);
}

void FinalTranscriptView::setModel(QAbstractItemModel* model)
{
    QAbstractItemView::setModel(model);
    reset();
}

int FinalTranscriptView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

// The scroll value that puts the last row at the lower edge; 0 when the content fits the view.
int FinalTranscriptView::bottomOffset() const
{
    return std::max(0, contentHeight() - viewport()->height());
}

int FinalTranscriptView::rowAt(int y) const
{
    if (y < 0 || m_heights.empty()) {
        return y < 0 && !m_heights.empty() ? 0 : -1;
    }
    // Finds the first top beyond y and steps back one. Heights 20, 30, 40 give tops 0, 20, 50, 90:
    // y = 20 is row 1, and y = 90 lies past the end and gives -1. Where rows of height 0 share a
    // top, the last of them is taken.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    const int row = static_cast<int>(it - m_tops.begin()) - 1;
    return row < rowCount() ? row : -1;
}

// Stored tops are content coordinates; subtracting the scroll offset gives viewport coordinates.
QRect FinalTranscriptView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    return QRect(0, m_tops[row] - verticalOffset(), viewport()->width(), m_heights[row]);
}

QModelIndex FinalTranscriptView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y() + verticalOffset());
    if (row < 0 || !model() || point.y() < 0) {
        return {};
    }
    return model()->index(row, 0, rootIndex());
}

void FinalTranscriptView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return;
    }
    const auto row = static_cast<std::size_t>(index.row());
    const int top = m_tops[row];
    const int bottom = top + m_heights[row];
    const int height = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(top);
        break;
    case PositionAtBottom:
        bar->setValue(bottom - height);
        break;
    case PositionAtCenter:
        // Splits the spare height evenly: a 40 px row at 1000 in a 600 px view scrolls to 1000 -
        // 280 = 720. The scroll bar clamps values outside its range.
        bar->setValue(top - (height - m_heights[row]) / 2);
        break;
    case EnsureVisible:
        // Moves the least distance: a row above the view goes to its top edge, one below to its
        // bottom edge, and otherwise nothing moves.
        if (top < bar->value()) {
            bar->setValue(top);
        } else if (bottom > bar->value() + height) {
            bar->setValue(bottom - height);
        }
        break;
    }
}

QModelIndex FinalTranscriptView::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/)
{
    if (!model() || m_heights.empty()) {
        return {};
    }
    const QModelIndex current = currentIndex();
    const int last = rowCount() - 1;
    // Without a current row the keys start on the top row in view.
    int row = current.isValid() ? current.row() : std::max(0, rowAt(verticalOffset()));
    const int page = std::max(1, viewport()->height());
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row -= current.isValid() ? 1 : 0;
        break;
    case MoveDown:
    case MoveNext:
        row += current.isValid() ? 1 : 0;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = last;
        break;
    case MovePageUp:
        // Paging goes by pixels, not by a row count: from a row at 1000 in a 600 px view it lands
        // on the row that covers 400.
        row = std::max(0, rowAt(std::max(0, m_tops[static_cast<std::size_t>(row)] - page)));
        break;
    case MovePageDown: {
        const int below = rowAt(m_tops[static_cast<std::size_t>(row)] + page);
        // Past the end rowAt gives -1, which here means the last row.
        row = below < 0 ? last : below;
        break;
    }
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(std::clamp(row, 0, last), 0, rootIndex());
}

// Sets just the flag; the view does not move until the next restore.
void FinalTranscriptView::setKeepBottom(bool keep)
{
    m_keepBottom = keep;
}

int FinalTranscriptView::measure(int row)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, m_width, 0);
    const QModelIndex index = model()->index(row, 0, rootIndex());
    // At least 1 px, so measured rows have distinct tops and rowAt can tell them apart.
    const int height = std::max(1, itemDelegateForIndex(index)->sizeHint(option, index).height());
    const auto r = static_cast<std::size_t>(row);
    // Just a stale row lowers the count; measuring a fresh row again must not, or the count would
    // reach 0 with stale rows left.
    if (m_rowWidth[r] != m_width) {
        --m_staleRows;
    }
    m_heights[r] = height;
    m_rowWidth[r] = m_width;
    ++m_rowsMeasured;
    return height;
}

void FinalTranscriptView::markAllStale()
{
    // No row is measured at width -1. The old heights stay as estimates, so positions remain
    // usable until the rows are measured again.
    std::fill(m_rowWidth.begin(), m_rowWidth.end(), -1);
    m_staleRows = rowCount();
    m_sliceFrom = 0;
}

// Needs m_tops[fromRow] to be right already, so pass the first changed row or an earlier one; the
// tops above it are kept.
void FinalTranscriptView::recomputeTops(int fromRow)
{
    m_tops.resize(m_heights.size() + 1);
    for (std::size_t r = static_cast<std::size_t>(std::max(0, fromRow)); r < m_heights.size(); ++r) {
        m_tops[r + 1] = m_tops[r] + m_heights[r];
    }
}

// Remembers the row at the upper edge and how many of its pixels are scrolled away. With tops 0,
// 20, 50 and offset 35 that is row 1, offset 15; if its top later becomes 28, restore scrolls to
// 43.
FinalTranscriptView::Anchor FinalTranscriptView::anchor() const
{
    const int value = verticalOffset();
    const int row = rowAt(value);
    if (row < 0) {
        return {};
    }
    return Anchor{row, value - m_tops[static_cast<std::size_t>(row)]};
}

void FinalTranscriptView::restore(const Anchor& anchor)
{
    // The range must be updated first, or the scroll bar would clamp the new value to the old
    // content height.
    updateGeometries();
    QScrollBar* bar = verticalScrollBar();
    // Keeping the bottom takes priority over the anchor.
    if (m_keepBottom) {
        bar->setValue(bar->maximum());
    } else if (anchor.row >= 0 && anchor.row < rowCount()) {
        bar->setValue(m_tops[static_cast<std::size_t>(anchor.row)] + anchor.offset);
    }
    viewport()->update();
}

// Measures the stale rows that the view shows: from the end up while the view keeps the bottom,
// else from the top row down.
void FinalTranscriptView::measureInView()
{
    if (m_staleRows == 0 || m_heights.empty()) {
        return;
    }
    const int height = viewport()->height();
    int covered = 0;
    if (m_keepBottom) {
        for (int row = rowCount() - 1; row >= 0 && covered < height && m_staleRows > 0; --row) {
            covered += fresh(row) ? m_heights[static_cast<std::size_t>(row)] : measure(row);
        }
        // The upward loop does not note how far it came, so the sums are rebuilt from the first
        // row.
        recomputeTops(0);
        return;
    }
    const Anchor top = anchor();
    // The top row starts offset pixels above the view, so those are added to the height to fill:
    // 600 px with offset 15 needs 615 px of rows.
    for (int row = std::max(0, top.row); row < rowCount() && covered < height + top.offset && m_staleRows > 0;
         ++row) {
        covered += fresh(row) ? m_heights[static_cast<std::size_t>(row)] : measure(row);
    }
    recomputeTops(std::max(0, top.row));
}

void FinalTranscriptView::scheduleSlice()
{
    if (m_staleRows == 0 || m_sliceQueued) {
        return;
    }
    m_sliceQueued = true;
    // A zero timer lets pending events run between slices. The view is its context object, so it
    // does not fire after the view is destroyed.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, because measureSlice ends by scheduling the next slice and would
        // otherwise find one still queued.
        m_sliceQueued = false;
        measureSlice();
    });
}

void FinalTranscriptView::measureSlice()
{
    if (m_staleRows == 0 || !model()) {
        return;
    }
    const Anchor before = anchor();
    int measured = 0;
    int first = -1;
    // Continues where the last slice stopped. Only stale rows count towards the limit, so 10,000
    // stale rows take about 67 turns.
    for (int row = m_sliceFrom; row < rowCount() && measured < kSliceRows; ++row) {
        if (!fresh(row)) {
            first = first < 0 ? row : first;
            measure(row);
            ++measured;
        }
        m_sliceFrom = row + 1;
    }
    if (first >= 0) {
        recomputeTops(first);
        // Rows measured above the view change its position in the content; restoring the anchor
        // keeps the text in view still.
        restore(before);
    }
    // Starts over for rows that went stale behind the cursor; the rescheduling ends once no stale
    // rows are left.
    if (m_sliceFrom >= rowCount()) {
        m_sliceFrom = 0;
    }
    scheduleSlice();
}

void FinalTranscriptView::reset()
{
    QAbstractItemView::reset();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // Unmeasured rows have height 0 here, so the content height grows as slices come in.
    m_heights.assign(static_cast<std::size_t>(rows), 0);
    m_rowWidth.assign(static_cast<std::size_t>(rows), -1);
    m_tops.assign(static_cast<std::size_t>(rows) + 1, 0);
    m_width = viewport()->width();
    m_hoverRow = -1;
    markAllStale();
    // Uses m_width and the row arrays, so these are set first; the remaining rows are left to the
    // queued slices.
    measureInView();
    recomputeTops(0);
    restore({});
    scheduleSlice();
}

void FinalTranscriptView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex()) {
        return;
    }
    // Taken before the arrays shift, while row numbers and tops still agree.
    const Anchor before = anchor();
    const auto at = static_cast<std::ptrdiff_t>(start);
    const auto count = static_cast<std::size_t>(end - start + 1);
    m_heights.insert(m_heights.begin() + at, count, 0);
    m_rowWidth.insert(m_rowWidth.begin() + at, count, -1);
    // Counted as stale first because measure() takes each one off again.
    m_staleRows += static_cast<int>(count);
    for (int row = start; row <= end; ++row) {
        measure(row);
    }
    recomputeTops(start);
    const bool atEnd = end == rowCount() - 1;
    updateGeometries();
    // Rows inserted at or above the anchor push it down: 3 rows put in at row 4 turn anchor row 10
    // into 13. Appended rows leave the scroll position alone; rowsAppended tells listeners about
    // them.
    if (!atEnd && before.row >= start) {
        restore(Anchor{before.row + static_cast<int>(count), before.offset});
    }
    viewport()->update();
    if (atEnd) {
        Q_EMIT rowsAppended();
    }
}

void FinalTranscriptView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    if (parent != rootIndex()) {
        return;
    }
    // Has to run before the erase, while it can still be seen which of the rows were stale.
    for (int row = start; row <= end; ++row) {
        if (!fresh(row)) {
            --m_staleRows;
        }
    }
    m_heights.erase(m_heights.begin() + start, m_heights.begin() + end + 1);
    m_rowWidth.erase(m_rowWidth.begin() + start, m_rowWidth.begin() + end + 1);
    // Row numbers behind the removed range shift down, so the slice cursor and the hover row no
    // longer point at the same rows.
    m_sliceFrom = 0;
    m_hoverRow = -1;
    recomputeTops(start);
    updateGeometries();
    viewport()->update();
}

void FinalTranscriptView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                      const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent() != rootIndex()) {
        return;
    }
    const int first = topLeft.row();
    const int last = std::min(bottomRight.row(), rowCount() - 1);
    const Anchor before = anchor();
    // From 65 rows on, the rows are marked stale and measured like a relayout; up to 64 are
    // measured right here.
    if (last - first + 1 > kRowsMeasuredAtOnce) {
        for (int row = first; row <= last; ++row) {
            // Rows already stale are skipped, or they would be counted twice.
            if (fresh(row)) {
                m_rowWidth[static_cast<std::size_t>(row)] = -1;
                ++m_staleRows;
            }
        }
        m_sliceFrom = 0;
        measureInView();
        recomputeTops(0);
        restore(before);
        scheduleSlice();
        return;
    }
    for (int row = first; row <= last; ++row) {
        measure(row);
    }
    recomputeTops(first);
    restore(before);
}

void FinalTranscriptView::updateGeometries()
{
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    // With 5000 px of content in a 600 px view the range is 0 to 4400. A shrinking range can lower
    // the value, and that comes back through scrollContentsBy.
    bar->setRange(0, std::max(0, contentHeight() - height));
    bar->setPageStep(height);
    bar->setSingleStep(24);
    QAbstractItemView::updateGeometries();
}

void FinalTranscriptView::resizeEvent(QResizeEvent* event)
{
    const Anchor before = anchor();
    QAbstractItemView::resizeEvent(event);
    // Heights depend on the width, so a new width makes them all stale. A change of height alone
    // can bring more rows into view, which measureInView covers.
    if (viewport()->width() != m_width && model()) {
        m_width = viewport()->width();
        markAllStale();
        scheduleSlice();
    }
    measureInView();
    restore(before);
}

void FinalTranscriptView::scrollContentsBy(int /*dx*/, int dy)
{
    // Measuring can change heights inside the view, so the drawn pixels cannot just be moved and
    // the whole viewport is repainted.
    if (m_staleRows > 0) {
        // Rows scrolled into view are measured before they are drawn; only rows below them move.
        measureInView();
        updateGeometries();
        viewport()->update();
        return;
    }
    // The rows in view move as they are; only the strip scrolled into view is painted.
    viewport()->scroll(0, dy);
}

void FinalTranscriptView::paintEvent(QPaintEvent* event)
{
    if (!model() || m_heights.empty()) {
        return;
    }
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Hover and focus are removed from the shared state and set again per row, so they do not
    // spread to the others.
    const QStyle::State base = option.state & ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    // The row the keys are on shows what the pointer would show on it.
    const int keyed = hasFocus() && currentIndex().isValid() ? currentIndex().row() : -1;
    const int offset = verticalOffset();
    const QRect dirty = event->rect();
    const int width = viewport()->width();
    // The dirty rectangle is in viewport coordinates, so the offset is added to find the first
    // row. The loop stops below the rectangle, which keeps painting independent of the list's
    // length.
    const int first = rowAt(offset + dirty.top());
    if (first < 0) {
        return; // below the last row
    }
    for (int row = first; row < rowCount(); ++row) {
        const auto r = static_cast<std::size_t>(row);
        const int top = m_tops[r] - offset;
        if (top > dirty.bottom()) {
            break;
        }
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = QRect(0, top, width, m_heights[r]);
        option.index = index;
        option.state = base;
        if (row == m_hoverRow) {
            option.state |= QStyle::State_MouseOver;
        }
        if (row == keyed) {
            option.state |= QStyle::State_HasFocus;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void FinalTranscriptView::setHoverRow(int row)
{
    if (row == m_hoverRow) {
        return;
    }
    const auto rectOf = [this](int r) {
        return r >= 0 && r < rowCount() ? visualRect(model()->index(r, 0, rootIndex())) : QRect();
    };
    // Repaints the row losing the hover and the one gaining it. For -1 or a row that no longer
    // exists the rectangle is empty and nothing is painted.
    viewport()->update(rectOf(m_hoverRow));
    m_hoverRow = row;
    viewport()->update(rectOf(m_hoverRow));
}

void FinalTranscriptView::mouseMoveEvent(QMouseEvent* event)
{
    setHoverRow(rowAt(event->position().toPoint().y() + verticalOffset()));
    QAbstractItemView::mouseMoveEvent(event);
}

bool FinalTranscriptView::viewportEvent(QEvent* event)
{
    // No move event follows once the pointer is outside, so the highlight is cleared here.
    if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
        setHoverRow(-1);
    }
    return QAbstractItemView::viewportEvent(event);
}

} // namespace norvale::capture

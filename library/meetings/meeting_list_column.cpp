/*
 * Lays out headers and tiles by arithmetic alone and creates widgets just for rows within about
 * one screen of the viewport. setItems computes the top of every item, carries over unchanged
 * tiles and ends in updateVisibleRows, which also runs on scrolling and resizing. m_items, m_tops
 * and the keys of m_rows share one index, so they have to be replaced together.
 */
#include "library/meetings/meeting_list_column.h"

#include "library/meetings/meeting_list_tile.h"
#include "library/meetings/meeting_row_parts.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace norvale::library {

namespace {

// Hides the row at once but leaves its deletion to the event loop, so a row can be retired while
// one of its own signals is still being handled. Null is accepted, since a guarded pointer may
// have been cleared.
void retire(QWidget* row)
{
    if (row != nullptr) {
        row->hide();
        row->deleteLater();
    }
}

} // namespace

MeetingListColumn::MeetingListColumn(QScrollArea* area) : m_area(area)
{
    setObjectName(QStringLiteral("meetings-list-column"));
    m_area->setWidgetResizable(true);
    m_area->setWidget(this);
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });
}

void MeetingListColumn::setItems(QList<MeetingListItem> items, std::optional<QString> liveMeetingId)
{
    // Keep the tiles that show the same meeting the same way; everything else is built afresh.
    QHash<QString, QPointer<QWidget>> kept;
    // This has to run before m_items is replaced, because the keys of m_rows are indexes into the
    // old list.
    for (auto& [index, row] : m_rows) {
        const auto* old = std::get_if<MeetingListMeeting>(&m_items[index]);
        auto* tile = qobject_cast<MeetingListTile*>(row.data());
        if (old != nullptr && tile != nullptr) {
            kept.insert(old->meeting.id, row);
        } else {
            retire(row);
        }
    }
    m_rows.clear();
    m_items = std::move(items);
    m_liveMeetingId = std::move(liveMeetingId);
    m_tops.assign(std::size_t(m_items.size()), 0);
    int y = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        // A header followed by two meetings gets the tops 0, 40 and 124; y ends at 208 and the
        // column is 220 high.
        m_tops[std::size_t(i)] = y;
        y +=
            std::holds_alternative<MeetingListDayHeader>(m_items[i]) ? kHeaderHeight : kTileHeight + kTileGap;
    }
    m_height = y + kTileGap;
    setMinimumHeight(m_height);
    for (int i = 0; i < m_items.size(); ++i) {
        const auto* item = std::get_if<MeetingListMeeting>(&m_items[i]);
        if (item == nullptr) {
            continue;
        }
        const auto found = kept.find(item->meeting.id);
        if (found == kept.end()) {
            continue;
        }
        auto* tile = qobject_cast<MeetingListTile*>(found.value().data());
        // A tile fixes its content when it is built, so it is reused only if the whole record and
        // the live flag match. Tiles left in `kept` afterwards are retired.
        if (tile != nullptr && tile->meeting() == item->meeting &&
            tile->isLive() == isLiveRow(item->meeting, m_liveMeetingId)) {
            m_rows[i] = tile;
            kept.erase(found);
        }
    }
    for (const QPointer<QWidget>& row : std::as_const(kept)) {
        retire(row);
    }
    updateGeometry();
    // Also moves reused tiles to their new tops and retires those now out of range.
    updateVisibleRows();
}

QSize MeetingListColumn::sizeHint() const
{
    return {kMaxWidth, m_height};
}

void MeetingListColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const auto& [index, row] : m_rows) {
        if (row) {
            placeRow(index, row);
        }
    }
    updateVisibleRows();
}

void MeetingListColumn::placeRow(int index, QWidget* row) const
{
    // A column 1000 wide gives rows of 820 starting at 90; one 600 wide gives rows of 552 starting
    // at 24.
    const int width = std::min(kMaxWidth, std::max(0, this->width() - 2 * kSideMargin));
    const int left = (this->width() - width) / 2;
    const bool header = std::holds_alternative<MeetingListDayHeader>(m_items[index]);
    row->setGeometry(left, m_tops[std::size_t(index)], width, header ? kHeaderHeight : kTileHeight);
}

QWidget* MeetingListColumn::buildRow(int index)
{
    QWidget* row = nullptr;
    if (const auto* header = std::get_if<MeetingListDayHeader>(&m_items[index])) {
        row = new DayGroupHeader(header->label, this);
    } else {
        const core::MeetingSummary& meeting = std::get<MeetingListMeeting>(m_items[index]).meeting;
        row = new MeetingListTile(meeting, isLiveRow(meeting, m_liveMeetingId), this);
    }
    placeRow(index, row);
    // A child created under a parent that is already visible stays hidden until it is shown.
    row->show();
    return row;
}

void MeetingListColumn::updateVisibleRows()
{
    if (m_items.isEmpty()) {
        return;
    }
    // The visible part and one screen above and below it.
    const int viewTop = m_area->verticalScrollBar()->value();
    const int viewHeight = std::max(m_area->viewport()->height(), 1);
    const int from = viewTop - viewHeight;
    const int to = viewTop + 2 * viewHeight;
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), from);
    // The item before the first top beyond `from` may still reach into the range, hence the step
    // back. With tops 0, 40, 124 and `from` 100, `begin` is 1, the tile covering 40 to 112.
    const int begin = std::max(0, int(first - m_tops.begin()) - 1);
    const int end = int(std::lower_bound(m_tops.begin(), m_tops.end(), to) - m_tops.begin());

    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->first < begin || it->first >= end || !it->second) {
            retire(it->second);
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = begin; i < end; ++i) {
        // The lookup inserts an empty entry for a row not built yet, which is then filled.
        auto& row = m_rows[i];
        if (!row) {
            row = buildRow(i);
        } else {
            placeRow(i, row);
        }
    }
}

} // namespace norvale::library

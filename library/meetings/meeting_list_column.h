#pragma once

// The grouped meetings of the meetings page as one tall column in which only the rows near the
// visible part exist as widgets: day headers and meeting tiles sit at fixed heights, so a list of
// any length is laid out at once and scrolling builds the rows that come into view.

#include "library/meetings/meeting_day_groups.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QScrollArea;

namespace norvale::library {

class MeetingListColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 40;
    static constexpr int kTileHeight = 72;
    static constexpr int kTileGap = 12;
    static constexpr int kMaxWidth = 820;
    static constexpr int kSideMargin = 24;

    // Follows the scrolling of `area`, whose widget it becomes.
    explicit MeetingListColumn(QScrollArea* area);

    // Shows `items`; a tile whose meeting and live flag are unchanged is kept as it is.
    void setItems(QList<MeetingListItem> items, std::optional<QString> liveMeetingId);
    int itemCount() const { return static_cast<int>(m_items.size()); }
    // How many rows exist as widgets now.
    int builtRowCount() const { return static_cast<int>(m_rows.size()); }
    // The vertical position of item `index` within the column.
    int itemTop(int index) const { return m_tops.at(std::size_t(index)); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateVisibleRows();
    QWidget* buildRow(int index);
    void placeRow(int index, QWidget* row) const;

    QScrollArea* m_area;
    QList<MeetingListItem> m_items;
    std::optional<QString> m_liveMeetingId;
    std::vector<int> m_tops;
    int m_height = 0;
    // Built rows by item index.
    std::map<int, QPointer<QWidget>> m_rows;
};

} // namespace norvale::library

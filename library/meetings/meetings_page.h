#pragma once

// The meetings page (`/meetings`, key `page-meetings`): every meeting grouped by day, with a new
// meeting button, the settings, and per row resume, delete and rename.

#include "kit/widgets/async_value_view.h"
#include "platform/state/provider_container.h"
#include "shared/meetings/meetings_list_notifier.h"

#include <QWidget>

namespace norvale::kit {
class PullToRefreshArea;
} // namespace norvale::kit

namespace norvale::library {

class MeetingListColumn;

// The text of the list's error view: the error's user message, or "加载失败，请重试" when the
// list failed without one.
QString meetingsListErrorText(const shared::MeetingsListState& list);

class MeetingsPage : public QWidget {
    Q_OBJECT
public:
    explicit MeetingsPage(QWidget* parent = nullptr);
    ~MeetingsPage() override;

    // The list of rows, while the list holds meetings; null otherwise.
    MeetingListColumn* column() const;
    kit::PullToRefreshArea* listArea() const;

private:
    void rebuild();

    kit::AsyncValueView<QList<core::MeetingSummary>>* m_body = nullptr;
    platform::Subscription m_liveWatch;
    platform::Subscription m_listWatch;
};

} // namespace norvale::library

/*
 * Shows the provider's meetings as list rows and opens planned ones in the pre-meeting form. Each
 * state change reaches fill(), which rebuilds the rows, and each row carries the id and planned
 * flag that the click handler needs.
 */
#include "shell/routes/stored_meetings_list.h"

#include "library/meetings/meetings_list_notifier.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"

namespace norvale::shell {

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kPlannedRole = Qt::UserRole + 1;

// clear() deletes the old items, so item pointers, selection and current row do not survive a
// state change. An untitled planned meeting gets both texts: 未命名会议（草稿）.
void fill(QListWidget* list, const library::MeetingsListState& state)
{
    list->clear();
    for (const core::MeetingSummary& meeting : state.meetings) {
        const bool planned = meeting.status == core::MeetingStatus::planned;
        const QString title = meeting.title.isEmpty() ? QStringLiteral("未命名会议") : meeting.title;
        auto* item = new QListWidgetItem(planned ? title + QStringLiteral("（草稿）") : title, list);
        item->setData(kIdRole, meeting.id);
        item->setData(kPlannedRole, planned);
    }
}

} // namespace

StoredMeetingsList::StoredMeetingsList(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("meetings-stored-list"));
    connect(this, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
        // Rows of meetings that are not planned ignore the click.
        if (item->data(kPlannedRole).toBool()) {
            platform::providers()
                .read(platform::routerProvider)
                ->go(locations::preMeeting, meetingExtra(PreMeetingEntry{item->data(kIdRole).toString()}));
        }
    });
    m_watch =
        platform::providers().watch(library::meetingsListProvider,
                                    [this](const library::MeetingsListState& state) { fill(this, state); });
    // Shows what the provider already holds. The watch is set up before load() starts, so the
    // changes it makes reach the list.
    fill(this, platform::providers().read(library::meetingsListProvider));
    platform::detach(QStringLiteral("stored_meetings_list"),
                     platform::providers().notifier(library::meetingsListProvider).load());
}

} // namespace norvale::shell

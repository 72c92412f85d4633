#pragma once

#include "app/layout/sidebar_items.h"
#include "platform/async/stream.h"
#include "platform/router/route_extra.h"
#include "shared/live/meeting_view_state.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace norvale::kit {
class HoverBuilder;
} // namespace norvale::kit

namespace norvale::app {

class LiveMeetingIndicatorCard;

// Goes to `location` with the application's router; a failure goes to the uncaught-error hook.
void navigateTo(const QString& location, platform::RouteExtra extra = {});

// Where a tap on the live-meeting card leads with this live state: without a current meeting to
// /meetings, with one to /meeting with a PausedReturnEntry while it is paused, else a ResumeEntry.
std::pair<QString, platform::RouteExtra> liveCardTarget(const shared::MeetingViewState& live);

// The application sidebar (key app-sidebar), 220 wide: brand, the start and import buttons, the
// live-meeting card while a meeting is current, the four navigation entries and the account row.
// It reads state and navigates; it changes nothing itself. Of the live state it follows only the
// current meeting, the pause and the failed recording, each on its own.
class AppSidebar : public QWidget {
    Q_OBJECT
public:
    explicit AppSidebar(QWidget* parent = nullptr);
    ~AppSidebar() override;

    LiveMeetingIndicatorCard* card() const { return m_card; }
    SidebarNavItem* navItem(const QString& location) const;
    const SidebarAccount& account() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct LiveFields {
        std::optional<QString> meetingId;
        bool paused = false;
        bool persistFailed = false;
        bool operator==(const LiveFields&) const = default;
    };

    void showLive(const LiveFields& live);
    void showStartedAt(std::optional<qint64> startedAtMs);
    void showLocation(const QString& location);
    void reloadAccount();

    LiveFields m_live;
    std::optional<qint64> m_startedAtMs;
    QWidget* m_cardHolder = nullptr;
    QVBoxLayout* m_cardSlot = nullptr;
    LiveMeetingIndicatorCard* m_card = nullptr;
    QList<QPair<QString, SidebarNavItem*>> m_items;
    SidebarAccountRow* m_account = nullptr;
    kit::HoverBuilder* m_accountRow = nullptr;
    // Last, so they go first.
    platform::Subscription m_liveWatch;
    platform::Subscription m_startedAtWatch;
    platform::Subscription m_locationWatch;
    platform::Subscription m_authedWatch;
};

} // namespace norvale::app

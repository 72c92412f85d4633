#pragma once

// The home page (`/home`, key `page-home`): the banner of an unfinished meeting, the greeting, the
// two ways to begin and the five most recent meetings grouped by day, over the shared meetings list.

#include "kit/widgets/async_value_view.h"
#include "library/meetings/meeting_day_groups.h"
#include "platform/state/provider_container.h"
#include "shared/meetings/meetings_list_notifier.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace norvale::library {

class RecoveryBanner;

// The listed meetings, in list order, that record while they are not the live meeting.
QList<core::MeetingSummary> unfinishedMeetings(const QList<core::MeetingSummary>& meetings,
                                               const std::optional<QString>& liveMeetingId);
// The meeting the banner offers: the first unfinished one, unless it was dismissed.
std::optional<core::MeetingSummary> recoveryBannerMeeting(const QList<core::MeetingSummary>& meetings,
                                                          const std::optional<QString>& liveMeetingId,
                                                          const QSet<QString>& dismissedRecoveryIds);
// The first five listed meetings that are not planned, in list order, grouped by day.
QList<MeetingListItem> recentMeetingItems(const QList<core::MeetingSummary>& meetings, const QDateTime& now);

class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);
    ~HomePage() override;

    const QSet<QString>& dismissedRecoveryIds() const { return m_dismissedRecoveryIds; }
    RecoveryBanner* banner() const;

private:
    void rebuild();
    void showBanner(const shared::MeetingsListState& list, const std::optional<QString>& liveId);
    void showRecent(const shared::MeetingsListState& list);
    void fillRecent(QWidget* cards, const QList<core::MeetingSummary>& shown);

    QSet<QString> m_dismissedRecoveryIds;
    QVBoxLayout* m_bannerSlot = nullptr;
    QPointer<RecoveryBanner> m_banner;
    kit::AsyncValueView<QList<core::MeetingSummary>>* m_recent = nullptr;
    // What the recent cards show now, so an unchanged list keeps its cards.
    QPointer<QWidget> m_recentFilled;
    QList<core::MeetingSummary> m_recentShown;
    std::optional<QString> m_recentLiveId;
    platform::Subscription m_liveWatch;
    platform::Subscription m_listWatch;
};

} // namespace norvale::library

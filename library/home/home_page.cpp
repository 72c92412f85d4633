/*
 * Lays out the home page once and then keeps its two changing parts, the recovery banner and the
 * recent meetings, in step with the meetings list and the live meeting id. A change of either
 * provider leads to rebuild, which reads both again and passes them to showBanner and showRecent.
 * The free functions choose which meetings to offer or show and touch no widgets. Recent meetings
 * go through the AsyncValueView, which picks the loading, error, empty or filled view and has
 * fillRecent make the cards.
 */
#include "library/home/home_page.h"

#include "kit/app_buttons.h"
#include "kit/app_theme.h"
#include "kit/widgets/empty_state_view.h"
#include "kit/widgets/loading_view.h"
#include "library/home/home_cards.h"
#include "library/home/recovery_banner.h"
#include "library/meetings/meeting_row_parts.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/live/live_meeting_started_at.h"
#include "shell/navigation/app_locations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvale::library {

namespace {

const QString kHomeTag = QStringLiteral("home");
// Counts meetings; the day headers between them come on top.
constexpr int kRecentShown = 5;
constexpr int kColumnWidth = 820;

// The router is looked up at the time of the tap, so the callbacks need not hold on to it.
void goTo(const QString& location)
{
    platform::providers().read(platform::routerProvider)->go(location);
}

QWidget* buildRecentLoading(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 32, 0, 32);
    auto* ring = new kit::LoadingRing(box, 32);
    ring->setObjectName(QStringLiteral("home-recent-loading"));
    column->addWidget(ring, 0, Qt::AlignHCenter);
    return box;
}

// Makes just the empty column. fillRecent adds the cards and relies on the layout being set here.
QWidget* buildRecentCards(QWidget* parent)
{
    auto* cards = new QWidget(parent);
    auto* column = new QVBoxLayout(cards);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return cards;
}

} // namespace

// A meeting whose status is still recording counts as unfinished unless it is the live one. With
// "a" and "b" both recording and "b" live, the result is "a"; with no live meeting it is both. The
// order of the list is kept.
QList<core::MeetingSummary> unfinishedMeetings(const QList<core::MeetingSummary>& meetings,
                                               const std::optional<QString>& liveMeetingId)
{
    QList<core::MeetingSummary> unfinished;
    for (const core::MeetingSummary& meeting : meetings) {
        if (meeting.status == core::MeetingStatus::recording &&
            (!liveMeetingId || *liveMeetingId != meeting.id)) {
            unfinished.append(meeting);
        }
    }
    return unfinished;
}

// With "a" and "b" unfinished, in that order, and "a" dismissed, the result is none: "b" is not
// offered in its place, so closing one banner does not bring up the next.
std::optional<core::MeetingSummary> recoveryBannerMeeting(const QList<core::MeetingSummary>& meetings,
                                                          const std::optional<QString>& liveMeetingId,
                                                          const QSet<QString>& dismissedRecoveryIds)
{
    for (const core::MeetingSummary& meeting : meetings) {
        if (meeting.status == core::MeetingStatus::recording &&
            (!liveMeetingId || *liveMeetingId != meeting.id)) {
            // Only the first unfinished meeting is ever offered.
            if (dismissedRecoveryIds.contains(meeting.id)) {
                return std::nullopt;
            }
            return meeting;
        }
    }
    return std::nullopt;
}

// Takes the first five that are not planned, in the order given, so the caller's list has to be
// sorted already. Two planned meetings followed by seven others give the first five of the seven.
QList<MeetingListItem> recentMeetingItems(const QList<core::MeetingSummary>& meetings, const QDateTime& now)
{
    QList<core::MeetingSummary> recent;
    for (const core::MeetingSummary& meeting : meetings) {
        if (meeting.status != core::MeetingStatus::planned) {
            recent.append(meeting);
            // Checked right after an append, so the loop ends at exactly kRecentShown.
            if (recent.size() == kRecentShown) {
                break;
            }
        }
    }
    return groupMeetingsByDay(recent, now);
}

HomePage::HomePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-home"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("home-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applySlimScrollBar(scroll);
    outer->addWidget(scroll);

    // Made without a parent, since setWidget below hands it to the scroll area, which then owns
    // it.
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(32, 28, 32, 32);
    auto* column = new QWidget(content);
    column->setMaximumWidth(kColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The factor of 1000 against 1 and 1 gives the column nearly the whole width until it reaches
    // its maximum; from there the two stretches share the rest. With 1000 px inside the margins,
    // the column gets 820 and each side about 90.
    centring->addStretch(1);
    centring->addWidget(column, 1000);
    centring->addStretch(1);
    scroll->setWidget(content);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Has a place of its own above the greeting, so showBanner can add a banner later without
    // knowing its position in the page.
    m_bannerSlot = new QVBoxLayout();
    m_bannerSlot->setContentsMargins(0, 0, 0, 20); // counts only while a banner shows
    layout->addLayout(m_bannerSlot);

    // Turned into local time because the greeting goes by the user's hour and day. Read once, when
    // the page is made.
    const QDateTime now = platform::appClock().now().toLocalTime();
    layout->addWidget(
        new HomeGreetingHeader(greetingForHour(now.time().hour()), formatHomeDate(now.date()), column));
    layout->addSpacing(24);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(16);
    const QColor primary = theme.scheme.primary;
    cards->addWidget(new StartCard({.icon = kit::AppIcon::mic,
                                    .iconBackground = primary,
                                    .iconColor = Qt::white,
                                    .title = QStringLiteral("开始会议"),
                                    .description = QStringLiteral("实时录音转写并生成会议纪要"),
                                    .actionLabel = QStringLiteral("立即开始"),
                                    .onTap = [] { goTo(shell::locations::preMeeting); }},
                                   QStringLiteral("home-start-meeting"), column),
                     1);
    cards->addWidget(new StartCard({.icon = kit::AppIcon::uploadFile,
                                    .iconBackground = kit::withOpacity(primary, 0.10),
                                    .iconColor = primary,
                                    .title = QStringLiteral("导入音视频"),
                                    .description = QStringLiteral("导入音视频文件，离线转写并生成纪要"),
                                    .actionLabel = QStringLiteral("选择文件"),
                                    .onTap = [] { goTo(shell::locations::importing); }},
                                   QStringLiteral("home-start-import"), column),
                     1);
    layout->addLayout(cards);
    layout->addSpacing(28);

    auto* recentHeader = new QHBoxLayout();
    recentHeader->addWidget(kit::createPlainLabel(QStringLiteral("最近会议"), theme.font(16, QFont::DemiBold),
                                                  colors.primaryText, column));
    recentHeader->addStretch(1);
    auto* viewAll = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("查看全部"), column);
    viewAll->setObjectName(QStringLiteral("home-view-all"));
    viewAll->setIcon(kit::appIcon(kit::AppIcon::arrowForward, primary, 14));
    viewAll->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    connect(viewAll, &QPushButton::clicked, this, [] { goTo(shell::locations::meetings); });
    recentHeader->addWidget(viewAll);
    layout->addLayout(recentHeader);
    layout->addSpacing(8);

    // build makes the container and fill puts the meetings into it, so new data can go into a
    // container that is already there. The list passed in is already cut down by showRecent, so
    // isEmpty is also true when the full list holds nothing but planned meetings.
    m_recent = new kit::AsyncValueView<QList<core::MeetingSummary>>(
        {.build = [](const QList<core::MeetingSummary>&, QWidget* view) { return buildRecentCards(view); },
         .fill = [this](QWidget* recent,
                        const QList<core::MeetingSummary>& shown) { fillRecent(recent, shown); },
         .isEmpty = [](const QList<core::MeetingSummary>& shown) { return shown.isEmpty(); }},
        {.onRetry =
             [] {
                 // The retry callback cannot wait for the load, so the task is handed to detach
                 // under this page's tag.
                 platform::detach(kHomeTag,
                                  platform::providers().notifier(shared::meetingsListProvider).load());
             },
         .errorMessage = [](const std::exception_ptr&) { return QStringLiteral("最近会议加载失败"); },
         .errorKey = QStringLiteral("home-recent-error"),
         .buildLoading = &buildRecentLoading,
         .empty = {.title = QStringLiteral("暂无会议记录")},
         .emptyKey = QStringLiteral("home-recent-empty")},
        column);
    layout->addWidget(m_recent);
    layout->addStretch(1);

    platform::ProviderContainer& container = platform::providers();
    // The values passed to the two watchers are ignored: rebuild reads both providers itself, so
    // the banner and the cards are worked out from the same pair.
    m_listWatch = container.watch(shared::meetingsListProvider,
                                  [this](const shared::MeetingsListState&) { rebuild(); });
    m_liveWatch =
        container.watch(shared::liveMeetingIdProvider, [this](const std::optional<QString>&) { rebuild(); });
    // Draws the present state, so the page does not start blank until something changes.
    rebuild();
    // Queued so that the reload starts after the constructor has returned and its state changes do
    // not reach a half-built page. The call is dropped if the page is destroyed before then.
    QMetaObject::invokeMethod(
        this, [] { shared::reloadMeetingsOnEnter(platform::providers()); }, Qt::QueuedConnection);
}

HomePage::~HomePage() = default;

// Null when no banner is held. A banner hidden during a reload is still returned.
RecoveryBanner* HomePage::banner() const
{
    return m_banner.data();
}

void HomePage::rebuild()
{
    platform::ProviderContainer& container = platform::providers();
    const shared::MeetingsListState list = container.read(shared::meetingsListProvider);
    const std::optional<QString> liveId = container.read(shared::liveMeetingIdProvider);
    showBanner(list, liveId);
    showRecent(list);
}

// Brings the one banner in line with the meeting to offer: it is kept for the same meeting,
// replaced for another and retired when there is none.
void HomePage::showBanner(const shared::MeetingsListState& list, const std::optional<QString>& liveId)
{
    if (list.isLoading()) {
        // No unfinished meetings are known while the list reloads; the banner waits out of sight,
        // so a recovery that started the reload can go on when the same meeting is listed again.
        if (m_banner) {
            m_banner->hide();
        }
        return;
    }
    // A list that failed to load offers nothing, so an earlier banner goes away then.
    const std::optional<core::MeetingSummary> offered =
        list.hasValue() ? recoveryBannerMeeting(list.meetings, liveId, m_dismissedRecoveryIds) : std::nullopt;
    // Compared by id, so new details of the same meeting update the banner below instead of
    // replacing it. The pointer is cleared so that the code further down makes a fresh one.
    if (m_banner && (!offered || offered->id != m_banner->meeting().id)) {
        m_banner->retire();
        m_banner = nullptr;
    }
    if (!offered) {
        return;
    }
    if (m_banner) {
        m_banner->setMeeting(*offered);
        // Undoes the hiding done while the list was loading.
        m_banner->show();
        return;
    }
    // A copy of its own for the callback, which runs long after `offered` is gone.
    const QString id = offered->id;
    m_banner = new RecoveryBanner(
        *offered,
        [this, id] {
            // The id has to be in the set before rebuild: recoveryBannerMeeting then returns none
            // and showBanner retires this banner. That happens inside the banner's own callback,
            // so retire must not delete the banner on the spot.
            m_dismissedRecoveryIds.insert(id);
            rebuild();
        },
        this);
    m_bannerSlot->addWidget(m_banner);
}

void HomePage::showRecent(const shared::MeetingsListState& list)
{
    // Without a value, the loading or error state is passed on as it is for the view to show.
    if (!list.hasValue()) {
        m_recent->setValue(list.toAsyncValue());
        return;
    }
    QList<core::MeetingSummary> shown;
    for (const MeetingListItem& item : recentMeetingItems(list.meetings, platform::appClock().now())) {
        // The day headers are dropped, because the view holds plain meetings; fillRecent groups
        // them again.
        if (const auto* row = std::get_if<MeetingListMeeting>(&item)) {
            shown.append(row->meeting);
        }
    }
    m_recent->setValue(platform::AsyncValue<QList<core::MeetingSummary>>::data(std::move(shown)));
}

// Fills the container from scratch, after a check that spares the cards when nothing they show has
// changed.
void HomePage::fillRecent(QWidget* cards, const QList<core::MeetingSummary>& shown)
{
    // The live meeting is not part of the list passed in, so it is read here.
    const std::optional<QString> liveId = platform::providers().read(shared::liveMeetingIdProvider);
    // The container is compared too: a newly built one is empty and needs filling even when the
    // meetings are the same. The live id counts because each card fixes its live state when it is
    // made.
    if (cards == m_recentFilled && shown == m_recentShown && liveId == m_recentLiveId) {
        return;
    }
    m_recentFilled = cards;
    m_recentShown = shown;
    m_recentLiveId = liveId;
    QLayout* column = cards->layout();
    // Only direct children, the cards and headers; their inner parts go with them. They leave the
    // layout and are hidden at once, so they do not share the column with the new ones, but are
    // deleted later, since one of them may still be handling a tap.
    for (QWidget* old : cards->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        column->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    for (const MeetingListItem& item : groupMeetingsByDay(shown, platform::appClock().now())) {
        if (const auto* header = std::get_if<MeetingListDayHeader>(&item)) {
            column->addWidget(new DayGroupHeader(header->label, cards));
        } else {
            // An item that is not a header must be a meeting; std::get throws on anything else, so
            // a new kind of item needs its own branch here.
            const core::MeetingSummary& meeting = std::get<MeetingListMeeting>(item).meeting;
            column->addWidget(new RecentMeetingCard(meeting, isLiveRow(meeting, liveId), cards));
        }
    }
}

} // namespace norvale::library

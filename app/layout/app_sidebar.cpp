/*
 * Builds the sidebar's column once, then keeps it in step with application state through four
 * provider subscriptions. Each watch callback leads to one show or reload method, and the
 * constructor ends by calling these same methods with current values, so the first display and
 * later updates share their code. Taps run the other way: they call navigateTo, and the highlight
 * moves when the router's matched location arrives through its watch.
 */
#include "app/layout/app_sidebar.h"

#include "app/layout/live_meeting_indicator_card.h"
#include "kit/app_theme.h"
#include "kit/tab_turn.h"
#include "kit/widgets/hover_builder.h"
#include "platform/async/uncaught.h"
#include "platform/router/router_provider.h"
#include "shared/live/live_meeting_started_at.h"
#include "shared/live/meeting_controller.h"
#include "shell/navigation/app_locations.h"
#include "shell/navigation/meeting_entry.h"
#include "shell/session/auth_flags.h"
#include "shell/storage/app_storage.h"

#include <QPainter>
#include <QVBoxLayout>

namespace norvale::app {

namespace {

constexpr int kSidebarWidth = 220;

} // namespace

void navigateTo(const QString& location, platform::RouteExtra extra)
{
    // The tap handlers run as Qt slots, and an exception must not escape through Qt's signal
    // dispatch, so whatever the lookup or the router throws ends here.
    try {
        platform::providers().read(platform::routerProvider)->go(location, std::move(extra));
    } catch (...) {
        platform::reportUncaught(QStringLiteral("navigate ") + location, std::current_exception());
    }
}

std::pair<QString, platform::RouteExtra> liveCardTarget(const shared::MeetingViewState& live)
{
    if (!live.currentRecordingId) {
        return {shell::locations::meetings, {}};
    }
    const QString& id = *live.currentRecordingId;
    if (live.isMeetingPaused) {
        return {shell::locations::meeting, shell::meetingExtra(shell::PausedReturnEntry{id})};
    }
    return {shell::locations::meeting, shell::meetingExtra(shell::ResumeEntry{id})};
}

AppSidebar::AppSidebar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-sidebar"));
    setFixedWidth(kSidebarWidth);
    const kit::AppColors& colors = kit::appColorsOf(parent);

    auto* column = new QVBoxLayout(this);
    // The right margin is 12 plus the one-pixel line that paintEvent draws, which leaves the
    // content 220 - 12 - 13 = 195 wide.
    column->setContentsMargins(12, 16, 13, 0); // the right edge is the border
    column->setSpacing(0);
    column->addWidget(new SidebarBrand(this));
    column->addSpacing(18);
    column->addWidget(new SidebarSplitButton([] { navigateTo(shell::locations::preMeeting); },
                                             [] { navigateTo(shell::locations::importing); }, this));
    column->addSpacing(12);
    // The holder marks the card's place in the column before there is a card. The 8 below the card
    // belongs to the holder, so hiding it removes that gap too.
    m_cardHolder = new QWidget(this);
    m_cardSlot = new QVBoxLayout(m_cardHolder);
    m_cardSlot->setContentsMargins(0, 0, 0, 8);
    m_cardSlot->setSpacing(0);
    m_cardHolder->hide();
    column->addWidget(m_cardHolder);
    column->addSpacing(4);
    for (const SidebarEntry& entry : sidebarEntries()) {
        const QString location = entry.location;
        auto* item = new SidebarNavItem(
            entry.icon, entry.label, false, [location] { navigateTo(location); }, this);
        item->setObjectName(entry.key);
        column->addWidget(item);
        column->addSpacing(2);
        m_items.append({entry.location, item});
    }
    column->addStretch(1);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, colors.border);
    divider->setPalette(line);
    column->addWidget(divider);
    // The visible content and its clickable wrapper are separate widgets, and reloadAccount has to
    // update both.
    m_account = new SidebarAccountRow(this);
    m_accountRow = new kit::HoverBuilder(
        m_account, [] { navigateTo(shell::locations::settings); }, 8, std::nullopt, this);
    m_accountRow->setObjectName(QStringLiteral("sidebar-account"));
    column->addSpacing(6);
    column->addWidget(m_accountRow);
    column->addSpacing(8);

    platform::ProviderContainer& container = platform::providers();
    const auto fieldsOf = [](const shared::MeetingViewState& state) {
        return LiveFields{state.currentRecordingId, state.isMeetingPaused, state.recordingPersistFailed};
    };
    m_liveWatch = container.watch(shared::meetingControllerProvider,
                                  [this, fieldsOf](const shared::MeetingViewState& state) {
                                      const LiveFields next = fieldsOf(state);
                                      // m_live holds what was last shown, so a state that differs
                                      // only in other fields stops here and leaves the card alone.
                                      if (next != m_live) {
                                          showLive(next);
                                      }
                                  });
    m_startedAtWatch =
        container.watch(shared::liveMeetingStartedAtProvider,
                        [this](const std::optional<qint64>& startedAt) { showStartedAt(startedAt); });
    m_locationWatch = container.watch(platform::matchedLocationProvider,
                                      [this](const QString& location) { showLocation(location); });
    // The flag's value is not used: reloadAccount takes the label and the sign-in state from the
    // stored accounts.
    m_authedWatch =
        container.watch(shell::authedProvider, [this](const std::optional<bool>&) { reloadAccount(); });

    // Must come before showLive, which passes m_startedAtMs to a card it creates.
    m_startedAtMs = container.read(shared::liveMeetingStartedAtProvider);
    showLive(fieldsOf(container.read(shared::meetingControllerProvider)));
    showLocation(container.read(platform::matchedLocationProvider));
    reloadAccount();
}

// The subscription members are destroyed before the QWidget base deletes the child widgets that
// the watch callbacks use.
AppSidebar::~AppSidebar() = default;

// Looks for an entry's exact location, unlike the prefix matching behind the highlight, and
// returns null when no entry has it.
SidebarNavItem* AppSidebar::navItem(const QString& location) const
{
    for (const auto& [itemLocation, item] : m_items) {
        if (itemLocation == location) {
            return item;
        }
    }
    return nullptr;
}

const SidebarAccount& AppSidebar::account() const
{
    return m_account->account();
}

// The card exists exactly while there is a meeting id. Going straight from one id to another keeps
// the same card and only sets its flags; a new start time reaches it through showStartedAt.
void AppSidebar::showLive(const LiveFields& live)
{
    m_live = live;
    if (!live.meetingId) {
        delete m_card;
        m_card = nullptr;
        m_cardHolder->hide();
        return;
    }
    if (m_card == nullptr) {
        m_card = new LiveMeetingIndicatorCard(
            live.paused, live.persistFailed, m_startedAtMs,
            [] {
                // The state is read at the tap and not captured, so a card made while recording
                // leads to a PausedReturnEntry once the meeting is paused.
                const auto [location, extra] =
                    liveCardTarget(platform::providers().read(shared::meetingControllerProvider));
                navigateTo(location, extra);
            },
            m_cardHolder);
        m_cardSlot->addWidget(m_card);
        // Made once the meeting runs, after the rest of the window, the card would be its last Tab
        // stop: it takes its turn where it stands, after 导入音视频, before the navigation entries.
        kit::takeTurnWhereHeld(m_cardHolder);
        m_cardHolder->show();
        return;
    }
    m_card->setFlags(live.paused, live.persistFailed);
}

void AppSidebar::showStartedAt(std::optional<qint64> startedAtMs)
{
    // Kept even without a card, so a start time that arrives before the meeting id still reaches
    // the card when showLive makes it.
    m_startedAtMs = startedAtMs;
    if (m_card != nullptr) {
        m_card->setStartedAtMs(startedAtMs);
    }
}

void AppSidebar::showLocation(const QString& location)
{
    // Every entry is set each time, which also clears the previous highlight; a location that
    // belongs to no entry leaves them all unselected.
    for (const SidebarEntry& entry : sidebarEntries()) {
        if (SidebarNavItem* item = navItem(entry.location)) {
            item->setSelected(isSidebarEntrySelected(entry, location));
        }
    }
}

void AppSidebar::reloadAccount()
{
    const std::shared_ptr<const shell::AppStorage> storage =
        platform::providers().read(shell::appStorageProvider);
    // The account is set first because the next line reads its label back from m_account.
    m_account->setAccount(sidebarAccountFor(storage->loadAccounts()));
    m_accountRow->setLabel(QStringLiteral("账号：") + m_account->account().label);
}

void AppSidebar::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const kit::AppColors& colors = kit::appColorsOf(this);
    painter.fillRect(rect(), colors.titleBarBackground);
    // Drawn over the fill, in the column x = 219 that the layout's right margin keeps free.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), colors.border);
}

} // namespace norvale::app

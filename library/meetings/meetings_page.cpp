#include "library/meetings/meetings_page.h"

#include "capture/meeting/live_meeting_started_at.h"
#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/loading_view.h"
#include "kit/widgets/pull_to_refresh_area.h"
#include "library/meetings/meeting_day_groups.h"
#include "library/meetings/meeting_list_column.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shell/navigation/app_locations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::library {

namespace {

const QString kMeetingsTag = QStringLiteral("meetings");

QCoro::Task<void> reloadList()
{
    QCoro::Task<void> loading = platform::providers().notifier(meetingsListProvider).load();
    co_await std::move(loading);
}

std::shared_ptr<platform::Router> router()
{
    return platform::providers().read(platform::routerProvider);
}

} // namespace

QString meetingsListErrorText(const MeetingsListState& list)
{
    if (list.error) {
        return core::errorMessageFor(*list.error);
    }
    return QStringLiteral("加载失败，请重试");
}

MeetingsPage::MeetingsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-meetings"));
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    const shell::AppColors& colors = shell::appColorsOf(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(32, 8, 24, 0);
    headerRow->addWidget(shell::createPlainLabel(QStringLiteral("会议记录"), theme.font(30, QFont::DemiBold),
                                                 colors.primaryText, header));
    headerRow->addStretch(1);
    auto* newMeeting = shell::createAppButton(shell::AppButtonStyle::text, QStringLiteral("新会议"), header);
    newMeeting->setObjectName(QStringLiteral("meetings-new-btn"));
    newMeeting->setIcon(shell::appIcon(shell::AppIcon::add, theme.scheme.primary, 18));
    connect(newMeeting, &QPushButton::clicked, this, [] { router()->go(shell::locations::preMeeting); });
    headerRow->addWidget(newMeeting);
    auto* settings = new QPushButton(header);
    settings->setObjectName(QStringLiteral("meetings-settings-btn"));
    settings->setFlat(true);
    settings->setToolTip(QStringLiteral("设置"));
    settings->setFixedSize(40, 40);
    settings->setIcon(shell::appIcon(shell::AppIcon::settings, colors.secondaryText, 20));
    settings->setIconSize(QSize(20, 20));
    settings->setCursor(Qt::PointingHandCursor);
    settings->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 10px; }"
                                           "QPushButton:hover { background: %1; }")
                                .arg(shell::cssColor(colors.pressedOverlay)));
    connect(settings, &QPushButton::clicked, this,
            [] { platform::detach(kMeetingsTag, router()->push(shell::locations::settings)); });
    headerRow->addWidget(settings);
    layout->addWidget(header);

    m_bodySlot = new QVBoxLayout();
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bodySlot, 1);

    platform::ProviderContainer& container = platform::providers();
    m_listWatch = container.watch(meetingsListProvider, [this](const MeetingsListState&) { rebuild(); });
    m_liveWatch =
        container.watch(capture::liveMeetingIdProvider, [this](const std::optional<QString>&) { rebuild(); });
    rebuild();
    QMetaObject::invokeMethod(
        this, [] { reloadMeetingsOnEnter(platform::providers()); }, Qt::QueuedConnection);
}

MeetingsPage::~MeetingsPage() = default;

void MeetingsPage::showBody(QWidget* body)
{
    if (m_body != nullptr) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_listArea = nullptr;
    m_column = nullptr;
    m_body = body;
    m_bodySlot->addWidget(body);
}

void MeetingsPage::rebuild()
{
    platform::ProviderContainer& container = platform::providers();
    const MeetingsListState list = container.read(meetingsListProvider);
    const std::optional<QString> liveId = container.read(capture::liveMeetingIdProvider);
    const shell::AppTheme& theme = shell::appThemeOf(this);
    const shell::AppColors& colors = shell::appColorsOf(this);

    if (list.isLoading() && m_listArea != nullptr && m_listArea->isRefreshing()) {
        // A pull reloads under its turning ring: the list stays until the new one replaces it.
        return;
    }
    if (list.hasValue() && !list.meetings.isEmpty()) {
        if (m_column == nullptr) {
            m_bodyKind = list.kind;
            m_bodyEmpty = false;
            auto* area = new shell::PullToRefreshArea(&reloadList);
            area->setObjectName(QStringLiteral("meetings-list"));
            area->setFrameShape(QFrame::NoFrame);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            shell::applySlimScrollBar(area);
            showBody(area);
            m_listArea = area;
            m_column = new MeetingListColumn(area);
        }
        m_column->setItems(groupMeetingsByDay(list.meetings), liveId);
        return;
    }
    const bool empty = list.hasValue();
    if (m_body != nullptr && m_column == nullptr && m_bodyKind == list.kind && m_bodyEmpty == empty &&
        m_bodyError == list.error) {
        return; // the same placeholder
    }
    m_bodyKind = list.kind;
    m_bodyEmpty = empty;
    m_bodyError = list.error;

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    if (list.isLoading()) {
        body->setObjectName(QStringLiteral("meetings-loading"));
        column->addWidget(shell::buildLoadingView(body));
    } else if (list.hasError()) {
        body->setObjectName(QStringLiteral("meetings-error"));
        if (!list.error) {
            // Built once per failed load, never from painting.
            core::logError(kMeetingsTag, QStringLiteral("list load error: unknown error"));
        }
        auto* message =
            shell::createPlainLabel(meetingsListErrorText(list), theme.font(15), colors.secondaryText, body);
        message->setObjectName(QStringLiteral("meetings-error-text"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        column->addWidget(message);
        auto* retry = shell::createAppButton(shell::AppButtonStyle::text, QStringLiteral("重试"), body);
        retry->setObjectName(QStringLiteral("meetings-retry"));
        connect(retry, &QPushButton::clicked, body, [] { platform::detach(kMeetingsTag, reloadList()); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    } else {
        body->setObjectName(QStringLiteral("meetings-empty-view"));
        auto* icon = new shell::AppIconView(shell::AppIcon::history, 40, colors.secondaryText, body);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = shell::createPlainLabel(QStringLiteral("暂无会议记录"), theme.font(15),
                                             colors.secondaryText, body);
        text->setObjectName(QStringLiteral("meetings-empty"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addSpacing(8);
        auto* start =
            shell::createAppButton(shell::AppButtonStyle::filled, QStringLiteral("开始第一场会议"), body);
        start->setObjectName(QStringLiteral("meetings-empty-cta"));
        start->setIcon(shell::appIcon(shell::AppIcon::add, Qt::white, 18));
        connect(start, &QPushButton::clicked, body, [] { router()->go(shell::locations::preMeeting); });
        column->addWidget(start, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    showBody(body);
}

} // namespace norvale::library

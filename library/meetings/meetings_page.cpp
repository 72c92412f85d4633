/*
 * Builds the meetings page: a fixed header over a body that switches between loading, error, empty
 * and list views. The list state and the live meeting id are both watched, and a change of either
 * leads to `rebuild()`, which reads the list afresh and passes it to the body view. The list
 * widget is made in one step and filled in another, so the fill step has to find the column inside
 * the scroll area again. Pulling the list and pressing retry run the same reload.
 */
#include "library/meetings/meetings_page.h"

#include "kit/app_buttons.h"
#include "kit/app_icons.h"
#include "kit/app_theme.h"
#include "kit/widgets/pull_to_refresh_area.h"
#include "library/meetings/meeting_day_groups.h"
#include "library/meetings/meeting_list_column.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "shared/live/live_meeting_started_at.h"
#include "shell/navigation/app_locations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvale::library {

namespace {

const QString kMeetingsTag = QStringLiteral("meetings");

// Finishes only when the load has ended, so whoever awaits it, such as the pull area, can tell how
// long the reload lasts.
QCoro::Task<void> reloadList()
{
    QCoro::Task<void> loading = platform::providers().notifier(shared::meetingsListProvider).load();
    co_await std::move(loading);
}

// Looked up on each click rather than kept by the page, so the button handlers need to capture
// nothing.
std::shared_ptr<platform::Router> router()
{
    return platform::providers().read(platform::routerProvider);
}

QWidget* buildList(QWidget* parent)
{
    auto* area = new kit::PullToRefreshArea(&reloadList, parent);
    area->setObjectName(QStringLiteral("meetings-list"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applySlimScrollBar(area);
    // The pointer is not kept: the column is owned by the area through its parent, and `fillList`
    // and `MeetingsPage::column()` get it back from `area->widget()`.
    new MeetingListColumn(area);
    return area;
}

// `list` must be the widget `buildList` returned, since the cast to the pull area is unchecked and
// the column found in it is used without a null test.
void fillList(QWidget* list, const QList<core::MeetingSummary>& meetings)
{
    auto* column = qobject_cast<MeetingListColumn*>(static_cast<kit::PullToRefreshArea*>(list)->widget());
    // The live id is read at the moment of filling and is not part of the list value, which is why
    // the page also watches it.
    column->setItems(groupMeetingsByDay(meetings), platform::providers().read(shared::liveMeetingIdProvider));
}

// The column of a placeholder `body` keyed `key`, its content centred between two stretches.
QVBoxLayout* placeholderColumn(QWidget* body, const QString& key)
{
    body->setObjectName(key);
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    return column;
}

QWidget* buildErrorView(const QString& message, QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* body = new QWidget(parent);
    QVBoxLayout* column = placeholderColumn(body, QStringLiteral("meetings-error"));
    auto* text = kit::createPlainLabel(message, theme.font(15), kit::appColorsOf(parent).secondaryText, body);
    text->setObjectName(QStringLiteral("meetings-error-text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* retry = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("重试"), body);
    retry->setObjectName(QStringLiteral("meetings-retry"));
    // With `body` as the context object, the connection ends when the error view is destroyed. The
    // reload is detached because a click handler cannot await it.
    QObject::connect(retry, &QPushButton::clicked, body,
                     [] { platform::detach(kMeetingsTag, reloadList()); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    // Second half of the pair begun in `placeholderColumn`; without it the content would sit at
    // the bottom instead of in the middle.
    column->addStretch(1);
    return body;
}

QWidget* buildEmptyView(QWidget* parent)
{
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* body = new QWidget(parent);
    QVBoxLayout* column = placeholderColumn(body, QStringLiteral("meetings-empty-view"));
    column->addWidget(new kit::AppIconView(kit::AppIcon::history, 40, colors.secondaryText, body), 0,
                      Qt::AlignHCenter);
    auto* text =
        kit::createPlainLabel(QStringLiteral("暂无会议记录"), theme.font(15), colors.secondaryText, body);
    text->setObjectName(QStringLiteral("meetings-empty"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(8);
    auto* start = kit::createAppButton(kit::AppButtonStyle::filled, QStringLiteral("开始第一场会议"), body);
    start->setObjectName(QStringLiteral("meetings-empty-cta"));
    start->setIcon(kit::appIcon(kit::AppIcon::add, Qt::white, 18));
    QObject::connect(start, &QPushButton::clicked, body, [] { router()->go(shell::locations::preMeeting); });
    column->addWidget(start, 0, Qt::AlignHCenter);
    // Closes the pair of stretches, as in the error view.
    column->addStretch(1);
    return body;
}

} // namespace

QString meetingsListErrorText(const shared::MeetingsListState& list)
{
    return kit::loadErrorText(list.toAsyncValue().error());
}

MeetingsPage::MeetingsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-meetings"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    const kit::AppColors& colors = kit::appColorsOf(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    // The top margin of 8 leaves 48 of the 56 pixels for the row, enough for the settings button
    // of 40.
    header->setFixedHeight(56);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(32, 8, 24, 0);
    headerRow->addWidget(kit::createPlainLabel(QStringLiteral("会议记录"), theme.font(30, QFont::DemiBold),
                                               colors.primaryText, header));
    // Takes up the free width, which keeps the title at the left and both buttons at the right.
    headerRow->addStretch(1);
    auto* newMeeting = kit::createAppButton(kit::AppButtonStyle::text, QStringLiteral("新会议"), header);
    newMeeting->setObjectName(QStringLiteral("meetings-new-btn"));
    newMeeting->setIcon(kit::appIcon(kit::AppIcon::add, theme.scheme.primary, 18));
    connect(newMeeting, &QPushButton::clicked, this, [] { router()->go(shell::locations::preMeeting); });
    headerRow->addWidget(newMeeting);
    auto* settings = new QPushButton(header);
    settings->setObjectName(QStringLiteral("meetings-settings-btn"));
    settings->setFlat(true);
    settings->setToolTip(QStringLiteral("设置"));
    settings->setAccessibleName(QStringLiteral("设置"));
    settings->setFixedSize(40, 40);
    settings->setIcon(kit::appIcon(kit::AppIcon::settings, colors.secondaryText, 20));
    settings->setIconSize(QSize(20, 20));
    settings->setCursor(Qt::PointingHandCursor);
    settings->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 10px; }"
                                           "QPushButton:hover { background: %1; }")
                                .arg(kit::cssColor(colors.pressedOverlay)));
    // `push` returns a task, so it is detached under the page's log tag, while the `go` calls
    // above need no such handling.
    connect(settings, &QPushButton::clicked, this,
            [] { platform::detach(kMeetingsTag, router()->push(shell::locations::settings)); });
    headerRow->addWidget(settings);
    layout->addWidget(header);

    // The first group of callbacks makes, fills and tests the list, the second covers the other
    // views. `buildList` ignores the meetings because `fillList` puts them in.
    m_body = new kit::AsyncValueView<QList<core::MeetingSummary>>(
        {.build = [](const QList<core::MeetingSummary>&, QWidget* view) { return buildList(view); },
         .fill = [](QWidget* list, const QList<core::MeetingSummary>& meetings) { fillList(list, meetings); },
         .isEmpty = [](const QList<core::MeetingSummary>& meetings) { return meetings.isEmpty(); }},
        {.logTag = kMeetingsTag,
         .buildError = &buildErrorView,
         .loadingKey = QStringLiteral("meetings-loading"),
         .buildEmpty = &buildEmptyView},
        this);
    layout->addWidget(m_body, 1);

    platform::ProviderContainer& container = platform::providers();
    // Neither callback uses the value it is given: `rebuild()` reads the provider itself, so both
    // watches lead to the same result. `m_body` has to exist before them, as `rebuild()` uses it.
    m_listWatch = container.watch(shared::meetingsListProvider,
                                  [this](const shared::MeetingsListState&) { rebuild(); });
    m_liveWatch =
        container.watch(shared::liveMeetingIdProvider, [this](const std::optional<QString>&) { rebuild(); });
    // Shows the state the provider holds now, without waiting for a first change.
    rebuild();
    // Queued, so the reload on entering starts from the event loop after the constructor has
    // returned. With `this` as context the call is dropped if the page is destroyed before then.
    QMetaObject::invokeMethod(
        this, [] { shared::reloadMeetingsOnEnter(platform::providers()); }, Qt::QueuedConnection);
}

MeetingsPage::~MeetingsPage() = default;

// The cast yields null when the body has no data widget, so callers must test the result, as
// `column()` and `rebuild()` do.
kit::PullToRefreshArea* MeetingsPage::listArea() const
{
    return qobject_cast<kit::PullToRefreshArea*>(m_body->dataWidget());
}

MeetingListColumn* MeetingsPage::column() const
{
    kit::PullToRefreshArea* area = listArea();
    return area != nullptr ? qobject_cast<MeetingListColumn*>(area->widget()) : nullptr;
}

void MeetingsPage::rebuild()
{
    const shared::MeetingsListState list = platform::providers().read(shared::meetingsListProvider);
    const kit::PullToRefreshArea* area = listArea();
    // `load()` publishes loading first, which would otherwise take the list away in the middle of
    // a pull. Only loading is held back: the data or error that follows no longer matches this
    // test and reaches the body.
    if (list.isLoading() && area != nullptr && area->isRefreshing()) {
        // A pull reloads under its turning ring: the list stays until the new one replaces it.
        return;
    }
    m_body->setValue(list.toAsyncValue());
}

} // namespace norvale::library

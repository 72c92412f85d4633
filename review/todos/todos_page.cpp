#include "review/todos/todos_page.h"

#include "core/usage/usage_events.h"
#include "kit/app_theme.h"
#include "kit/widgets/empty_state_view.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/router/router_provider.h"
#include "review/todos/todo_list_model.h"
#include "review/todos/todos_refresh_area.h"
#include "shell/navigation/app_locations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace norvale::review {

namespace {

constexpr auto kTag = "todos";

void go(const QString& location)
{
    platform::providers().read(platform::routerProvider)->go(location);
}

QCoro::Task<void> loadTodos()
{
    auto load = platform::providers().notifier(todoListProvider).load();
    co_await std::move(load);
}

} // namespace

TodosPage::TodosPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page-todos"));
    const kit::AppTheme& theme = kit::appThemeOf(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("todos-title-bar"));
    titleBar->setFixedHeight(kTitleBarHeight);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(24, 0, 24, 0);
    titleRow->addWidget(kit::createPlainLabel(QStringLiteral("我的待办"), theme.font(18, QFont::DemiBold),
                                              kit::appColorsOf(parent).text, titleBar));
    titleRow->addStretch(1);
    column->addWidget(titleBar);

    // The build step must run before fill: fillList works on m_list and m_model, which are null
    // until buildList has set them.
    m_content = new kit::AsyncValueView<QList<TodoGroup>>(
        {.build = [this](const QList<TodoGroup>&, QWidget* view) { return buildList(view); },
         .fill = [this](QWidget*, const QList<TodoGroup>& groups) { fillList(groups); },
         .isEmpty = [](const QList<TodoGroup>& groups) { return groups.isEmpty(); }},
        {.logTag = QString::fromLatin1(kTag),
         .onRetry = [] { platform::detach(QString::fromLatin1(kTag), loadTodos()); },
         .empty = {.icon = kit::AppIcon::checklist,
                   .title = QStringLiteral("暂无待办"),
                   .subtitle = QStringLiteral("会议纪要中的待办事项会自动汇总到这里"),
                   .actionLabel = QStringLiteral("开始会议"),
                   .onAction = [] { go(shell::locations::preMeeting); }},
         .emptyKey = QStringLiteral("todos-empty")},
        this);
    column->addWidget(m_content, 1);

    core::trackEvent(QStringLiteral("todo_list_viewed"));
    m_subscription =
        platform::providers().watch(todoListProvider, [this](const TodoListState& s) { show(s); });
    // The state may already hold a list from an earlier visit, so it is shown by hand once instead
    // of waiting for the next change.
    show(platform::providers().read(todoListProvider));

    // After the first frame: a quiet refresh of a list from a successful load, else a full load.
    QTimer::singleShot(0, this, [] {
        auto& todos = platform::providers().notifier(todoListProvider);
        // After a failed silent refresh the state still has a value while lastLoadFailed is true.
        // Checking both sends that case to load, which can show the error instead of an ageing
        // list.
        const bool quiet = todos.state().hasValue() && !todos.lastLoadFailed();
        platform::detach(QString::fromLatin1(kTag), quiet ? todos.loadSilent() : todos.load());
    });
}

TodosPage::~TodosPage() = default;

void TodosPage::show(const TodoListState& state)
{
    switch (state.kind) {
    case TodoListState::Kind::data:
        m_content->setValue(platform::AsyncValue<QList<TodoGroup>>::data(state.groups));
        return;
    case TodoListState::Kind::error:
        m_content->setValue(platform::AsyncValue<QList<TodoGroup>>::error(state.error));
        return;
    case TodoListState::Kind::loading:
        break;
    }
    m_content->setValue(platform::AsyncValue<QList<TodoGroup>>::loading());
}

void TodosPage::fillList(const QList<TodoGroup>& groups)
{
    // A quiet refresh keeps the place the user scrolled to.
    const int scrolled = m_list->verticalScrollBar()->value();
    m_model->setGroups(groups, platform::appClock().now());
    // A scroll bar clamps a value to its current range, which may not cover the new rows yet, so
    // the position is set on the next turn of the event loop. With m_list as context the call is
    // dropped if the list is deleted first.
    QTimer::singleShot(0, m_list,
                       [list = m_list, scrolled] { list->verticalScrollBar()->setValue(scrolled); });
}

QWidget* TodosPage::buildList(QWidget* parent)
{
    auto* area = new TodosRefreshArea([]() { return loadTodos(); }, parent);
    auto* holder = new QWidget(area);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(0);
    auto* list = new TodoListView([this](const QModelIndex& index) { openRow(index); }, holder);
    list->setObjectName(QStringLiteral("todos-list"));
    list->setMaximumWidth(kListMaxWidth);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // The scroll bar then counts pixels, so the value fillList saves is an offset within the
    // content and not a row number.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::applySlimScrollBar(list);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    auto* model = static_cast<TodoListModel*>(list->model());
    list->setItemDelegate(new TodoListDelegate(list));
    row->addStretch(1);
    // The large stretch gives the list nearly all the width until its maximum, after which the
    // sides share the rest. With 1152 pixels inside the margins the list takes 820 and each side
    // 166; with 552 it takes about 541.
    row->addWidget(list, 100);
    row->addStretch(1);
    area->setWidget(holder);
    // Nothing here sets these back to null, so the accessors in the header ask m_content for its
    // data widget before handing them out.
    m_list = list;
    m_model = model;
    m_refreshArea = area;
    return area;
}

void TodosPage::openRow(const QModelIndex& index)
{
    // An invalid index yields an empty variant, so the id can be read before the validity check
    // below.
    const QString meetingId = index.data(TodoListModel::meetingIdRole).toString();
    if (index.isValid()) {
        go(shell::postMeetingLocation(meetingId));
    }
}

} // namespace norvale::review

#include "review/todos/todos_page.h"

#include "core/errors/error_messages.h"
#include "core/log/logger.h"
#include "core/usage/usage_events.h"
#include "kit/app_theme.h"
#include "kit/widgets/empty_state_view.h"
#include "kit/widgets/error_view.h"
#include "kit/widgets/loading_view.h"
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
    const shell::AppTheme& theme = shell::appThemeOf(parent);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("todos-title-bar"));
    titleBar->setFixedHeight(kTitleBarHeight);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(24, 0, 24, 0);
    titleRow->addWidget(shell::createPlainLabel(QStringLiteral("我的待办"), theme.font(18, QFont::DemiBold),
                                                shell::appColorsOf(parent).text, titleBar));
    titleRow->addStretch(1);
    m_column->addWidget(titleBar);

    core::trackEvent(QStringLiteral("todo_list_viewed"));
    m_subscription =
        platform::providers().watch(todoListProvider, [this](const TodoListState& s) { show(s); });
    show(platform::providers().read(todoListProvider));

    // After the first frame: a quiet refresh of a list from a successful load, else a full load.
    QTimer::singleShot(0, this, [] {
        auto& todos = platform::providers().notifier(todoListProvider);
        const bool quiet = todos.state().hasValue() && !todos.lastLoadFailed();
        platform::detach(QString::fromLatin1(kTag), quiet ? todos.loadSilent() : todos.load());
    });
}

TodosPage::~TodosPage() = default;

void TodosPage::replaceContent(QWidget* content, Shown shown)
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_list = nullptr;
    m_model = nullptr;
    m_refreshArea = nullptr;
    m_content = content;
    m_shown = shown;
    m_column->addWidget(content, 1);
}

void TodosPage::show(const TodoListState& state)
{
    if (state.hasValue() && !state.groups.isEmpty()) {
        if (m_shown != Shown::list) {
            auto* area = static_cast<TodosRefreshArea*>(buildList());
            replaceContent(area, Shown::list);
            m_list = m_nextList;
            m_model = m_nextModel;
            m_refreshArea = area;
        }
        // A quiet refresh keeps the place the user scrolled to.
        const int scrolled = m_list->verticalScrollBar()->value();
        m_model->setGroups(state.groups, platform::appClock().now());
        QTimer::singleShot(0, m_list,
                           [list = m_list, scrolled] { list->verticalScrollBar()->setValue(scrolled); });
        return;
    }
    if (state.hasValue()) {
        if (m_shown != Shown::empty) {
            shell::EmptyStateContent empty{
                .icon = shell::AppIcon::checklist,
                .title = QStringLiteral("暂无待办"),
                .subtitle = QStringLiteral("会议纪要中的待办事项会自动汇总到这里"),
                .actionLabel = QStringLiteral("开始会议"),
                .onAction = [] { go(shell::locations::preMeeting); },
            };
            replaceContent(new shell::EmptyStateView(std::move(empty), QStringLiteral("todos-empty"), this),
                           Shown::empty);
        }
        return;
    }
    if (state.hasError()) {
        QString message;
        try {
            std::rethrow_exception(state.error);
        } catch (const core::QsException& error) {
            message = core::errorMessageFor(error);
        } catch (...) {
            message = QStringLiteral("加载失败，请重试");
            core::logError(QString::fromLatin1(kTag),
                           QStringLiteral("list load error: %1").arg(core::describeError(state.error)));
        }
        const std::exception_ptr error = state.error;
        replaceContent(new shell::ErrorView(
                           message, [] { platform::detach(QString::fromLatin1(kTag), loadTodos()); },
                           [error] { core::feedbackActionFor([](const QString& to) { go(to); }, error)(); },
                           this),
                       Shown::error);
        return;
    }
    if (m_shown != Shown::loading) {
        replaceContent(shell::buildLoadingView(this), Shown::loading);
    }
}

QWidget* TodosPage::buildList()
{
    auto* area = new TodosRefreshArea([]() { return loadTodos(); }, this);
    auto* holder = new QWidget(area);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(0);
    auto* list = new QListView(holder);
    list->setObjectName(QStringLiteral("todos-list"));
    list->setMaximumWidth(kListMaxWidth);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    auto* model = new TodoListModel(list);
    list->setModel(model);
    list->setItemDelegate(new TodoListDelegate(list));
    connect(list, &QListView::clicked, this, &TodosPage::openRow);
    row->addStretch(1);
    row->addWidget(list, 100);
    row->addStretch(1);
    area->setWidget(holder);
    m_nextList = list;
    m_nextModel = model;
    return area;
}

void TodosPage::openRow(const QModelIndex& index)
{
    const QString meetingId = index.data(TodoListModel::meetingIdRole).toString();
    if (index.isValid()) {
        go(shell::postMeetingLocation(meetingId));
    }
}

} // namespace norvale::review

#pragma once

// The action items page (key `page-todos`): the open items of all meetings grouped by meeting,
// each header and card opening its meeting. It shows todoListProvider's state and, after its first
// frame, refreshes it: quietly when a list from a successful load is there, else in full.

#include "kit/widgets/async_value_view.h"
#include "platform/async/stream.h"
#include "review/todos/todo_list_notifier.h"

#include <QWidget>

class QListView;

namespace norvale::review {

class TodoListModel;
class TodosRefreshArea;

class TodosPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = 56;
    static constexpr int kListMaxWidth = 820;

    explicit TodosPage(QWidget* parent = nullptr);
    ~TodosPage() override;

    // The list while groups are shown, else null.
    QListView* list() const { return m_content->dataWidget() != nullptr ? m_list : nullptr; }
    TodoListModel* model() const { return m_content->dataWidget() != nullptr ? m_model : nullptr; }
    TodosRefreshArea* refreshArea() const
    {
        return m_content->dataWidget() != nullptr ? m_refreshArea : nullptr;
    }

private:
    void show(const TodoListState& state);
    QWidget* buildList(QWidget* parent);
    void fillList(const QList<TodoGroup>& groups);
    void openRow(const QModelIndex& index);

    kit::AsyncValueView<QList<TodoGroup>>* m_content;
    QListView* m_list = nullptr;
    TodoListModel* m_model = nullptr;
    TodosRefreshArea* m_refreshArea = nullptr;

    // Declared last: it goes first.
    platform::Subscription m_subscription;
};

} // namespace norvale::review

#pragma once

// The action items page (key `page-todos`): the open items of all meetings grouped by meeting,
// each header and card opening its meeting. It shows todoListProvider's state and, after its first
// frame, refreshes it: quietly when a list from a successful load is there, else in full.

#include "platform/async/stream.h"
#include "review/todos/todo_list_notifier.h"

#include <QPointer>
#include <QWidget>

class QListView;
class QVBoxLayout;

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
    QListView* list() const { return m_list; }
    TodoListModel* model() const { return m_model; }
    TodosRefreshArea* refreshArea() const { return m_refreshArea; }

private:
    enum class Shown { none, loading, error, empty, list };
    void show(const TodoListState& state);
    void replaceContent(QWidget* content, Shown shown);
    QWidget* buildList();
    void openRow(const QModelIndex& index);

    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
    Shown m_shown = Shown::none;
    QListView* m_list = nullptr;
    TodoListModel* m_model = nullptr;
    TodosRefreshArea* m_refreshArea = nullptr;
    QListView* m_nextList = nullptr;
    TodoListModel* m_nextModel = nullptr;

    // Declared last: it goes first.
    platform::Subscription m_subscription;
};

} // namespace norvale::review

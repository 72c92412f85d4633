#pragma once

// The rows of the action items list: for each group a header, then its item cards. The list draws
// only the rows on screen; every row carries its key in kRowKeyRole.

#include "review/todos/todo_groups.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace norvale::review {

class TodoListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        kindRole = Qt::UserRole + 10, // RowKind
        meetingIdRole,
        deadlineKeyRole, // items: the key of the deadline text
        overdueRole,     // items: whether the deadline is drawn as overdue
        highPriorityRole,
    };
    enum class RowKind { header, item };

    explicit TodoListModel(QObject* parent = nullptr);

    // Replaces the rows; overdue is decided against `now`.
    void setGroups(QList<TodoGroup> groups, const QDateTime& now);
    const QList<TodoGroup>& groups() const { return m_groups; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    struct Row {
        RowKind kind;
        qsizetype group;
        qsizetype item; // -1 for a header
        bool overdue = false;
    };
    const Row& row(int index) const { return m_rows[std::size_t(index)]; }

private:
    QList<TodoGroup> m_groups;
    std::vector<Row> m_rows;
};

// The list of groups and items: by keys one Tab stop, the arrows going through headers and items,
// Enter opening the meeting of the row as a click does; a screen reader reads each row as a list
// item by its whole text (kit/painted_list.h).
class TodoListView final : public QListView {
    Q_OBJECT
public:
    // `open` runs for the row pressed, by click or Enter.
    TodoListView(std::function<void(const QModelIndex&)> open, QWidget* parent = nullptr);
};

// Draws the headers and cards, highlighted under the pointer.
class TodoListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kCardHeight = 78;

    explicit TodoListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const TodoGroup& group) const;
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const core::ActionItem& item,
                   bool overdue) const;
};

// "2026-01-05 · 3 项待办" for a group dated `groupDate` (local time).
QString todoGroupSubtitle(const TodoGroup& group);

} // namespace norvale::review

#pragma once

// The topics panel of the Q&A page (key `qa-topics-panel`): "新建对话", the search field and the
// topics grouped by date, each row with a menu to rename or delete its topic.

#include "core/records/review_records.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace norvale::review {

struct QaTopicsPanelActions {
    std::function<void(const QString& topicId)> onTopicSelected;
    std::function<void()> onCreateTopic;
    std::function<void(const QString& topicId)> onTopicDeleted;
};

class QaTopicsPanel final : public QWidget {
    Q_OBJECT
public:
    QaTopicsPanel(QList<core::QaTopic> topics, std::optional<QString> selectedTopicId, bool busy,
                  QaTopicsPanelActions actions, QWidget* parent = nullptr);

    // A rebuild by the page with new values; the search stays.
    void setValues(QList<core::QaTopic> topics, std::optional<QString> selectedTopicId, bool busy);

    const QString& searchQuery() const { return m_searchQuery; }
    // The topics shown, in the order shown.
    QStringList shownTopicIds() const;
    // The group labels shown, in order.
    QStringList shownGroups() const;

    // Opens the menu of `topicId`'s row (as its menu button does).
    void openTopicMenu(const QString& topicId);
    // The flows of the menu's two items.
    void renameTopic(const core::QaTopic& topic);
    void deleteTopic(const core::QaTopic& topic);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();
    const core::QaTopic* topicById(const QString& topicId) const;

    QList<core::QaTopic> m_topics;
    std::optional<QString> m_selectedTopicId;
    bool m_busy = false;
    QaTopicsPanelActions m_actions;
    QString m_searchQuery;

    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_rows;
    QStringList m_shownIds;
    QStringList m_shownGroups;
};

// The menu of a topic row: "重命名" and "删除" (key `qa-topic-menu-rename` and `qa-topic-menu-delete`).
class QaTopicMenu final : public QFrame {
    Q_OBJECT
public:
    QaTopicMenu(bool deleteEnabled, std::function<void(const QString& value)> onChosen, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace norvale::review

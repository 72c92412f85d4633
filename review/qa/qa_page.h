#pragma once

// The Q&A page (key `page-qa`): questions across all meetings, organised in topics. On the left the
// collapsible topics panel, on the right a header with the selected topic's title and the question
// panel for that topic with the scope "recent". It keeps one topic selected, creating one when the
// user has none (at most once for each run of empty lists while the page is shown, so a core that
// does not list a new topic cannot make the page create topics without end). A creation that failed
// is tried again when the page is shown again; "新建对话" always creates one.

#include "core/records/review_records.h"
#include "kit/widgets/async_value_view.h"
#include "platform/async/stream.h"
#include "platform/state/async_value.h"
#include "review/qa/qa_topics_panel.h"
#include "review/qa/rag_qa_panel.h"
#include "review/qa/rag_qa_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPropertyAnimation;
class QToolButton;
class QVBoxLayout;

namespace norvale::kit {
class ElidedLabel;
}

namespace norvale::review {

inline constexpr auto kQaPanelCollapsedKey = "qa_topics_panel_collapsed";

// The chat area: its column is kColumnWidth wide and centred when more than kCentreAbove pixels
// are available, else as wide as the area.
class QaChatArea final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 860;
    static constexpr int kCentreAbove = 1000;

    explicit QaChatArea(QWidget* parent = nullptr);
    QWidget* column() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_column;
};

// Holds the topics content at its full width and clips it while the area's width animates.
class QaTopicsArea final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownWidth = 264;

    explicit QaTopicsArea(QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QPointer<QWidget> m_content;
};

class QaPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    explicit QaPage(QWidget* parent = nullptr);
    ~QaPage() override;

    bool topicsPanelCollapsed() const { return m_topicsPanelCollapsed; }
    const std::optional<QString>& selectedTopicId() const { return m_selectedTopicId; }
    bool autoCreating() const { return m_autoCreating; }

    // Shows or hides the topics panel at once and stores the choice.
    void setTopicsPanelCollapsed(bool collapsed);
    // Creates a topic and selects it.
    void createTopic();
    // Keeps one topic of `topics` selected; see the class comment.
    void ensureTopicSelected(const QList<core::QaTopic>& topics);
    // Clears the selection when `topicId` is the selected topic.
    void onTopicDeleted(const QString& topicId);
    void selectTopic(const QString& topicId);

    QaTopicsArea* topicsArea() const { return m_topicsArea; }
    QaChatArea* chatArea() const { return m_chatArea; }
    QaTopicsPanel* topicsPanel() const { return m_topicsPanel; }
    RagQaPanel* questionPanel() const { return m_questionPanel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend struct QaPageFlows;

    void loadTopicsPanelCollapsed();
    void applyCollapsed(bool animate);
    void showTopics(const platform::AsyncValue<QList<core::QaTopic>>& topics);
    QWidget* buildTopicsPanel(const QList<core::QaTopic>& topics, QWidget* parent);
    void onControllerState(const RagQaState& state);
    void queueEnsureTopicSelected();
    void showSelection();
    QList<core::QaTopic> currentTopics() const;

    // QaPageState
    bool m_topicsPanelCollapsed = false;
    std::optional<QString> m_selectedTopicId;
    bool m_autoCreating = false;
    // An automatic creation ran since the last list that held topics.
    bool m_autoCreationSpent = false;
    // The last automatic creation failed; the next show tries again.
    bool m_autoCreationFailed = false;
    bool m_collapseToggled = false;
    bool m_sending = false;

    QaTopicsArea* m_topicsArea;
    QPropertyAnimation* m_widthAnimation;
    QaChatArea* m_chatArea;
    QToolButton* m_toggle;
    kit::ElidedLabel* m_title;
    QVBoxLayout* m_chatColumn;
    kit::AsyncValueView<QList<core::QaTopic>>* m_topicsView;
    QPointer<QaTopicsPanel> m_topicsPanel;
    QPointer<RagQaPanel> m_questionPanel;
    QPointer<QWidget> m_noTopic;

    // Declared last: they go first.
    platform::Subscription m_topicsSubscription;
    platform::Subscription m_controllerSubscription;
};

} // namespace norvale::review

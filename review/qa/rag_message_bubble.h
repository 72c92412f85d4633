#pragma once

#include "review/qa/rag_qa_state.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace norvale::review {

class RagAnswerView;
class RagThinkingIndicator;

// What a bubble's buttons do; each gets the bubble's index or what it needs.
struct RagBubbleActions {
    std::function<void(const QString& answer)> copy;
    std::function<void(int index)> retry;
    std::function<void()> openProxySettings;
    std::function<void(const QString& meetingId)> openMeeting;
};

// What a bubble shows for its message, the first that applies.
enum class RagBubbleContent {
    error,    // the error row; the partial text of a failed answer is not shown
    content,  // the question, or the answer as Markdown
    thinking, // the progress indicator of an answer awaited without text
};

RagBubbleContent ragBubbleContentFor(const RagQaMessage& message, RagThinkingStage stage);

// One message of the conversation (key "rag-msg-<index>"): questions at the right on the accent
// colour, answers at the left on the surface colour, the lower corner on its own side nearly square.
class RagMessageBubble : public QFrame {
    Q_OBJECT
public:
    RagMessageBubble(int index, RagBubbleActions actions, QWidget* parent = nullptr);

    int index() const { return m_index; }
    // Shows `message`; rebuilds only what changed (a growing answer only re-renders its text).
    void showMessage(const RagQaMessage& message, RagThinkingStage stage);
    RagBubbleContent content() const { return m_content; }
    bool isQuestion() const { return m_message.isUser(); }

    // A question's bubble is as wide as its text needs, up to its maximum width.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void buildError();
    void buildQuestion();
    void buildAnswer();
    void showAnswerExtras();
    void clearBody();

    int m_index;
    RagBubbleActions m_actions;
    RagQaMessage m_message;
    RagThinkingStage m_stage = RagThinkingStage::none;
    RagBubbleContent m_content = RagBubbleContent::content;
    bool m_built = false;

    QVBoxLayout* m_body;
    QPointer<QLabel> m_question;
    QPointer<RagAnswerView> m_answer;
    QPointer<RagThinkingIndicator> m_indicator;
    QPointer<QWidget> m_footer;
    QPointer<QWidget> m_chips;
};

} // namespace norvale::review

#pragma once

// The chat view of question answering: the conversation of one session with the streamed answer,
// the cited meetings as chips, failed answers with retry, and the question input with the
// deep-thinking switch. Hosts only construct it with the session id and the scope; everything it
// shows comes from ragQaControllerProvider, which it switches to its session.
//
// Leaving the panel is the host's business: a citation chip hands the cited meeting's id to
// `openMeeting` (the host goes to postMeetingLocation(id) through the router), and the proxy hint of
// a failed answer calls `openProxySettings`.

#include "kit/app_icons.h"
#include "platform/async/stream.h"
#include "review/qa/rag_qa_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace norvale::kit {
class AppSwitch;
class ElidedLabel;
} // namespace norvale::kit

namespace norvale::review {

class RagMessageBubble;
class RagQuestionInput;
class RagSendButton;

struct RagQaPanelHooks {
    // Opens the cited meeting `meetingId` (as the service sent it, not yet part of any path).
    std::function<void(const QString& meetingId)> openMeeting;
    // Opens the network proxy settings.
    std::function<void()> openProxySettings;
};

class RagQaPanel : public QWidget {
    Q_OBJECT
public:
    // The list follows a growing conversation while it is less than this far from its end.
    static constexpr int kFollowDistancePx = 120;
    // A bubble is at most this part of the window's width.
    static constexpr double kBubbleWidthShare = 0.85;
    static constexpr auto kCopyNotice = "\n\n——本回答由 AI 生成，仅供参考。";

    RagQaPanel(QString sessionId, QString scope, RagQaPanelHooks hooks = {}, QWidget* parent = nullptr);
    ~RagQaPanel() override;

    const QString& sessionId() const { return m_sessionId; }
    const QString& scope() const { return m_scope; }
    // What a host's rebuild with other values does: another session id is switched to after the
    // next frame and opens at its end; a new scope alone only changes the texts that depend on it.
    void setSession(QString sessionId, QString scope);

    // Sends `example`, or else the field's text; nothing while an answer streams or the session loads.
    void submitQuestion(std::optional<QString> example = std::nullopt);
    // Puts the answer with the AI notice on the clipboard and tells how that went.
    void copyAnswer(const QString& answer);

    QScrollArea* messageList() const { return m_list; }
    bool initialScrollDone() const { return m_initialScrollDone; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildEmptyView();
    void applyScopeTexts();
    void showState(const RagQaState& state);
    void showBubbles(const RagQaState& state);
    void updateBubbleWidths();
    void openAtEnd();

    QString m_sessionId;
    QString m_scope;
    RagQaPanelHooks m_hooks;
    bool m_initialScrollDone = false;
    // The reader is at the end of the list (less than kFollowDistancePx from it), so the list
    // stays there as it grows.
    bool m_followingEnd = true;

    QGridLayout* m_area;
    QScrollArea* m_list;
    QWidget* m_listContent;
    QVBoxLayout* m_listLayout;
    QList<RagMessageBubble*> m_bubbles;
    QPointer<QWidget> m_empty;
    QWidget* m_loading;
    kit::AppIconView* m_thinkingIcon;
    QLabel* m_thinkingLabel;
    kit::AppSwitch* m_thinkingToggle;
    kit::ElidedLabel* m_thinkingHint;
    RagQuestionInput* m_input;
    QWidget* m_inputField;
    RagSendButton* m_send;

    // Declared last: it goes first, so no state arrives at a half-destroyed panel.
    platform::Subscription m_stateSubscription;
};

} // namespace norvale::review

#pragma once

// The one question-answering controller of the application: the conversation of the current
// session, the streamed answer, its progress stages and watchdog, the sources it cites, the stored
// conversation of a session, the background wait for an answer the core is still producing, retries
// and the deep-thinking preference.
//
//     auto& qa = providers().notifier(ragQaControllerProvider);
//     platform::detach(QStringLiteral("rag_qa"), qa.switchSession(meetingId, QStringLiteral("current")));
//     m_sub = providers().watch(ragQaControllerProvider, [this](const RagQaState& s) { show(s); });
//
// Late events: every question has a number that sendQuestion, switchSession and disposal advance;
// a frame, error, end or watchdog of an older number is dropped, so the end of a finished answer's
// stream never touches the next question. History loads are numbered per session switch and the
// background wait per wait, likewise. Nothing runs once the controller is disposed (sign-out).

#include "core/api/api_port.h"
#include "core/api/api_providers.h"
#include "core/records/review_records.h"
#include "platform/async/stream.h"
#include "platform/state/provider_container.h"
#include "review/qa/rag_qa_state.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace norvale::platform {
class AppTimer;
} // namespace norvale::platform

namespace norvale::review {

// The stored turns of a session as messages: questions, answers and, when it is the last turn, a
// failure marker of the core as a failed answer ("[FAILED: ...]" elsewhere is dropped).
QList<RagQaMessage> mapHistoryTurns(const QList<core::QaHistoryTurn>& turns);

class RagQaController final : public platform::StateNotifier<RagQaState> {
public:
    static constexpr qint64 kAnswerWatchdogMs = 120'000;
    static constexpr qint64 kSearchingAfterMs = 4'000;
    static constexpr qint64 kComposingAfterMs = 10'000;
    static constexpr qint64 kFastPollMs = 5'000;
    static constexpr qint64 kGiveUpAfterMs = 120'000;
    static constexpr qint64 kSlowPollMs = 30'000;
    static constexpr qint64 kSlowPhaseMs = 600'000;
    static constexpr qint64 kHistoryLimit = 200;

    explicit RagQaController(std::shared_ptr<core::ApiPort> apiPort);
    ~RagQaController() override;

    // Sends a question in the current session. Nothing happens for a blank question, while an
    // answer streams or before any session is set. Completes once the stream is subscribed or the
    // failure is shown.
    QCoro::Task<> sendQuestion(QString question);
    // Shows the stored conversation of `sessionId`; the same id as now does nothing (the scope is
    // kept). Completes when the conversation is shown or the result was dropped.
    QCoro::Task<> switchSession(QString sessionId, QString scope);
    // Asks the question of the failed answer at `index` again.
    QCoro::Task<> retryAnswer(int index);
    void setThinkingEnabled(bool enabled);
    // Reads the stored preference, once per controller (again after a failed read).
    QCoro::Task<> loadThinkingPref();

    const std::optional<QString>& sessionId() const { return m_sessionId; }
    const QString& scope() const { return m_scope; }
    // Whether the background wait for a pending answer is running.
    bool isWaitingForPendingAnswer() const;

protected:
    void onDispose() override;

private:
    void onAnswerFrame(const QString& frame);
    void onErrorFrame(const QString& frame);
    void applyHitsFrame(const QString& frame);
    void onStreamError(std::exception_ptr error);
    void updateAnswer(const QString& content, bool streaming);
    void finishAnswer();
    void failAnswer(const QString& message, std::optional<core::QsErrorCode> code = std::nullopt);
    void setStage(RagThinkingStage stage);
    void startThinkingStages();
    void stopThinkingStages();
    void restartWatchdog();
    void onWatchdog();

    void startPendingPoll(const QString& sessionId);
    void cancelPendingPoll();
    void onPollTick();
    QCoro::Task<> pollPendingAnswer(QString sessionId, quint64 wait);
    QCoro::Task<> giveUpPendingAnswer(QString sessionId, quint64 wait);

    QCoro::Task<> persistThinkingPref(bool enabled);

    QString sessionText() const;

    std::shared_ptr<core::ApiPort> m_apiPort;
    std::optional<qint64> m_pendingSinceMs;
    std::optional<QString> m_sessionId;
    QString m_scope = QStringLiteral("current");
    QString m_answerBuffer;
    platform::Subscription m_answerSubscription;
    // The subscription of an answer finished by "[DONE]": forgotten, not cancelled, until its stream
    // ends by itself or the controller goes.
    platform::Subscription m_finishedAnswer;
    platform::AppTimer* m_answerWatchdog;
    platform::AppTimer* m_searchingTimer;
    platform::AppTimer* m_composingTimer;
    platform::AppTimer* m_pollTimer;
    platform::AppTimer* m_giveUpTimer;
    bool m_thinkingPrefLoaded = false;

    // The number of the current question; advanced by sendQuestion, switchSession and disposal.
    quint64 m_question = 0;
    // The question the running watchdog belongs to.
    quint64 m_watchdogQuestion = 0;
    // The number of the current session switch; advanced by switchSession and disposal.
    quint64 m_visit = 0;
    // The number of the current background wait; advanced when a wait starts or stops.
    quint64 m_wait = 0;
    QString m_pollSession;
    // Advanced by every change of the deep-thinking switch; a stored value read meanwhile loses.
    quint64 m_thinkingChoice = 0;
};

inline const platform::NotifierProvider<RagQaController> ragQaControllerProvider{
    QStringLiteral("ragQaControllerProvider"),
    [](platform::Ref ref) { return std::make_unique<RagQaController>(ref.read(core::apiPortProvider)); },
    platform::ProviderScope::user};

} // namespace norvale::review

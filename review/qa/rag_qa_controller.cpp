/*
 * Runs a question-and-answer conversation: it sends questions to the core, builds the answer from
 * streamed frames and reloads stored conversations. Control takes two paths, the live stream
 * (sendQuestion, then onAnswerFrame, then finishAnswer or failAnswer) and the background wait for
 * an answer not stored yet (startPendingPoll, then pollPendingAnswer and giveUpPendingAnswer).
 * sendQuestion stops the wait before it asks, and a poll changes nothing while a question is being
 * sent. Stream callbacks, the watchdog and history loads can report late, so they compare a number
 * taken when they started with the current one. switchSession must have set a session before a
 * question can be sent.
 */
#include "review/qa/rag_qa_controller.h"

#include "core/config/config_keys.h"
#include "core/errors/attempt.h"
#include "core/errors/error_messages.h"
#include "core/errors/qs_exception.h"
#include "core/log/logger.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/async/uncaught.h"
#include "review/qa/memory_hits.h"

#include <utility>

namespace norvale::review {

namespace {

const QString kTag = QStringLiteral("rag");

using core::attempt;
using core::Attempt;

// Texts shown in place of an answer: the general failure, the watchdog's timeout, the end of the
// background wait without an answer, and a stored failure marker as the last turn of a history.
const QString kAnswerFailed = QStringLiteral("回答失败，请重试");
const QString kAnswerTimedOut = QStringLiteral("回答超时，请重试");
const QString kAnswerNotReturned = QStringLiteral("回答未返回，请重试");
const QString kAnswerInterrupted = QStringLiteral("回答在后台生成时中断，请重试");

// Control frames share the stream with the answer text, so a frame is told apart by its exact
// form, and one that matches none of the stream's forms counts as text. The "[FAILED: " form is
// looked for in the stored history instead.
const QString kDoneFrame = QStringLiteral("[DONE]");
const QString kThinkingFrame = QStringLiteral("[THINKING]");
const QString kHitsPrefix = QStringLiteral("[HITS: ");
const QString kErrorPrefix = QStringLiteral("[ERROR: ");
const QString kFailedPrefix = QStringLiteral("[FAILED: ");

constexpr int kLoggedFrameLength = 200;

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A single-line text in `prefix` ... "]".
bool isBracketed(const QString& text, const QString& prefix)
{
    // The line break test keeps a longer piece of answer text that merely begins and ends like a
    // marker from being taken for one: "[ERROR: a]" matches, the same text with a break inside
    // does not.
    return text.startsWith(prefix) && text.endsWith(QLatin1Char(']')) && !holdsLineBreak(text);
}

// The first `limit` characters (code points) of `text`, or all of it when it is not longer.
QString firstCharacters(const QString& text, int limit)
{
    qsizetype end = 0;
    for (int count = 0; count < limit && end < text.size(); ++count) {
        // A code point outside the basic plane takes two UTF-16 units, and a cut between them
        // would leave half a character. For a letter, an emoji of two units and another letter, a
        // limit of 2 moves `end` from 0 to 1 to 3. A lone surrogate counts as one character.
        const bool pair =
            text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

QString describe(std::exception_ptr error)
{
    return platform::describeException(std::move(error));
}

using core::apiErrorMessage;

RagQaMessage withLast(const RagQaMessage& last, QString content, bool streaming)
{
    // Starts from a copy so that what the message already carries, such as citations from an
    // earlier hits frame, survives each new piece of text.
    RagQaMessage next = last;
    next.content = std::move(content);
    next.streaming = streaming;
    return next;
}

} // namespace

QList<RagQaMessage> mapHistoryTurns(const QList<core::QaHistoryTurn>& turns)
{
    QList<RagQaMessage> messages;
    messages.reserve(turns.size());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const core::QaHistoryTurn& turn = turns.at(i);
        RagQaMessage message;
        // Any role other than "user" is treated as the assistant's: either a failure marker or an
        // answer.
        if (turn.role == QStringLiteral("user")) {
            message = RagQaMessage::question(turn.text);
        } else if (isBracketed(turn.text, kFailedPrefix)) {
            // A marker followed by further turns is left out, so message indexes can differ from
            // turn indexes: user, marker, user, answer gives three messages. As the last turn it
            // becomes a failed answer, which also keeps switchSession from starting a wait, since
            // the list then does not end with a question.
            if (i != turns.size() - 1) {
                continue;
            }
            message = RagQaMessage::failed(kAnswerInterrupted);
        } else {
            message = RagQaMessage::answer(turn.text);
        }
        if (!turn.citations.isEmpty()) {
            QList<RagCitation> citations;
            citations.reserve(turn.citations.size());
            for (const core::QaHistoryCitation& citation : turn.citations) {
                citations.append(RagCitation{citation.meetingId, citation.meetingTitle});
            }
            message.citations = std::move(citations);
        }
        messages.append(std::move(message));
    }
    return messages;
}

RagQaController::RagQaController(std::shared_ptr<core::ApiPort> apiPort)
    : StateNotifier(RagQaState{}), m_apiPort(std::move(apiPort)),
      m_answerWatchdog(new platform::AppTimer(this)), m_searchingTimer(new platform::AppTimer(this)),
      m_composingTimer(new platform::AppTimer(this)), m_pollTimer(new platform::AppTimer(this)),
      m_giveUpTimer(new platform::AppTimer(this))
{
    // The timers are children: disposal deletes them, so none fires afterwards. Each also checks
    // what it belongs to, since a stopped timer's last tick may already be on its way.
    connect(m_answerWatchdog, &platform::AppTimer::timeout, this, [this] { onWatchdog(); });
    // The stages form a chain: this tick acts only on `reviewing` and the next timer's only on
    // `searching`. Once text or a failure has set the stage to `none`, a late tick cannot bring
    // the progress display back.
    connect(m_searchingTimer, &platform::AppTimer::timeout, this, [this] {
        if (!isDisposed() && state().thinkingStage == RagThinkingStage::reviewing) {
            setStage(RagThinkingStage::searching);
        }
    });
    connect(m_composingTimer, &platform::AppTimer::timeout, this, [this] {
        if (!isDisposed() && state().thinkingStage == RagThinkingStage::searching) {
            setStage(RagThinkingStage::composing);
        }
    });
    connect(m_pollTimer, &platform::AppTimer::timeout, this, [this] { onPollTick(); });
    connect(m_giveUpTimer, &platform::AppTimer::timeout, this, [this] {
        if (!isDisposed()) {
            // The session and wait number are passed by value as they are at this tick; the
            // coroutine compares them with the members again after it has been suspended.
            platform::detach(kTag, giveUpPendingAnswer(m_pollSession, m_wait));
        }
    });
}

RagQaController::~RagQaController() = default;

QString RagQaController::sessionText() const
{
    return m_sessionId.value_or(QString());
}

bool RagQaController::isWaitingForPendingAnswer() const
{
    // Both timers are started for the fast phase, while the slow phase after giving up has just
    // the poll timer, so either one means that a wait is running.
    return !isDisposed() && (m_pollTimer->isActive() || m_giveUpTimer->isActive());
}

// ---- asking ------------------------------------------------------------------------------------

QCoro::Task<> RagQaController::sendQuestion(QString question)
{
    const QString text = question.trimmed();
    // `sending` is set before the stream is opened, so a second call made meanwhile returns here
    // instead of asking twice.
    if (isDisposed() || text.isEmpty() || state().sending || !m_sessionId) {
        co_return;
    }
    RagQaState next = state();
    if (isWaitingForPendingAnswer()) {
        cancelPendingPoll();
        // The placeholder belongs to the unanswered stored question and would stay in the middle
        // of the list with nothing left to fill it. In the slow phase the last message is already
        // a failed answer, which stays.
        if (!next.messages.isEmpty() && next.messages.constLast().isPlaceholder()) {
            next.messages.removeLast();
            next.thinkingStage = RagThinkingStage::none;
        }
    }
    // From here on, callbacks of earlier questions no longer match and are dropped. The number
    // must advance before restartWatchdog, which records it.
    const quint64 asked = ++m_question;
    next.messages.append(RagQaMessage::question(text));
    // The answer's message must be last before any frame arrives: updateAnswer, applyHitsFrame and
    // failAnswer write to the last message and return if it is not the assistant's.
    next.messages.append(RagQaMessage::placeholder());
    next.sending = true;
    setState(std::move(next));

    restartWatchdog();
    startThinkingStages();

    platform::Stream<QString> stream;
    try {
        stream = m_apiPort->ragAsk(*m_sessionId, text, m_scope, state().thinkingEnabled);
    } catch (...) {
        // The call failed before any stream existed. Nothing was awaited, so this is still the
        // question being asked.
        const std::exception_ptr error = std::current_exception();
        // Errors for which apiErrorMessage has a text are shown with it and not logged here;
        // others are logged in detail while the user sees the general text.
        if (const std::optional<QString> message = apiErrorMessage(error)) {
            failAnswer(*message);
        } else {
            core::logError(kTag, QStringLiteral("ragAsk send failed: sessionId=") + sessionText(),
                           describe(error));
            failAnswer(kAnswerFailed);
        }
        co_return;
    }
    // Without this the new answer would begin with the text of the previous one, because
    // onAnswerFrame appends to the same buffer.
    m_answerBuffer.clear();
    // Cancelling a subscription takes effect at once, so no other question can come in between
    // here and the subscription below.
    m_answerSubscription.cancel();
    // The callbacks capture the number of their own question, so a stream that outlives it cannot
    // write into a later answer.
    m_answerSubscription = stream.listen(
        [this, asked](const QString& frame) {
            if (!isDisposed() && asked == m_question) {
                onAnswerFrame(frame);
            }
        },
        [this, asked](std::exception_ptr error) {
            if (!isDisposed() && asked == m_question) {
                onStreamError(std::move(error));
            }
        },
        [this, asked] {
            if (!isDisposed() && asked == m_question) {
                finishAnswer();
            }
        });
}

void RagQaController::onAnswerFrame(const QString& frame)
{
    // Control forms are tested before the text branch, or markers would end up in the answer. A
    // thinking frame only shows that the core is alive and buys more time; text does so too,
    // whereas a hits frame leaves the watchdog as it was.
    if (frame == kDoneFrame) {
        finishAnswer();
        return;
    }
    if (frame == kThinkingFrame) {
        restartWatchdog();
        return;
    }
    if (isBracketed(frame, kHitsPrefix)) {
        applyHitsFrame(frame);
        return;
    }
    if (isBracketed(frame, kErrorPrefix)) {
        onErrorFrame(frame);
        return;
    }
    m_answerBuffer.append(frame);
    // The whole text so far is passed on, not just the new piece, since updateAnswer replaces the
    // content.
    updateAnswer(m_answerBuffer, true);
    restartWatchdog();
}

void RagQaController::onErrorFrame(const QString& frame)
{
    // Cuts off the prefix and the closing bracket: "[ERROR: X|busy]" has 15 characters and a
    // prefix of 8, so mid(8, 6) gives "X|busy".
    const QString detail = frame.mid(kErrorPrefix.size(), frame.size() - kErrorPrefix.size() - 1);
    core::logError(kTag, QStringLiteral("ragAsk error frame: sessionId=") + sessionText() +
                             QStringLiteral(" detail=") + detail);
    std::optional<core::QsErrorCode> code;
    const qsizetype bar = detail.indexOf(QLatin1Char('|'));
    // Just the part before the first bar is looked up as a code, "X" in "X|busy". Without a bar,
    // or with one at position 0, no code is set and the general text is shown.
    if (bar > 0) {
        code = core::appErrorCodeFromString(detail.left(bar));
    }
    // The code's own text only: the service's words after the "|" are never shown.
    const QString message = code ? core::errorMessageFor(core::QsException(*code, QString())) : kAnswerFailed;
    failAnswer(message, code);
}

void RagQaController::applyHitsFrame(const QString& frame)
{
    const RagQaState& current = state();
    if (current.messages.isEmpty() || !current.messages.constLast().isAssistant()) {
        return;
    }
    const QString json = frame.mid(kHitsPrefix.size(), frame.size() - kHitsPrefix.size() - 1);
    HitsDecodeResult decoded = decodeMemoryHits(json);
    // Sources are an extra: a frame that cannot be decoded is logged, shortened, and the answer
    // goes on without changing its citations.
    if (!decoded.citations) {
        core::logError(kTag, QStringLiteral("hits frame parse failed: sessionId=") + sessionText() +
                                 QStringLiteral(" error=") + decoded.error + QStringLiteral(" frame=") +
                                 firstCharacters(frame, kLoggedFrameLength));
        return;
    }
    RagQaState next = current;
    next.messages.last().citations = std::move(*decoded.citations);
    setState(std::move(next));
}

void RagQaController::onStreamError(std::exception_ptr error)
{
    if (const std::optional<QString> message = apiErrorMessage(error)) {
        failAnswer(*message);
        return;
    }
    core::logError(kTag, QStringLiteral("ragAsk stream error: sessionId=") + sessionText(), describe(error));
    failAnswer(kAnswerFailed);
}

void RagQaController::updateAnswer(const QString& content, bool streaming)
{
    const RagQaState& current = state();
    if (current.messages.isEmpty() || !current.messages.constLast().isAssistant()) {
        return;
    }
    RagQaState next = current;
    // With empty content, as after an empty first frame, the progress stage and its timers are
    // left running.
    if (!content.isEmpty()) {
        // The first text ends the progress display.
        next.thinkingStage = RagThinkingStage::none;
        stopThinkingStages();
    }
    next.messages.last() = withLast(next.messages.constLast(), content, streaming);
    setState(std::move(next));
}

void RagQaController::finishAnswer()
{
    const RagQaState& current = state();
    // The error of a failed answer must stand: without this check the end of the stream could
    // overwrite it with the buffered text or with the general failure.
    const bool failedBefore = !current.messages.isEmpty() && current.messages.constLast().isAssistant() &&
                              current.messages.constLast().error.has_value();
    if (!failedBefore) {
        // A stream that ends without any text counts as a failure, so that no blank answer is left
        // behind.
        if (m_answerBuffer.isEmpty()) {
            core::logWarn(kTag, QStringLiteral("ragAsk empty answer: sessionId=") + sessionText());
            failAnswer(kAnswerFailed);
        } else {
            updateAnswer(m_answerBuffer, false);
        }
    }
    // Read again, because failAnswer or updateAnswer above has just replaced the state.
    RagQaState next = state();
    next.sending = false;
    next.thinkingStage = RagThinkingStage::none;
    setState(std::move(next));
    // Forgotten, not cancelled: the stream is over. (A second finish by the stream's own end
    // finds nothing left to forget.)
    if (m_answerSubscription.isActive()) {
        // Kept in a member of its own so that switchSession and onDispose can still cancel it,
        // while the next sendQuestion cancels just m_answerSubscription.
        m_finishedAnswer = std::move(m_answerSubscription);
    }
    m_answerWatchdog->stop();
    stopThinkingStages();
}

void RagQaController::failAnswer(const QString& message, std::optional<core::QsErrorCode> code)
{
    const RagQaState& current = state();
    if (current.messages.isEmpty() || !current.messages.constLast().isAssistant()) {
        return;
    }
    stopThinkingStages();
    RagQaState next = current;
    // Edits the last message in place, so partial text and citations stay in it although the
    // bubble shows the error. An error with `sending` false is what lets retryAnswer accept this
    // message.
    RagQaMessage& last = next.messages.last();
    last.streaming = false;
    last.error = message;
    last.errorCode = code;
    next.sending = false;
    next.thinkingStage = RagThinkingStage::none;
    setState(std::move(next));
    m_answerSubscription.cancel();
    m_answerWatchdog->stop();
}

// ---- stages and watchdog -----------------------------------------------------------------------

void RagQaController::setStage(RagThinkingStage stage)
{
    RagQaState next = state();
    next.thinkingStage = stage;
    setState(std::move(next));
}

void RagQaController::startThinkingStages()
{
    stopThinkingStages();
    setStage(RagThinkingStage::reviewing);
    // Both delays count from now: searching appears after 4 seconds and composing after 10, so
    // searching lasts about 6. Composing needs the earlier step to have happened, hence the order
    // of the two constants matters.
    m_searchingTimer->start(kSearchingAfterMs);
    m_composingTimer->start(kComposingAfterMs);
}

void RagQaController::stopThinkingStages()
{
    m_searchingTimer->stop();
    m_composingTimer->stop();
}

void RagQaController::restartWatchdog()
{
    // The watchdog measures silence, not the length of the answer: with a limit of 120 seconds,
    // text arriving at second 100 moves the deadline to second 220.
    m_watchdogQuestion = m_question;
    m_answerWatchdog->start(kAnswerWatchdogMs);
}

void RagQaController::onWatchdog()
{
    if (isDisposed() || m_watchdogQuestion != m_question) {
        return;
    }
    core::logError(kTag, QStringLiteral("ragAsk watchdog timeout: sessionId=") + sessionText());
    failAnswer(kAnswerTimedOut);
}

// ---- sessions ----------------------------------------------------------------------------------

QCoro::Task<> RagQaController::switchSession(QString sessionId, QString scope)
{
    if (isDisposed() || m_sessionId == sessionId) {
        co_return;
    }
    // Everything tied to the old session is stopped before the id changes, and the question number
    // advances as well, so a late frame cannot land in the new conversation.
    m_answerSubscription.cancel();
    m_finishedAnswer.cancel();
    m_answerWatchdog->stop();
    stopThinkingStages();
    cancelPendingPoll();
    ++m_question;
    const quint64 visit = ++m_visit;
    m_sessionId = sessionId;
    m_scope = scope;
    // Starts from a fresh state so nothing of the old conversation remains; the deep-thinking
    // choice is carried over because it does not belong to a session.
    RagQaState cleared;
    cleared.loading = true;
    cleared.thinkingEnabled = state().thinkingEnabled;
    setState(std::move(cleared));

    // Taken before the suspension, since the controller may be gone on resuming; `alive` must be
    // tested before any member is read.
    const platform::AliveToken alive = aliveToken();
    QCoro::Task<Attempt<QList<core::QaHistoryTurn>>> loading = attempt<QList<core::QaHistoryTurn>>(
        [this, sessionId] { return m_apiPort->chatHistoryLoad(sessionId, kHistoryLimit); });
    const Attempt<QList<core::QaHistoryTurn>> turns = co_await std::move(loading);
    // The visit number is compared rather than the session id: after switching from A to B and
    // back to A, the first load of A would match by id but not by number.
    if (!alive || visit != m_visit) {
        co_return;
    }
    if (!turns.ok()) {
        core::logWarn(kTag, QStringLiteral("chatHistoryLoad failed: sessionId=") + sessionId +
                                QStringLiteral(" error=") + describe(turns.error));
        RagQaState empty;
        empty.thinkingEnabled = state().thinkingEnabled;
        setState(std::move(empty));
        co_return;
    }
    // Read after the load, so a deep-thinking choice made meanwhile is kept.
    RagQaState next = state();
    next.messages = mapHistoryTurns(*turns.value);
    next.loading = false;
    if (!next.messages.isEmpty() && next.messages.constLast().isUser()) {
        // The core is still producing the answer, or never stored it.
        next.messages.append(RagQaMessage::placeholder());
        // The stage is set directly, without the stage timers, since it is unknown how long the
        // core has been working. `sending` is not set, so a new question can still be asked and
        // ends the wait.
        next.thinkingStage = RagThinkingStage::composing;
        setState(std::move(next));
        startPendingPoll(sessionId);
        co_return;
    }
    setState(std::move(next));
}

QCoro::Task<> RagQaController::retryAnswer(int index)
{
    const RagQaState& current = state();
    // Index 0 is refused because the question is taken from the message just before the failed
    // answer.
    if (isDisposed() || current.sending || index <= 0 || index >= current.messages.size()) {
        co_return;
    }
    const RagQaMessage& failed = current.messages.at(index);
    const RagQaMessage& asked = current.messages.at(index - 1);
    if (!failed.isAssistant() || !failed.error || !asked.isUser()) {
        co_return;
    }
    // A copy, because `current`, `failed` and `asked` refer to the state that setState replaces
    // below.
    const QString question = asked.content;
    if (index == current.messages.size() - 1) {
        RagQaState next = current;
        // Removes the question and its failed answer, which sendQuestion appends anew: of four
        // messages with index 3, two remain and then become four again. A failure further up stays
        // in place and its question is asked again at the end.
        next.messages.resize(index - 1);
        setState(std::move(next));
    }
    QCoro::Task<> sending = sendQuestion(question);
    co_await std::move(sending);
}

// ---- background wait for a pending answer ------------------------------------------------------

void RagQaController::startPendingPoll(const QString& sessionId)
{
    cancelPendingPoll();
    ++m_wait;
    m_pollSession = sessionId;
    // A tick every 5 seconds until giveUpPendingAnswer takes over at 120 seconds and slows the
    // same timer down.
    m_pollTimer->start(kFastPollMs, true);
    m_giveUpTimer->start(kGiveUpAfterMs);
}

void RagQaController::cancelPendingPoll()
{
    m_pollTimer->stop();
    m_giveUpTimer->stop();
    // A set value marks the slow phase, so it has to go with the wait; otherwise a later wait
    // could be ended by the age of this one.
    m_pendingSinceMs.reset();
    ++m_wait;
}

void RagQaController::onPollTick()
{
    if (!isDisposed()) {
        platform::detach(kTag, pollPendingAnswer(m_pollSession, m_wait));
    }
}

QCoro::Task<> RagQaController::pollPendingAnswer(QString sessionId, quint64 wait)
{
    if (isDisposed() || wait != m_wait || m_sessionId != sessionId || state().sending) {
        co_return;
    }
    // Applies in the slow phase alone, where the time of giving up is set: a tick 600 seconds
    // after it still loads, a later one ends the wait for good.
    if (m_pendingSinceMs && platform::appClock().nowMs() - *m_pendingSinceMs > kSlowPhaseMs) {
        cancelPendingPoll();
        co_return;
    }
    const platform::AliveToken alive = aliveToken();
    QCoro::Task<Attempt<QList<core::QaHistoryTurn>>> loading = attempt<QList<core::QaHistoryTurn>>(
        [this, sessionId] { return m_apiPort->chatHistoryLoad(sessionId, kHistoryLimit); });
    const Attempt<QList<core::QaHistoryTurn>> turns = co_await std::move(loading);
    // Loads can overlap when one takes longer than the poll interval. The first to find an answer
    // advances the wait number through cancelPendingPoll, and the others stop here.
    if (!alive || wait != m_wait || m_sessionId != sessionId) {
        co_return;
    }
    if (!turns.ok()) {
        // The wait goes on.
        core::logWarn(kTag, QStringLiteral("background poll failed: sessionId=") + sessionId +
                                QStringLiteral(" error=") + describe(turns.error));
        co_return;
    }
    // A question sent while the history was loading now owns the list, which must not be replaced
    // under its stream.
    if (state().sending) {
        co_return;
    }
    QList<RagQaMessage> messages = mapHistoryTurns(*turns.value);
    // A question at the end means no answer is stored yet. Any other ending, an empty history or a
    // failed answer included, ends the wait and becomes the conversation.
    if (!messages.isEmpty() && messages.constLast().isUser()) {
        co_return; // still pending
    }
    cancelPendingPoll();
    RagQaState next = state();
    next.messages = std::move(messages);
    next.loading = false;
    next.thinkingStage = RagThinkingStage::none;
    setState(std::move(next));
}

QCoro::Task<> RagQaController::giveUpPendingAnswer(QString sessionId, quint64 wait)
{
    if (isDisposed() || wait != m_wait || m_sessionId != sessionId) {
        co_return;
    }
    const platform::AliveToken alive = aliveToken();
    // One last load before giving up. If it finds the answer, it cancels the wait, the number no
    // longer matches and the check below leaves the answer alone.
    QCoro::Task<> polling = pollPendingAnswer(sessionId, wait);
    co_await std::move(polling);
    if (!alive || wait != m_wait || m_sessionId != sessionId || state().sending) {
        co_return;
    }
    const RagQaState& current = state();
    if (current.messages.isEmpty()) {
        co_return;
    }
    const RagQaMessage& last = current.messages.constLast();
    // Replaces just an answer that is still awaited, not a finished or already failed one.
    if (!last.isAssistant() || !last.streaming || last.error) {
        co_return;
    }
    RagQaState next = current;
    next.messages.last() = RagQaMessage::failed(kAnswerNotReturned);
    next.thinkingStage = RagThinkingStage::none;
    setState(std::move(next));
    // The slow phase: the stored answer may still come and then replaces the failure.
    m_pendingSinceMs = platform::appClock().nowMs();
    m_pollTimer->start(kSlowPollMs, true);
}

// ---- deep thinking -----------------------------------------------------------------------------

void RagQaController::setThinkingEnabled(bool enabled)
{
    if (isDisposed() || enabled == state().thinkingEnabled) {
        return;
    }
    // Advanced even if storing the value fails later, so that a read still under way in
    // loadThinkingPref cannot undo what the user chose. The switch changes at once; a failed store
    // is merely logged.
    ++m_thinkingChoice;
    RagQaState next = state();
    next.thinkingEnabled = enabled;
    setState(std::move(next));
    platform::detach(kTag, persistThinkingPref(enabled));
}

QCoro::Task<> RagQaController::persistThinkingPref(bool enabled)
{
    const platform::AliveToken alive = aliveToken();
    QCoro::Task<Attempt<void>> storing = attempt<void>([this, enabled] {
        return m_apiPort->configSet(QString::fromLatin1(core::config_keys::ragThinking),
                                    enabled ? QStringLiteral("1") : QStringLiteral("0"));
    });
    const Attempt<void> stored = co_await std::move(storing);
    if (alive && !stored.ok()) {
        core::logError(kTag, QStringLiteral("persist thinking pref failed: ") + describe(stored.error));
    }
}

QCoro::Task<> RagQaController::loadThinkingPref()
{
    if (isDisposed() || m_thinkingPrefLoaded) {
        co_return;
    }
    // Set before the read, so a second call during it returns at once; a failed read clears it
    // again to allow another try.
    m_thinkingPrefLoaded = true;
    const quint64 choice = m_thinkingChoice;
    const platform::AliveToken alive = aliveToken();
    QCoro::Task<Attempt<std::optional<QString>>> reading = attempt<std::optional<QString>>(
        [this] { return m_apiPort->configGet(QString::fromLatin1(core::config_keys::ragThinking)); });
    const Attempt<std::optional<QString>> stored = co_await std::move(reading);
    if (!alive) {
        co_return;
    }
    if (!stored.ok()) {
        m_thinkingPrefLoaded = false;
        core::logError(kTag, QStringLiteral("load thinking pref failed: ") + describe(stored.error));
        co_return;
    }
    if (choice != m_thinkingChoice) {
        co_return; // the user's choice, made while the stored value was read, stands
    }
    RagQaState next = state();
    // Matches the "1" written by persistThinkingPref; a missing value or any other text means off.
    next.thinkingEnabled = *stored.value == QStringLiteral("1");
    setState(std::move(next));
}

// ---- disposal ----------------------------------------------------------------------------------

void RagQaController::onDispose()
{
    m_answerWatchdog->stop();
    stopThinkingStages();
    cancelPendingPoll();
    m_answerSubscription.cancel();
    m_finishedAnswer.cancel();
    // Without a session sendQuestion returns at once. Advancing the question and visit numbers,
    // and the wait number through cancelPendingPoll, makes late callbacks and loads fail their
    // comparison.
    m_sessionId.reset();
    ++m_question;
    ++m_visit;
    // Nothing calls the core any more; a reply still on its way finds the controller disposed.
    m_apiPort.reset();
}

} // namespace norvale::review

// Time in the controller, in virtual time: the watchdog, the progress stages and the background wait
// for an answer the core is still producing.
#include "rag_qa_test_support.h"

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;

namespace {

// Virtual time is counted in milliseconds, so durations here are multiples of this: 19 * kSecond +
// 999 stops one millisecond short of 20 s.
constexpr qint64 kSecond = 1000;
// The error of a question asked here whose frames stop coming. An answer that was only waited for
// in the background fails with kNotReturned instead.
const QString kTimedOut = QStringLiteral("回答超时，请重试");
const QString kNotReturned = QStringLiteral("回答未返回，请重试");

} // namespace

// Five steps of 100 s each stay below the 120 s limit, so the answer survives 500 s only if each
// [THINKING] restarts the watchdog.
TEST_F(RagQaTest, ThinkingFramesKeepAnAnswerAliveAndHitsFramesDoNot)
{
    open();
    ask();
    const QString hits = QStringLiteral("[HITS: []]");
    for (int i = 0; i < 5; ++i) {
        advance(100 * kSecond);
        answers().add(QStringLiteral("[THINKING]"));
    }
    EXPECT_TRUE(state().sending) << "500 s of [THINKING] frames every 100 s";
    EXPECT_TRUE(last().streaming);

    // From here only hits frames: the answer times out 120 s after the last [THINKING].
    advance(100 * kSecond);
    answers().add(hits);
    // 100 s and 19.999 s make 119.999 s since the last [THINKING]. Had the hits frame restarted
    // the watchdog, the next millisecond would not end the answer.
    advance(19 * kSecond + 999);
    EXPECT_TRUE(state().sending) << "119.999 s after the last [THINKING] frame";
    advance(1);
    EXPECT_FALSE(state().sending);
    EXPECT_EQ(last().error, kTimedOut);
    EXPECT_EQ(last().citations, QList<RagCitation>{});
    // The time-out also lets go of the answer's stream, so a late frame finds no listener.
    EXPECT_FALSE(answers().hasListeners());
    EXPECT_EQ(log.problems(), QStringList{"error rag | ragAsk watchdog timeout: sessionId=m-1"});
}

// The text comes at 110 s, so the limit moves from 120 s to 230 s after the question: 229 s is
// still sending, 230 s is not.
TEST_F(RagQaTest, TextFramesRestartTheWatchdog)
{
    open();
    ask();
    advance(110 * kSecond);
    answers().add(QStringLiteral("第一段"));
    advance(119 * kSecond);
    EXPECT_TRUE(state().sending);
    EXPECT_EQ(last().content, QStringLiteral("第一段"));
    advance(1 * kSecond);
    EXPECT_EQ(last().error, kTimedOut);
    EXPECT_EQ(last().content, QStringLiteral("第一段")) << "the text received so far is kept";
}

TEST_F(RagQaTest, StagesMoveOnAtFourAndTenSecondsUntilTextArrives)
{
    open();
    ask();
    const struct {
        qint64 atMs;
        RagThinkingStage stage;
    } steps[] = {
        {0, RagThinkingStage::reviewing},      {3'900, RagThinkingStage::reviewing},
        {4'000, RagThinkingStage::searching},  {9'999, RagThinkingStage::searching},
        {10'000, RagThinkingStage::composing}, {60'000, RagThinkingStage::composing},
    };
    // The times are absolute and must rise, as the clock only moves forward. The last one, 60 s,
    // stays under the 120 s watchdog, which would otherwise end the answer.
    for (const auto& step : steps) {
        advanceTo(step.atMs);
        EXPECT_EQ(state().thinkingStage, step.stage) << step.atMs << " ms";
    }
    answers().add(QStringLiteral("答"));
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);

    // Text before the 4th second: no stage comes back later.
    ASSERT_TRUE(finish(qa().switchSession(QStringLiteral("m-2"), QStringLiteral("current"))));
    ask();
    advance(2 * kSecond);
    answers().add(QStringLiteral("快"));
    // 22 s after the question, both stage changes (4 s and 10 s) would have been due.
    advance(20 * kSecond);
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);
}

TEST_F(RagQaTest, APendingAnswerIsWaitedForInTheBackground)
{
    const QList<core::QaHistoryTurn> pending{question("A?"), answer("A."), question("B?")};
    const QList<core::QaHistoryTurn> answered{question("A?"), answer("A."), question("B?"), answer("B.")};
    // Polls come each 5 s up to the give-up at 120 s, then each 30 s. An answer stored at 61 s is
    // missed by the poll at 60 s and found at 65 s; one stored at 300.001 s is missed at 300 s and
    // found at 330 s.
    const struct {
        const char* name;
        std::optional<qint64> storedAtMs; // none: never stored
        // What the last message is at these times.
        std::vector<std::pair<qint64, RagQaMessage>> expected;
    } cases[] = {
        {"stored 60 s later: the next 5 s poll shows it",
         61 * kSecond,
         {{60 * kSecond, RagQaMessage::placeholder()}, {65 * kSecond, RagQaMessage::answer("B.")}}},
        {"stored 300 s later: failed from the 120th second, replaced at the next 30 s poll",
         300 * kSecond + 1,
         {{119 * kSecond, RagQaMessage::placeholder()},
          {120 * kSecond, RagQaMessage::failed(kNotReturned)},
          {300 * kSecond, RagQaMessage::failed(kNotReturned)},
          {330 * kSecond, RagQaMessage::answer("B.")}}},
        {"never stored",
         std::nullopt,
         {{120 * kSecond, RagQaMessage::failed(kNotReturned)},
          {2000 * kSecond, RagQaMessage::failed(kNotReturned)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock runs on from case to case, so the times of a case count from its own start.
        const qint64 start = clock->nowMs();
        const std::optional<qint64> storedAt = c.storedAtMs;
        // The reply is worked out from the clock at each request, so one handler serves the first
        // load and the polls after it.
        history().handle([&, start, storedAt](const QString&, qint64) {
            return storedAt && clock->nowMs() - start >= *storedAt ? answered : pending;
        });
        ASSERT_TRUE(finish(qa().switchSession(QStringLiteral("wait-") + c.name, QStringLiteral("current"))));
        // Three stored turns and a placeholder, which the controller adds because the last turn is
        // a question without an answer.
        ASSERT_EQ(state().messages.size(), 4);
        EXPECT_EQ(last(), RagQaMessage::placeholder());
        EXPECT_EQ(state().thinkingStage, RagThinkingStage::composing);
        // Waiting in the background does not count as sending, so a new question can be asked
        // meanwhile.
        EXPECT_FALSE(state().sending);
        for (const auto& [atMs, message] : c.expected) {
            advanceTo(start + atMs);
            EXPECT_EQ(last(), message) << atMs << " ms: " << toText(last()).toStdString();
        }
        EXPECT_FALSE(qa().isWaitingForPendingAnswer());
        if (!c.storedAtMs) {
            EXPECT_EQ(state().thinkingStage, RagThinkingStage::none);
        }
        history().reply({});
    }
}

// The give-up is at 120 s. Polls 30 s apart up to 720 s make 600 / 30 = 20 requests; at 750 s, 630
// s have passed, and the wait ends without a request.
TEST_F(RagQaTest, TheSlowPhaseEndsAtTheFirstPollMoreThan600SecondsAfterTheGiveUp)
{
    history().reply({question("A?")});
    ASSERT_TRUE(finish(qa().switchSession(QStringLiteral("m-1"), QStringLiteral("current"))));
    advanceTo(120 * kSecond);
    // Taken at the give-up, so the first load and the 5 s polls are left out of the count.
    const std::size_t atGiveUp = historyLoads();
    // Slow polls at 150, 180, ... 720 s (600 s after the give-up is not more than 600 s).
    advanceTo(720 * kSecond);
    EXPECT_EQ(historyLoads() - atGiveUp, 20u);
    EXPECT_TRUE(qa().isWaitingForPendingAnswer());
    advanceTo(750 * kSecond);
    EXPECT_EQ(historyLoads() - atGiveUp, 20u) << "the poll at 750 s makes no request";
    EXPECT_FALSE(qa().isWaitingForPendingAnswer());
    advanceTo(3000 * kSecond);
    EXPECT_EQ(historyLoads() - atGiveUp, 20u);
    EXPECT_EQ(last(), RagQaMessage::failed(kNotReturned));
}

TEST_F(RagQaTest, AFailedPollIsLoggedAndTheWaitGoesOn)
{
    // The replies are used up in order: this one by the session's load, the failure by the poll at
    // 5 s, the lasting reply by the poll at 10 s.
    history().replyOnce({question("A?")});
    ASSERT_TRUE(finish(qa().switchSession(QStringLiteral("m-1"), QStringLiteral("current"))));
    history().failOnce(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    history().reply({question("A?"), answer("A.")});
    advance(5 * kSecond);
    EXPECT_EQ(last(), RagQaMessage::placeholder());
    ASSERT_EQ(log.problems().size(), 1);
    EXPECT_TRUE(log.problems().at(0).startsWith("warn rag | background poll failed: sessionId=m-1 error="));
    advance(5 * kSecond);
    EXPECT_EQ(last(), RagQaMessage::answer("A."));
    EXPECT_FALSE(qa().isWaitingForPendingAnswer());
}

TEST_F(RagQaTest, AskingDuringTheWaitEndsItAndReplacesThePlaceholder)
{
    open(QStringLiteral("m-1"), {question("A?")});
    ASSERT_TRUE(qa().isWaitingForPendingAnswer());
    // The answer to the first question is in the history now, so a poll that still ran would bring
    // it into the list.
    history().reply({question("A?"), answer("A.")});
    ask(QStringLiteral("B?"));
    EXPECT_FALSE(qa().isWaitingForPendingAnswer());
    // The placeholder of the first question is gone, not failed: the two questions stand next to
    // each other and only the new one has a placeholder.
    ASSERT_EQ(state().messages.size(), 3);
    EXPECT_EQ(state().messages.at(0), RagQaMessage::question("A?"));
    EXPECT_EQ(state().messages.at(1), RagQaMessage::question("B?"));
    EXPECT_EQ(state().messages.at(2), RagQaMessage::placeholder());
    const std::size_t loads = historyLoads();
    // 200 s also run past the 120 s watchdog of the new question, so its time-out starts no poll
    // either.
    advance(200 * kSecond);
    EXPECT_EQ(historyLoads(), loads) << "no poll after the question";
}

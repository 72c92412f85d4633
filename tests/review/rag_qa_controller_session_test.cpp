// Sessions and what outlives a question: stored conversations, retries, late events of streams and
// loads that something newer has overtaken, the deep-thinking preference and disposal.
#include "core/bridge/core_errors.h"
#include "rag_qa_test_support.h"

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;

namespace {

// Shown when the last stored turn is a failure marker. It differs from the general failure text of
// a live stream.
const QString kInterrupted = QStringLiteral("回答在后台生成时中断，请重试");

// A braced list has no type of its own and cannot be passed to EXPECT_EQ directly, so this gives
// it one.
QList<RagQaMessage> messages(std::initializer_list<RagQaMessage> items)
{
    return QList<RagQaMessage>(items);
}

// Works on its own copy of the message, so a finished answer can be given citations inside an
// expression.
RagQaMessage cited(RagQaMessage message, QList<RagCitation> citations)
{
    message.citations = std::move(citations);
    return message;
}

} // namespace

TEST_F(RagQaTest, StoredTurnsBecomeTheConversation)
{
    // Only the first two values, the meeting's id and title, are expected in the message's
    // citation; the others are left behind on loading.
    const core::QaHistoryCitation weekly{"m-9", "周会", 1, 2, "摘录"};
    // The position of a failure marker decides its fate. In the middle it disappears, which leaves
    // questions A and B next to each other; at the end it becomes a failed answer that can be
    // retried. As with live frames, a line break inside makes it ordinary text.
    const struct {
        const char* name;
        QList<core::QaHistoryTurn> turns;
        QList<RagQaMessage> expected;
    } cases[] = {
        {"nothing stored", {}, {}},
        {"a failure marker in the middle is dropped",
         {question("A"), answer("[FAILED: upstream]"), question("B"), answer("C")},
         messages({RagQaMessage::question("A"), RagQaMessage::question("B"), RagQaMessage::answer("C")})},
        {"a last failure marker is a failed answer",
         {question("A"), answer("[FAILED: upstream]")},
         messages({RagQaMessage::question("A"), RagQaMessage::failed(kInterrupted)})},
        {"a marker-like answer over two lines is an answer",
         {question("A"), answer("[FAILED: x\n]")},
         messages({RagQaMessage::question("A"), RagQaMessage::answer("[FAILED: x\n]")})},
        {"citations of a turn, an empty list none",
         {question("A"), answer("见 [1]", {weekly}), question("B"), answer("无")},
         messages({RagQaMessage::question("A"), cited(RagQaMessage::answer("见 [1]"), {{"m-9", "周会"}}),
                   RagQaMessage::question("B"), RagQaMessage::answer("无")})},
    };
    int session = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("s-") + QString::number(++session), c.turns);
        EXPECT_EQ(state().messages, c.expected);
        EXPECT_FALSE(state().loading);
        // None of these conversations ends in an unanswered question, so there is no answer to
        // wait for.
        EXPECT_FALSE(qa().isWaitingForPendingAnswer());
    }
    EXPECT_EQ(std::get<1>(history().lastCall()), 200);
}

TEST_F(RagQaTest, SwitchingSessions)
{
    // Holding the load keeps the switch unfinished, which makes the loading state visible before
    // any turns arrive.
    history().holdOnce();
    QCoro::Task<> switching = qa().switchSession(QStringLiteral("m-1"), QStringLiteral("current"));
    EXPECT_TRUE(state().loading);
    EXPECT_TRUE(state().messages.isEmpty());
    history().release(0, {question("A"), answer("B")});
    ASSERT_TRUE(finish(std::move(switching)));
    EXPECT_FALSE(state().loading);
    EXPECT_EQ(state().messages.size(), 2);

    // The same id again: no reload, and the scope is kept.
    const std::size_t loads = historyLoads();
    // The other scope is passed on purpose: a switch to the open session is ignored as a whole, so
    // the scope does not change either.
    ASSERT_TRUE(finish(qa().switchSession(QStringLiteral("m-1"), QStringLiteral("recent"))));
    EXPECT_EQ(historyLoads(), loads);
    EXPECT_EQ(qa().scope(), QStringLiteral("current"));

    // Away while an answer streams: the stream is cancelled and its late frames are dropped.
    ask(QStringLiteral("C?"));
    answers().add(QStringLiteral("部分"));
    // The reference is taken before the switch so that this very stream can still be fed after the
    // controller has left it.
    auto& stream = answers().latest();
    open(QStringLiteral("m-2"), {question("X"), answer("Y")});
    EXPECT_FALSE(stream.hasListeners());
    stream.add(QStringLiteral("迟到的"));
    EXPECT_EQ(state().messages, messages({RagQaMessage::question("X"), RagQaMessage::answer("Y")}));
    EXPECT_FALSE(state().sending);

    // Back: the stored conversation, with the question still unanswered there waited for.
    open(QStringLiteral("m-1"), {question("A"), answer("B"), question("C?")});
    // The stored conversation ends with a question, so a placeholder is added behind it. The
    // composing stage and the waiting flag mark it as an answer made elsewhere, not one streaming
    // here.
    EXPECT_EQ(state().messages.constLast(), RagQaMessage::placeholder());
    EXPECT_EQ(state().thinkingStage, RagThinkingStage::composing);
    EXPECT_TRUE(qa().isWaitingForPendingAnswer());

    // A failed load: an empty conversation and a warning.
    history().failOnce(QStringLiteral("VAULT_LOCKED"), QStringLiteral("locked"));
    ASSERT_TRUE(finish(qa().switchSession(QStringLiteral("m-3"), QStringLiteral("current"))));
    // Comparing with a default state also proves that nothing of m-1 remains: its messages, its
    // stage and its loading flag are all gone.
    EXPECT_EQ(state(), RagQaState{});
    EXPECT_FALSE(qa().isWaitingForPendingAnswer());
    EXPECT_TRUE(
        log.problems().constLast().startsWith("warn rag | chatHistoryLoad failed: sessionId=m-3 error="));
}

// The first and the third switch share an id, so comparing session ids is not enough to recognise
// the first load as outdated. Each switch has to be told apart from the others.
TEST_F(RagQaTest, LateLoadsOfAnEarlierSwitchAreDropped)
{
    // A, then B, then A again, each load held: only the last switch's turns are shown.
    history().hold();
    QCoro::Task<> first = qa().switchSession(QStringLiteral("A"), QStringLiteral("current"));
    QCoro::Task<> second = qa().switchSession(QStringLiteral("B"), QStringLiteral("current"));
    QCoro::Task<> third = qa().switchSession(QStringLiteral("A"), QStringLiteral("current"));
    // The index follows the order of the held calls, so 2 is the last switch. It is answered
    // first, and the two outdated loads then arrive on top of a conversation already shown.
    history().release(2, {question("新")});
    ASSERT_TRUE(finish(std::move(third)));
    history().release(1, {question("B 的")});
    history().release(0, {question("旧"), answer("旧答")});
    ASSERT_TRUE(finish(std::move(second)));
    ASSERT_TRUE(finish(std::move(first)));
    // The outdated load for A ends with an answer. Had it been used, the placeholder and the
    // waiting would be gone.
    EXPECT_EQ(state().messages, messages({RagQaMessage::question("新"), RagQaMessage::placeholder()}));
    EXPECT_TRUE(qa().isWaitingForPendingAnswer());
}

TEST_F(RagQaTest, TheEndOfAFinishedAnswersStreamLeavesTheNextQuestionAlone)
{
    open();
    ask(QStringLiteral("第一问"));
    answers().add(QStringLiteral("第一答"));
    answers().add(QStringLiteral("[DONE]"));
    // Taken before the second question, because afterwards latest() means the new stream.
    auto& firstStream = answers().latest();
    ask(QStringLiteral("第二问"));
    // [DONE] finishes the answer but does not close its stream, so the first stream is still open
    // next to the second.
    ASSERT_EQ(answers().openCount(), 2u);
    answers().add(QStringLiteral("第二"));
    // Late text and a late end both arrive on the old stream. If they were applied to the current
    // answer, 第二 would gain foreign text or be finished too early.
    firstStream.add(QStringLiteral("旧的"));
    firstStream.close();
    EXPECT_TRUE(state().sending);
    EXPECT_EQ(last().content, QStringLiteral("第二"));
    EXPECT_TRUE(last().streaming);
    EXPECT_FALSE(last().error);
    EXPECT_TRUE(answers().hasListeners()) << "the second question's stream is still heard";
    answers().add(QStringLiteral("答"));
    answers().add(QStringLiteral("[DONE]"));
    EXPECT_EQ(state().messages, messages({RagQaMessage::question("第一问"), RagQaMessage::answer("第一答"),
                                          RagQaMessage::question("第二问"), RagQaMessage::answer("第二答")}));
    EXPECT_TRUE(log.problems().isEmpty()) << log.problems().join('\n').toStdString();
}

TEST_F(RagQaTest, RetryingAFailedAnswer)
{
    // The last answer: the pair goes and the question is asked again at the end.
    open(QStringLiteral("m-1"), {question("A"), answer("[FAILED: x]")});
    // The index is that of the failed answer, not of its question. The question sent again is the
    // one before it.
    ASSERT_TRUE(finish(qa().retryAnswer(1)));
    EXPECT_EQ(state().messages, messages({RagQaMessage::question("A"), RagQaMessage::placeholder()}));
    EXPECT_EQ(std::get<1>(answers().lastCall()), QStringLiteral("A"));
    answers().add(QStringLiteral("[ERROR: NETWORK_ERROR|x]"));
    answers().end();

    // One in the middle stays where it is; the question is asked again at the end.
    ask(QStringLiteral("B"));
    answers().add(QStringLiteral("B 答"));
    answers().end();
    ASSERT_TRUE(finish(qa().retryAnswer(1)));
    // Four messages stood there before the retry: A, its failed answer, B and its answer. The
    // retry adds A and a placeholder, which makes six.
    ASSERT_EQ(state().messages.size(), 6);
    EXPECT_EQ(state().messages.at(1).error, QStringLiteral("网络连接失败，请检查网络后重试"));
    EXPECT_EQ(state().messages.at(4), RagQaMessage::question("A"));
    EXPECT_EQ(state().messages.at(5), RagQaMessage::placeholder());

    // Not retried: while sending, an index out of range, a good answer, a question.
    const RagQaState before = state();
    // The third answer is still streaming during all these calls. Index 1 is a failed answer that
    // was retried a moment ago, so only the sending refuses it now. 0 and 2 are questions, 3 is a
    // good answer, and -1 and 6 lie just outside the six messages.
    for (const int index : {1, 0, -1, 6, 3, 2}) {
        ASSERT_TRUE(finish(qa().retryAnswer(index)));
    }
    EXPECT_EQ(state(), before);
    // The three calls are the first retry, question B and the second retry; the refused indexes
    // add none.
    EXPECT_EQ(answers().callCount(), 3u);
}

TEST_F(RagQaTest, TheDeepThinkingPreference)
{
    auto& reads = fake->on(&core::ApiPort::configGet);
    auto& writes = fake->on(&core::ApiPort::configSet);

    // A failed read is logged and tried again by the next call; a stored "1" turns it on.
    reads.failOnce(QStringLiteral("VAULT_LOCKED"), QStringLiteral("locked"));
    reads.replyOnce(QStringLiteral("1"));
    ASSERT_TRUE(finish(qa().loadThinkingPref()));
    EXPECT_FALSE(state().thinkingEnabled);
    EXPECT_TRUE(log.problems().constLast().startsWith("error rag | load thinking pref failed: "));
    ASSERT_TRUE(finish(qa().loadThinkingPref()));
    EXPECT_TRUE(state().thinkingEnabled);
    EXPECT_EQ(std::get<0>(reads.lastCall()), QStringLiteral("rag_thinking"));
    ASSERT_TRUE(finish(qa().loadThinkingPref()));
    // The failed read and the successful one make two. The third load finds the preference already
    // read and makes no call.
    EXPECT_EQ(reads.callCount(), 2u) << "read once per controller";

    // A change is stored without waiting; the same value again stores nothing; a failed store is
    // logged and the new value stays.
    writes.failOnce(QStringLiteral("VAULT_LOCKED"), QStringLiteral("locked"));
    // The value was true after the read, so the first call is a change and is stored as 0. The
    // second finds it already false.
    qa().setThinkingEnabled(false);
    qa().setThinkingEnabled(false);
    // The store runs in the background, so its failure reaches the log only after the pending
    // events have run.
    drainEvents();
    EXPECT_FALSE(state().thinkingEnabled);
    EXPECT_EQ(writes.callCount(), 1u);
    EXPECT_EQ(writes.lastCall(), std::make_tuple(QStringLiteral("rag_thinking"), QStringLiteral("0")));
    EXPECT_TRUE(log.problems().constLast().startsWith("error rag | persist thinking pref failed: "));
}

TEST_F(RagQaTest, ASwitchMadeWhileThePreferenceIsReadWins)
{
    auto& reads = fake->on(&core::ApiPort::configGet);
    reads.holdOnce();
    QCoro::Task<> loading = qa().loadThinkingPref();
    // The user's choice comes while the read is still open. The stored 0 that arrives afterwards
    // is older and must not undo it.
    qa().setThinkingEnabled(true);
    reads.release(0, QStringLiteral("0"));
    ASSERT_TRUE(finish(std::move(loading)));
    EXPECT_TRUE(state().thinkingEnabled);
}

TEST_F(RagQaTest, NothingRunsOnceTheControllerIsDisposed)
{
    open(QStringLiteral("m-1"), {question("A")});
    ask(QStringLiteral("B"));
    answers().add(QStringLiteral("部分"));
    auto& stream = answers().latest();
    // From here on, history loads and preference reads stay open, so both are still pending when
    // the controller is disposed.
    history().hold();
    fake->on(&core::ApiPort::configGet).hold();
    QCoro::Task<> loading = qa().loadThinkingPref();
    QCoro::Task<> switching = qa().switchSession(QStringLiteral("m-2"), QStringLiteral("current"));
    ask(QStringLiteral("C"));

    providers->invalidateUserScope(); // sign-out
    EXPECT_FALSE(stream.hasListeners());
    // The state now comes from a newly created controller, so the partial answer and the session
    // of the old one must not appear in it.
    EXPECT_EQ(state(), RagQaState{}) << "a fresh controller";
    log.lines.clear();
    // Both replies arrive after the disposal. The tasks must still finish, but neither the old
    // turn nor the stored 1 may reach the new controller.
    history().release(0, {question("旧")});
    fake->on(&core::ApiPort::configGet).release(0, QStringLiteral("1"));
    ASSERT_TRUE(finish(std::move(switching)));
    ASSERT_TRUE(finish(std::move(loading)));
    // That is 2,000,000 ms, a little over 33 minutes, so a timer of the old controller due within
    // that time would run and show itself in the state or the log.
    advance(2000 * 1000);
    EXPECT_EQ(state(), RagQaState{});
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();
}

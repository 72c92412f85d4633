// Question answering in the stand-in core: the answer stream frame by frame with its hits, the stored
// conversation, an answer finished for a listener that left, the error frames and the test modes,
// the topics, and a sign-out while minutes and an answer are still being made.
#include "qs_core_review_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

using namespace norvale::test;
using norvale::core::ActionItem;
using norvale::core::MeetingStateEvent;
using norvale::core::MeetingStateStatus;
using norvale::core::QaHistoryTurn;
using norvale::core::QaTopic;

namespace {

// QJsonValue reports numbers as doubles, so wholeness is tested by value: 12.0 passes, 12.5 does
// not, and a string fails on its type.
bool isInteger(const QJsonValue& v)
{
    return v.isDouble() && std::floor(v.toDouble()) == v.toDouble();
}

// The checks the question-answering controller makes of each element of a hits frame.
bool isValidMemoryHit(const QJsonValue& value)
{
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject hit = value.toObject();
    // A missing key and an explicit null both pass; a value that is present must be a whole
    // number.
    const auto optionalInteger = [&](const char* key) {
        return !hit.contains(QLatin1String(key)) || hit.value(QLatin1String(key)).isNull() ||
               isInteger(hit.value(QLatin1String(key)));
    };
    // meetingId and sourceType must be non-empty strings, while meetingTitle and text may be
    // empty. The score may be fractional, but the date must be whole.
    return hit.value(QLatin1String("meetingId")).isString() &&
           !hit.value(QLatin1String("meetingId")).toString().isEmpty() &&
           hit.value(QLatin1String("meetingTitle")).isString() &&
           hit.value(QLatin1String("text")).isString() &&
           isInteger(hit.value(QLatin1String("meetingDate"))) &&
           hit.value(QLatin1String("score")).isDouble() &&
           hit.value(QLatin1String("sourceType")).isString() &&
           !hit.value(QLatin1String("sourceType")).toString().isEmpty() && optionalInteger("startedAt") &&
           optionalInteger("endedAt");
}

// The hits when every element passes, else nothing.
std::optional<QJsonArray> validHits(const QString& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    const QJsonArray hits = document.array();
    // One bad element rejects the whole array. An empty array passes, so a caller that needs hits
    // has to check for that as well.
    for (const QJsonValue& hit : hits) {
        if (!isValidMemoryHit(hit)) {
            return std::nullopt;
        }
    }
    return hits;
}

// Returns the code of the first error frame, or an empty string if there is none. The prefix has 8
// characters and the closing bracket 1, hence size - 9: "[ERROR: A|b]" has 12 characters, mid(8,
// 3) gives "A|b", and the part before the bar is "A".
QString errorCodeOf(const Answer& answer)
{
    for (const QString& f : answer.frames) {
        if (f.startsWith(QLatin1String("[ERROR: "))) {
            return f.mid(8, f.size() - 9).section(QLatin1Char('|'), 0, 0);
        }
    }
    return {};
}

// A failed answer is stored as a turn of its own: a single line in the form "[FAILED: ...]" under
// a role other than user.
bool isFailureTurn(const QaHistoryTurn& turn)
{
    return turn.role != QLatin1String("user") && turn.text.startsWith(QLatin1String("[FAILED: ")) &&
           turn.text.endsWith(QLatin1Char(']')) && !turn.text.contains(QLatin1Char('\n'));
}

class AnswerTest : public ReviewFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before meetings can be seeded.
        ReviewFixture::SetUp();
        seedLong(2, 40); // long-2 is the newer of two meetings that say the same
    }
    // The older of the two seeded meetings, so that ranking it first cannot be a result of sorting
    // by date.
    const QString first = QStringLiteral("long-1");
    const QString question = QStringLiteral("导出格式的问题谁来跟进？");
};

} // namespace

TEST_F(AnswerTest, AnAnswerComesInWholeFramesWithValidHitsAndIsStoredWithItsCitations)
{
    // The two leading spaces are there to be trimmed: the stored turn below must equal the bare
    // question.
    const Answer answer = askAndRead(first, QStringLiteral("  ") + question, QStringLiteral("current"));
    EXPECT_TRUE(answer.ended);
    // The shape has one letter per frame: T for thinking, H for hits, X for a piece of text, D for
    // done and E for an error. Here that means one thinking frame, the hits, three to six pieces
    // of text and the end.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^THX{3,6}D$")).match(answer.shape()).hasMatch())
        << answer.shape().toStdString();
    const auto hits = validHits(answer.hits());
    // Fatal, because the lines below dereference the optional and index its first element.
    ASSERT_TRUE(hits.has_value()) << answer.hits().toStdString();
    ASSERT_FALSE(hits->isEmpty());
    // The meeting asked about comes first, although the other one is newer.
    EXPECT_EQ((*hits)[0].toObject().value(QLatin1String("meetingId")).toString(), first);
    EXPECT_EQ((*hits)[0].toObject().value(QLatin1String("sourceType")).toString(),
              QStringLiteral("transcript"));
    EXPECT_TRUE(
        (*hits)[0].toObject().value(QLatin1String("text")).toString().contains(QStringLiteral("导出格式")));
    EXPECT_TRUE(std::any_of(hits->begin(), hits->end(), [](const QJsonValue& h) {
        return h.toObject().value(QLatin1String("meetingId")).toString() == QStringLiteral("long-2");
    }));
    EXPECT_TRUE(answer.text().contains(QStringLiteral("[1]")));

    const QList<QaHistoryTurn> turns = history(first);
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].role, QStringLiteral("user"));
    EXPECT_EQ(turns[0].text, question);
    EXPECT_EQ(turns[1].text, answer.text());
    // The stored answer carries one citation per hit of the frame, starting with the same meeting.
    ASSERT_EQ(turns[1].citations.size(), hits->size());
    EXPECT_EQ(turns[1].citations[0].meetingId, first);

    // The same question gives the same answer; deep thinking thinks three times first.
    const Answer deep = askAndRead(first, question, QStringLiteral("current"), true);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TTTHX{3,6}D$")).match(deep.shape()).hasMatch())
        << deep.shape().toStdString();
    EXPECT_EQ(deep.text(), answer.text());
}

TEST_F(AnswerTest, TheQuestionIsStoredFirstAndAnAnswerWhoseListenerLeftIsStoredAllTheSame)
{
    // Applies to the next answer alone; the second question in this test is answered normally.
    ASSERT_EQ(host.control("answer next=stall"), "ok");
    const std::int64_t stalled = ask(first, question, QStringLiteral("current"));
    EXPECT_EQ(decodeReply<QString>(host.next(stalled)->bytes), QStringLiteral("[THINKING]"));
    QList<QaHistoryTurn> turns = history(first);
    // The stored question is visible while its answer is still stalled, which shows it is written
    // before the answer is finished.
    ASSERT_EQ(turns.size(), 1) << "the question, with its answer pending";
    EXPECT_EQ(turns.back().role, QStringLiteral("user"));
    // Allows a wrongly sent frame time to arrive before the queue is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(host.pending(stalled), 0u) << "a stalled answer says nothing more";
    host.close(stalled);

    // The listener goes after the first frame; the answer is found later.
    const std::int64_t sink = ask(first, QStringLiteral("回归测试的用例谁来整理"), QStringLiteral("current"));
    EXPECT_EQ(decodeReply<QString>(host.next(sink)->bytes), QStringLiteral("[THINKING]"));
    host.close(sink);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Nothing signals the end of an answer without a listener, so the history is polled. Three
    // turns are expected: the stalled question, then the second question with its answer. The
    // deadline turns a missing answer into a failed assertion instead of an endless loop.
    while (history(first).size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    turns = history(first);
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns.back().role, QStringLiteral("assistant"));
    EXPECT_TRUE(turns.back().text.contains(QStringLiteral("回归测试")));
    EXPECT_FALSE(turns.back().citations.isEmpty());
}

TEST_F(AnswerTest, RefusalsAndTheTestModesGiveTheFramesTheControllerExpects)
{
    const QString topic = call<QString>(CoreFunctionId::createQaTopic);
    // What a question adds to the history: no turn at all, the question with a failure turn, or
    // the question with the answer's text.
    enum class Stored { nothing, failure, answer };
    struct Case {
        const char* name;
        const char* control; // a test command run first
        QString session;
        const char* scope;
        const char* shape;
        const char* code; // of the error frame
        Stored stored;
    };
    // The refused requests produce an error without a thinking frame and store nothing. Once
    // thinking has begun, the question is stored whatever the outcome. An answer without text
    // counts as a failure although no error frame is sent, while a missing [DONE] or malformed
    // hits leave the answer itself intact.
    const std::vector<Case> cases = {
        {"unknown meeting", nullptr, QStringLiteral("no-such"), "current", "^ED$", "BAD_REQUEST",
         Stored::nothing},
        {"unknown topic", nullptr, QStringLiteral("no-topic"), "recent", "^ED$", "BAD_REQUEST",
         Stored::nothing},
        {"unknown scope", nullptr, first, "everything", "^ED$", "BAD_REQUEST", Stored::nothing},
        {"cloud off", "switch cloud=0", first, "current", "^ED$", "CLOUD_DISABLED", Stored::nothing},
        {"error frame", "answer next=error", topic, "recent", "^TED$", "LLM_UPSTREAM_FAIL", Stored::failure},
        {"error frame with a code", "answer next=error code=NETWORK_ERROR", first, "current", "^TED$",
         "NETWORK_ERROR", Stored::failure},
        {"no [DONE]", "answer next=no-done", first, "current", "^THX{3,6}$", "", Stored::answer},
        {"no text", "answer next=no-text", first, "current", "^THD$", "", Stored::failure},
        {"invalid hits", "answer next=bad-hits", first, "current", "^THX{3,6}D$", "", Stored::answer},
        {"failing in the background", "answer next=background-fail", topic, "recent", "^THXED$",
         "LLM_UPSTREAM_FAIL", Stored::failure},
    };
    for (const Case& c : cases) {
        if (c.control != nullptr) {
            ASSERT_EQ(host.control(c.control), "ok") << c.name;
        }
        // Cases share the meeting and the topic, so their histories grow from case to case and
        // only the difference can be checked.
        const qsizetype before = history(c.session).size();
        const Answer answer = askAndRead(c.session, question, QString::fromLatin1(c.scope));
        // Undoes the "cloud off" case; otherwise the cases after it would be refused with
        // CLOUD_DISABLED.
        ASSERT_EQ(host.control("switch cloud=1"), "ok");
        // Holds for the case without [DONE] too: it is the end of the stream that counts here, not
        // the closing frame.
        EXPECT_TRUE(answer.ended) << c.name;
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.shape)).match(answer.shape()).hasMatch())
            << c.name << ": " << answer.shape().toStdString();
        EXPECT_EQ(errorCodeOf(answer), QString::fromLatin1(c.code)) << c.name;
        if (answer.shape().contains(QLatin1Char('H'))) {
            // The expectation depends on the case's name, so renaming "invalid hits" in the table
            // means changing it here too.
            EXPECT_EQ(validHits(answer.hits()).has_value(), std::string(c.name) != "invalid hits") << c.name;
        }
        const QList<QaHistoryTurn> turns = history(c.session);
        switch (c.stored) {
        case Stored::nothing:
            EXPECT_EQ(turns.size(), before) << c.name;
            break;
        case Stored::failure:
            // Two more turns: the question and the one that records its outcome.
            ASSERT_EQ(turns.size(), before + 2) << c.name;
            EXPECT_TRUE(isFailureTurn(turns.back())) << c.name << ": " << turns.back().text.toStdString();
            break;
        case Stored::answer:
            ASSERT_EQ(turns.size(), before + 2) << c.name;
            EXPECT_EQ(turns.back().text, answer.text()) << c.name;
            break;
        }
    }
}

TEST_F(AnswerTest, TopicsTakeTheirFirstQuestionAsTitleAndAreListedByLastActivity)
{
    const QString older = call<QString>(CoreFunctionId::createQaTopic);
    const QString newer = call<QString>(CoreFunctionId::createQaTopic);
    auto topics = call<QList<QaTopic>>(CoreFunctionId::listQaTopics);
    ASSERT_EQ(topics.size(), 2);
    // With no questions asked yet, the topic created last is listed first.
    EXPECT_EQ(topics[0].id, newer);
    EXPECT_EQ(topics[0].title, QStringLiteral("新对话"));
    EXPECT_EQ(topics[0].subtitle, QString());

    const QString long_question = QStringLiteral("最近一次会议定了哪些事项？导出格式和回归测试分别由谁负责");
    EXPECT_TRUE(askAndRead(older, long_question, QStringLiteral("recent")).ended);
    topics = call<QList<QaTopic>>(CoreFunctionId::listQaTopics);
    ASSERT_EQ(topics.size(), 2);
    EXPECT_EQ(topics[0].id, older) << "the answer made it the newest";
    // The question has 28 characters, so the title is cut after the 20th.
    EXPECT_EQ(topics[0].title, long_question.left(20));
    EXPECT_FALSE(topics[0].subtitle.isEmpty());
    EXPECT_GT(topics[0].timeMs, topics[1].timeMs);

    EXPECT_TRUE(askAndRead(older, question, QStringLiteral("recent")).ended);
    // Index 0 is still the older topic, because it has just been answered again.
    EXPECT_EQ(call<QList<QaTopic>>(CoreFunctionId::listQaTopics)[0].title, long_question.left(20))
        << "only the first question names the topic";
    // Renamed before its first question, which would otherwise supply the title. The surrounding
    // spaces are trimmed.
    call(CoreFunctionId::renameQaTopic, newer, QStringLiteral("  发布计划 "));
    EXPECT_TRUE(askAndRead(newer, question, QStringLiteral("recent")).ended);
    EXPECT_EQ(call<QList<QaTopic>>(CoreFunctionId::listQaTopics)[0].title, QStringLiteral("发布计划"))
        << "a renamed topic keeps its name";
    // A name of spaces is empty once trimmed, so it is refused like an unknown topic.
    EXPECT_EQ(callError(CoreFunctionId::renameQaTopic, newer, QStringLiteral(" ")).code, "BAD_REQUEST");
    EXPECT_EQ(callError(CoreFunctionId::renameQaTopic, QStringLiteral("gone"), QStringLiteral("x")).code,
              "BAD_REQUEST");

    // The last turns, oldest first.
    const QList<QaHistoryTurn> all = history(older);
    // Two questions with an answer each. A limit of 2 therefore returns the second exchange,
    // all[2] and all[3].
    ASSERT_EQ(all.size(), 4);
    const QList<QaHistoryTurn> last = history(older, 2);
    ASSERT_EQ(last.size(), 2);
    EXPECT_EQ(last[0].text, all[2].text);
    EXPECT_EQ(last[0].text, question);
    EXPECT_EQ(last[1].text, all[3].text);
    // A limit of 0 means no turns, not an unlimited number; a negative limit is an error.
    EXPECT_TRUE(history(older, 0).isEmpty());
    EXPECT_EQ(callError(CoreFunctionId::chatHistoryLoad, older, qint64(-1)).code, "BAD_REQUEST");

    call(CoreFunctionId::deleteQaTopic, older);
    topics = call<QList<QaTopic>>(CoreFunctionId::listQaTopics);
    ASSERT_EQ(topics.size(), 1);
    EXPECT_EQ(topics[0].id, newer);
    // Deleting the topic removes its conversation along with the list entry.
    EXPECT_TRUE(history(older).isEmpty());
}

TEST_F(AnswerTest, ASignOutDuringAGenerationAndAnAnswerLeavesNothingInTheNextUsersDatabase)
{
    // Holds the minutes back long enough for the sign-out to fall in the middle of their
    // generation.
    ScopedEnv delay("QS_CORE_NOTE_DELAY_MS", "600000");
    regenerate(first);
    stateOf(first, MeetingStateStatus::generating);
    ASSERT_EQ(host.control("answer next=stall"), "ok");
    const std::int64_t sink = ask(first, question, QStringLiteral("current"));
    // Takes the thinking frame off the stream, which is why the rest reads "ED" below and not
    // "TED".
    EXPECT_EQ(decodeReply<QString>(host.next(sink)->bytes), QStringLiteral("[THINKING]"));

    call(CoreFunctionId::clearAuth);
    // Sign-out does not leave the stalled stream hanging: it gets an UNAUTHORIZED error, then the
    // closing frame.
    const Answer ended = framesOf(sink);
    EXPECT_TRUE(ended.ended);
    EXPECT_EQ(ended.shape(), QStringLiteral("ED"));
    EXPECT_EQ(errorCodeOf(ended), QStringLiteral("UNAUTHORIZED"));

    // Another user with a meeting of the same id; the first user's work is long due.
    signIn(QStringLiteral("13900001111"));
    seedLong(1, 40);
    // 700,000 is past the 600,000 of the note delay, so minutes wrongly kept from the first user
    // would turn up by now, under the id both users share.
    letTimePass(700'000);
    scale(100);
    EXPECT_FALSE(call<bool>(CoreFunctionId::hasNote, first));
    EXPECT_FALSE(call<bool>(CoreFunctionId::isNoteGenerating, first));
    EXPECT_TRUE(history(first).isEmpty());
    EXPECT_TRUE(call<QList<ActionItem>>(CoreFunctionId::listOpenActionItems).isEmpty());
    // Drains the events queued so far; none may report the shared meeting id as ended, which would
    // be the first user's generation finishing in the second user's session.
    while (host.pending(states) > 0) {
        const auto item = nextItem<MeetingStateEvent>(states);
        EXPECT_FALSE(item && item->meetingId == first && item->status == MeetingStateStatus::ended);
    }

    // The first user's answer ended in their own database; their minutes were dropped.
    signIn();
    // Signing in again does not resume the dropped generation: there is neither a note nor one in
    // progress.
    EXPECT_FALSE(call<bool>(CoreFunctionId::hasNote, first));
    EXPECT_FALSE(call<bool>(CoreFunctionId::isNoteGenerating, first));
    const QList<QaHistoryTurn> turns = history(first);
    // The question stored before the stall, followed by the failure turn written when the sign-out
    // cut the answer off.
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].text, question);
    EXPECT_TRUE(isFailureTurn(turns[1])) << turns[1].text.toStdString();
}

// The answer stream as the controller reads it: frames, error frames and their codes, hits frames
// and their citations, stream errors, a failed set-up, and questions that must not be sent.
#include "core/bridge/core_errors.h"
#include "rag_qa_test_support.h"

using namespace norvale;
using namespace norvale::review;
using namespace norvale::test;
using core::QsErrorCode;

namespace {

// The text expected where nothing more exact applies: an answer that ends without text, an error
// frame whose code is not recognised, or an exception that is no ApiError.
const QString kFailed = QStringLiteral("回答失败，请重试");

// One row of the table below. The frames are fed in order to the only question of a new session,
// and the three last fields describe the controller afterwards. The expected message is compared
// whole, so a row also pins the fields it does not mention.
struct FrameCase {
    const char* name;
    QStringList frames;
    // True closes the stream after the last frame. False leaves it open, so whatever the row
    // expects must come from the frames alone.
    bool endStream;
    RagQaMessage expected;
    bool sending;
    RagThinkingStage stage;
};

// Starts from the placeholder that a sent question gets and lets the row change a few fields. The
// rest keep their placeholder values, so a row fails if a frame alters something it should not,
// such as ending the streaming.
RagQaMessage answerWith(std::function<void(RagQaMessage&)> change)
{
    RagQaMessage message = RagQaMessage::placeholder();
    change(message);
    return message;
}

} // namespace

TEST_F(RagQaTest, FramesBuildTheAnswer)
{
    // The inner brackets are the JSON array and the outer pair belongs to the frame, which is why
    // the text closes with two of them.
    const QString hits = QStringLiteral("[HITS: [") + hitJson("m-9", "周会") + QStringLiteral("]]");
    const QList<RagCitation> weekly{{QStringLiteral("m-9"), QStringLiteral("周会")}};
    // Two rules run through the rows. Sending stays true until [DONE], an error frame or the end
    // of the stream. The stage stays at reviewing through thinking and hits frames, and falls to
    // none with the first answer text or when the answer is over. A frame is recognised only on a
    // single line; with a line break inside, the same characters count as answer text and are kept
    // unchanged.
    const std::vector<FrameCase> cases = {
        {"[DONE] before any text fails the answer",
         {"[DONE]"},
         false,
         RagQaMessage::failed(kFailed),
         false,
         RagThinkingStage::none},
        {"[THINKING] changes nothing shown",
         {"[THINKING]"},
         false,
         RagQaMessage::placeholder(),
         true,
         RagThinkingStage::reviewing},
        {"text is shown as it streams and ends the stages",
         {"第一", "部分"},
         false,
         answerWith([](auto& m) { m.content = QStringLiteral("第一部分"); }),
         true,
         RagThinkingStage::none},
        {"[DONE] after text finishes the answer",
         {"结论", "[DONE]"},
         false,
         RagQaMessage::answer(QStringLiteral("结论")),
         false,
         RagThinkingStage::none},
        {"[DONE] and then the stream's end leave it done",
         {"结论", "[DONE]"},
         true,
         RagQaMessage::answer(QStringLiteral("结论")),
         false,
         RagThinkingStage::none},
        {"the stream's end alone finishes too",
         {"结论"},
         true,
         RagQaMessage::answer(QStringLiteral("结论")),
         false,
         RagThinkingStage::none},
        {"the stream's end without text fails",
         {},
         true,
         RagQaMessage::failed(kFailed),
         false,
         RagThinkingStage::none},
        {"a hits frame gives the citations and no text",
         {hits},
         false,
         answerWith([&](auto& m) { m.citations = weekly; }),
         true,
         RagThinkingStage::reviewing},
        {"a hits frame between text frames keeps the text",
         {"甲", hits, "乙"},
         false,
         answerWith([&](auto& m) {
             // Text is appended across the hits frame: 甲, then the citations, then 乙 gives 甲乙,
             // with nothing of the hits frame in between.
             m.content = QStringLiteral("甲乙");
             m.citations = weekly;
         }),
         true,
         RagThinkingStage::none},
        {"a later hits frame replaces the earlier list",
         {hits, QStringLiteral("[HITS: []]")},
         false,
         answerWith([](auto& m) { m.citations = QList<RagCitation>{}; }),
         true,
         RagThinkingStage::reviewing},
        {"a hits frame holding a line break is answer text",
         {"[HITS: [\n]]"},
         false,
         answerWith([](auto& m) { m.content = QStringLiteral("[HITS: [\n]]"); }),
         true,
         RagThinkingStage::none},
        {"an error frame holding a line break is answer text",
         {"[ERROR: NETWORK_ERROR|x\n]"},
         false,
         answerWith([](auto& m) { m.content = QStringLiteral("[ERROR: NETWORK_ERROR|x\n]"); }),
         true,
         RagThinkingStage::none},
        {"an error frame fails the answer and keeps the text received",
         {"一半", "[ERROR: NETWORK_ERROR|timeout]"},
         false,
         answerWith([](auto& m) {
             // The partial text stays next to the error, so what the user has already read does
             // not vanish. The frame's own word, timeout, appears nowhere in the message.
             m.content = QStringLiteral("一半");
             m.streaming = false;
             m.error = QStringLiteral("网络连接失败，请检查网络后重试");
             m.errorCode = QsErrorCode::networkError;
         }),
         false,
         RagThinkingStage::none},
        {"the stream's end after a failure leaves the failure",
         {"[ERROR: |x]"},
         true,
         RagQaMessage::failed(kFailed),
         false,
         RagThinkingStage::none},
    };
    int session = 0;
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own session id. Switching to the id already open does not reload, so
        // a repeated id would keep the previous row's messages and the count of two would be
        // wrong.
        open(QStringLiteral("s-") + QString::number(++session));
        ask(QStringLiteral("问题"));
        for (const QString& frame : c.frames) {
            answers().add(frame);
        }
        if (c.endStream) {
            answers().end();
        }
        drainEvents();
        const RagQaState now = state();
        // An ASSERT, because the lines below index both messages. It leaves the whole test, so the
        // rows after a failing one do not run.
        ASSERT_EQ(now.messages.size(), 2);
        EXPECT_EQ(now.messages.at(0), RagQaMessage::question(QStringLiteral("问题")));
        EXPECT_EQ(now.messages.at(1), c.expected) << toText(now.messages.at(1)).toStdString();
        EXPECT_EQ(now.sending, c.sending);
        EXPECT_EQ(now.thinkingStage, c.stage);
        // A failed or finished answer stops listening only when it failed; the stream is then closed.
        if (now.messages.at(1).error) {
            EXPECT_FALSE(answers().hasListeners());
        }
    }
    // Two rows end without any text and without an earlier error: [DONE] on its own, and the
    // stream's end with no frames. The row with an error frame followed by the end adds no third
    // warning, since that answer had already failed.
    EXPECT_EQ(log.startingWith(QStringLiteral("warn rag | ragAsk empty answer: sessionId=")).size(), 2);
}

TEST_F(RagQaTest, ErrorFramesShowTheCodesOwnTextNeverTheServices)
{
    // The detail is what stands between the frame's opening and its closing bracket, with the code
    // before the bar. RATE_LIMITED|svc gives the fixed text for that code and drops svc. An empty,
    // unknown or lower-case code, or a detail with no bar and no known code, gives the general
    // text and leaves the code unset.
    const struct {
        QString detail;
        QString message;
        std::optional<QsErrorCode> code;
    } cases[] = {
        {"NETWORK_ERROR|x", "网络连接失败，请检查网络后重试", QsErrorCode::networkError},
        {"RATE_LIMITED|svc", "操作过于频繁，请稍后再试", QsErrorCode::rateLimited},
        {"INTERNAL_ERROR|x", "出现未知错误，请重试", QsErrorCode::internalError},
        // Only the fixed text, even where errorMessageFor would pass a service text through.
        {"INTERNAL_ERROR|短信发送失败，请稍后重试", "出现未知错误，请重试", QsErrorCode::internalError},
        {"|X", kFailed, std::nullopt},
        {"NOCODE", kFailed, std::nullopt},
        {"FOO|x", kFailed, std::nullopt},
        {"network_error|x", kFailed, std::nullopt},
        {"", kFailed, std::nullopt},
    };
    int session = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        open(QStringLiteral("e-") + QString::number(++session));
        ask();
        answers().add(QStringLiteral("[ERROR: ") + c.detail + QLatin1Char(']'));
        EXPECT_EQ(last().error, c.message);
        EXPECT_EQ(last().errorCode, c.code);
        EXPECT_FALSE(last().streaming);
        EXPECT_FALSE(state().sending);
        // The log line carries the detail in full, service text included, although the message
        // shown to the user leaves it out. For the empty detail the line simply ends after the
        // equals sign.
        EXPECT_EQ(log.lines.constLast(),
                  QStringLiteral("error rag | ragAsk error frame: sessionId=e-%1 detail=%2")
                      .arg(session)
                      .arg(c.detail));
    }
}

TEST_F(RagQaTest, HitsFramesTakeOnlyValidHitsAndLogTheRest)
{
    // The list set by the first, valid frame of each case. A refused frame must leave exactly this
    // in place.
    const QList<RagCitation> kept{{QStringLiteral("m-0"), QStringLiteral("旧")}};
    // What the rows require of a hit: meetingId and sourceType not empty, meetingDate an integer,
    // score present and a number, startedAt and endedAt absent, null or an integer. The spelling
    // of a number matters: 5.0 is refused as a date although its value is whole. Many rows edit
    // the text from hitJson, so 0.8, 1767600000000 and transcript must stay in its output;
    // replace() changes nothing when it finds no match.
    const struct {
        const char* name;
        QString json;
        std::optional<QList<RagCitation>> citations; // none: the earlier list stays and a line is logged
    } cases[] = {
        {"an empty array gives an empty list", "[]", QList<RagCitation>{}},
        {"two hits in order", "[" + hitJson("m-1", "甲") + "," + hitJson("m-2", "乙") + "]",
         QList<RagCitation>{{"m-1", "甲"}, {"m-2", "乙"}}},
        {"a real score", "[" + hitJson("m-1", "甲").replace("0.8", "1.5") + "]",
         QList<RagCitation>{{"m-1", "甲"}}},
        {"an integer score", "[" + hitJson("m-1", "甲").replace("0.8", "2") + "]",
         QList<RagCitation>{{"m-1", "甲"}}},
        {"startedAt and endedAt null", "[" + hitJson("m-1", "甲", R"("startedAt":null,"endedAt":null)") + "]",
         QList<RagCitation>{{"m-1", "甲"}}},
        {"startedAt and endedAt integers",
         "[" + hitJson("m-1", "甲", R"("startedAt":1000,"endedAt":2000)") + "]",
         QList<RagCitation>{{"m-1", "甲"}}},
        {"escapes in a title", "[" + hitJson("m-1", R"(\"周会\"\u4e00)") + "]",
         QList<RagCitation>{{"m-1", "\"周会\"一"}}},
        {"an empty meetingId", "[" + hitJson("", "甲") + "]", std::nullopt},
        {"one bad element refuses the whole frame",
         "[" + hitJson("m-1", "甲") + "," + hitJson("", "乙") + "]", std::nullopt},
        {"meetingDate a string", "[" + hitJson("m-1", "甲").replace("1767600000000", "\"x\"") + "]",
         std::nullopt},
        {"meetingDate written with a fraction",
         "[" + hitJson("m-1", "甲").replace("1767600000000", "5.0") + "]", std::nullopt},
        {"meetingDate null", "[" + hitJson("m-1", "甲").replace("1767600000000", "null") + "]", std::nullopt},
        {"sourceType empty", "[" + hitJson("m-1", "甲").replace("transcript", "") + "]", std::nullopt},
        {"score missing", "[" + hitJson("m-1", "甲").replace(R"("score":0.8,)", "") + "]", std::nullopt},
        {"startedAt 1.5", "[" + hitJson("m-1", "甲", R"("startedAt":1.5)") + "]", std::nullopt},
        {"endedAt a string", "[" + hitJson("m-1", "甲", R"("endedAt":"9")") + "]", std::nullopt},
        {"an element that is no object", "[1]", std::nullopt},
        {"not an array", hitJson("m-1", "甲"), std::nullopt},
        {"not JSON", "[{\"meetingId\":", std::nullopt},
        {"trailing text", "[] x", std::nullopt},
    };
    int session = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("h-") + QString::number(++session);
        open(id);
        ask();
        // A valid hit goes first so that the three outcomes can be told apart: a new list, an
        // empty list, or the old one kept. Without it, a refused frame and an empty array would be
        // harder to distinguish.
        answers().add(QStringLiteral("[HITS: [") + hitJson("m-0", "旧") + QStringLiteral("]]"));
        // Cleared after the first frame, so the problems counted below belong to the frame under
        // test.
        log.lines.clear();
        // The row's JSON brings its own array brackets, so only the frame's pair is added here.
        // The row that is not an array therefore becomes a frame around a bare object.
        const QString frame = QStringLiteral("[HITS: ") + c.json + QLatin1Char(']');
        answers().add(frame);
        // This asks whether a list is expected, not whether it has entries. The empty array row
        // takes this branch and must replace the earlier hit with an empty list.
        if (c.citations) {
            EXPECT_EQ(last().citations, c.citations);
            EXPECT_TRUE(log.problems().isEmpty()) << log.problems().join('\n').toStdString();
        } else {
            EXPECT_EQ(last().citations, kept);
            ASSERT_EQ(log.problems().size(), 1);
            EXPECT_TRUE(log.problems().at(0).startsWith(
                QStringLiteral("error rag | hits frame parse failed: sessionId=") + id +
                QStringLiteral(" error=")));
            EXPECT_TRUE(log.problems().at(0).endsWith(QStringLiteral(" frame=") + frame.left(200)));
        }
        // A hits frame, good or refused, neither ends the answer nor leaks into its text.
        EXPECT_TRUE(last().streaming);
        EXPECT_TRUE(last().content.isEmpty());
    }
}

TEST_F(RagQaTest, AnInvalidHitsFrameIsLoggedWithAtMostItsFirst200Characters)
{
    open();
    ask();
    // One length exactly at the limit, which must be logged whole, and one beyond it, which must
    // be cut.
    for (const int length : {200, 300}) {
        SCOPED_TRACE(length);
        // A string inside the array is valid JSON but no hit object, so the frame is refused at
        // any length.
        const QString prefix = QStringLiteral("[HITS: [\"");
        // The prefix has 9 characters and the ending 3, so 188 fill characters make a frame of 200
        // and 288 make one of 300.
        const QString frame =
            prefix + QString(length - prefix.size() - 3, QLatin1Char('x')) + QStringLiteral("\"]]");
        ASSERT_EQ(frame.size(), length);
        log.lines.clear();
        answers().add(frame);
        ASSERT_EQ(log.problems().size(), 1);
        // Takes everything after the first frame marker in the log line, so extra characters
        // behind the cut would show up as a difference.
        const QString logged = log.problems().at(0).section(QStringLiteral(" frame="), 1);
        EXPECT_EQ(logged, frame.left(200));
    }
}

TEST_F(RagQaTest, StreamErrorsAndFailedCallsFailTheAnswerAtOnce)
{
    // Each error is kept as an exception_ptr, which preserves its real type; the expected outcome
    // depends on it. An ApiError gives a text chosen from its code and message and logs no
    // problem, while other exceptions give the general text and one error line. RATE_LIMITED shows
    // the service's own words here, unlike the error frame with the same code.
    const struct {
        const char* name;
        std::exception_ptr error;
        bool atCall; // thrown by ragAsk itself instead of arriving as an error item
        QString message;
        QString logged;
    } cases[] = {
        {"a failed set-up: an ApiError as the stream's error item",
         std::make_exception_ptr(core::ApiError("CLOUD_DISABLED", "cloud off")), false,
         "云端功能已停用，可在「设置 → 账号与隐私 → 云端功能」开启后使用", ""},
        {"an ApiError with a service text that passes through",
         std::make_exception_ptr(core::ApiError("RATE_LIMITED", "每分钟最多 5 次")), false, "每分钟最多 5 次",
         ""},
        {"another error item", std::make_exception_ptr(core::CoreStreamError("sink lost")), false, kFailed,
         "error rag | ragAsk stream error: sessionId=m-1"},
        {"ragAsk throws an ApiError", std::make_exception_ptr(core::ApiError("NETWORK_ERROR", "offline")),
         true, "网络连接失败，请检查网络后重试", ""},
        {"ragAsk throws something else", std::make_exception_ptr(core::CoreStateError("not ready")), true,
         kFailed, "error rag | ragAsk send failed: sessionId=m-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases all use session m-1, and switching to the open session does nothing. Leaving
        // for another one first makes open() load an empty conversation again.
        ASSERT_TRUE(finish(qa().switchSession(QStringLiteral("other"), QStringLiteral("current"))));
        open();
        log.lines.clear();
        // The throw has to be armed before the question is asked, while an error item needs the
        // stream that the question opens.
        if (c.atCall) {
            answers().throwOnce(c.error);
        }
        ask();
        if (!c.atCall) {
            answers().addError(c.error);
        }
        EXPECT_EQ(last().error, c.message);
        // The code is left unset even for an ApiError whose code is a known one. In these tests
        // only error frames fill it.
        EXPECT_EQ(last().errorCode, std::nullopt);
        EXPECT_FALSE(state().sending);
        EXPECT_EQ(log.problems(), c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
    }
    // Nothing is left running: no watchdog fires later.
    log.lines.clear();
    advance(RagQaController::kAnswerWatchdogMs + 1);
    EXPECT_TRUE(log.problems().isEmpty());
}

TEST_F(RagQaTest, QuestionsThatAreNotSent)
{
    ask(QStringLiteral("没有会话时"));
    EXPECT_TRUE(state().messages.isEmpty());
    open();
    // Nothing is left after trimming, so neither a message nor a call results.
    ask(QStringLiteral("   \t "));
    EXPECT_TRUE(state().messages.isEmpty());
    ask(QStringLiteral("  第一问 "));
    // The first question is still being answered, so this one is dropped, not queued: no message
    // is added and the call count stays at one.
    ask(QStringLiteral("第二问"));
    ASSERT_EQ(state().messages.size(), 2);
    EXPECT_EQ(state().messages.at(0).content, QStringLiteral("第一问"));
    EXPECT_EQ(answers().callCount(), 1u);
    // The trimmed text is what is sent as well as what is shown.
    EXPECT_EQ(std::get<1>(answers().lastCall()), QStringLiteral("第一问"));
}

TEST_F(RagQaTest, AQuestionCarriesTheSessionScopeAndDeepThinkingFlag)
{
    open(QStringLiteral("topic-7"), {}, QStringLiteral("recent"));
    qa().setThinkingEnabled(true);
    ask(QStringLiteral("各项目待办"));
    // The argument order is session id, question, scope, deep-thinking flag.
    EXPECT_EQ(answers().lastCall(), std::make_tuple(QStringLiteral("topic-7"), QStringLiteral("各项目待办"),
                                                    QStringLiteral("recent"), true));
}

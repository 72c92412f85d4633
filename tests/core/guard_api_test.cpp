// The guarded call: every way a native call can fail becomes an Err, logged once under the caller's
// tag; a failure thrown at the call is caught like one that arrives with the reply.
#include "bridge_test_support.h"
#include "core/errors/error_messages.h"
#include "core/errors/guard_api.h"
#include "support/log_capture.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace norvale::core;
using namespace norvale::test;

namespace {

// Fails with `error` on a later turn of the event loop.
QCoro::Task<int> failingLater(std::exception_ptr error)
{
    // Suspends once before failing, so the error comes out of a task that is already running. A
    // guard that covered only the call making the task would miss it.
    norvale::platform::Completer<void> nextTurn;
    QTimer::singleShot(0, [nextTurn]() mutable { nextTurn.complete(); });
    co_await nextTurn.wait();
    std::rethrow_exception(error);
}

// Bindings over a fake core, a console that records the log, and the handle from init.
class GuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bindings must be initialised before a call is made through them; an uninitialised
        // object fails at the call, as a test below shows.
        awaitTask(bindings.initialize(core.opener()));
        api = QuastelApi(kApiPointer, 0, nullptr);
    }

    // Runs listMeetings through the guard and answers it with `reply`.
    Result<QList<MeetingSummary>> guardedListMeetings(const Bytes& reply)
    {
        // The guarded call must have reached the fake core by the time watch returns, because the
        // next step answers the newest entry of core.calls.
        auto outcome = watch(guardApi(QStringLiteral("meeting"), QStringLiteral("listMeetings"),
                                      [this] { return bindings.listMeetings(api); }));
        EXPECT_TRUE(core.reply(core.calls.back(), reply));
        // EXPECT is used here since the ASSERT macros return without a value and so do not compile
        // in a function that returns a result.
        EXPECT_TRUE(runUntil([&] { return outcome->done; }));
        EXPECT_FALSE(outcome->error) << "guardApi threw";
        return std::move(*outcome->value);
    }

    QStringList warnings() const
    {
        QStringList lines;
        for (const auto& record : log.records()) {
            // Each line has the form "tag | message | error". A record without an error keeps the
            // last separator with nothing after it.
            if (record.level == 900) {
                lines << record.tag + QStringLiteral(" | ") + record.message + QStringLiteral(" | ") +
                             record.error.value_or(QString());
            }
        }
        return lines;
    }

    // Members are destroyed in reverse order: the handle and the bindings go before the core they
    // were opened over, and the log goes last, still recording until then.
    LogCapture log;
    FakeCore core;
    CoreBindings bindings;
    QuastelApi api;
};

} // namespace

TEST_F(GuardTest, SuccessIsOkAndLogsNothing)
{
    // In these replies a first byte of 0 marks success, and the number after it is the length of
    // the list, here none.
    const auto result = guardedListMeetings(WireBytes().u8(0).i32(0));
    ASSERT_TRUE(result.isOk());
    EXPECT_TRUE(result.value().isEmpty());
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(GuardTest, ErrorReplyBecomesItsCodeAndLogsCodeAndMessage)
{
    // A first byte of 1 marks an error reply, followed by its code and its message. The known code
    // is mapped to networkError, and the log line carries the code, the message and the error's
    // own text.
    const auto result = guardedListMeetings(WireBytes().u8(1).text("NETWORK_ERROR").text("offline"));
    ASSERT_TRUE(result.isErr());
    EXPECT_EQ(result.error(), QsException(QsErrorCode::networkError, QStringLiteral("offline")));
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("meeting | listMeetings failed: NETWORK_ERROR offline | "
                                                     "ApiError(code: NETWORK_ERROR, message: offline)")});
}

TEST_F(GuardTest, UnknownCodeIsTheInternalErrorWithTheRawCode)
{
    const auto result = guardedListMeetings(WireBytes().u8(1).text("QUOTA_EXCEEDED").text("too many"));
    ASSERT_TRUE(result.isErr());
    EXPECT_EQ(result.error().code(), QsErrorCode::internalError);
    // The mapped code alone would lose what the core said, so the raw text is kept beside
    // internalError.
    EXPECT_EQ(result.error().raw(), std::optional<QString>(QStringLiteral("QUOTA_EXCEEDED")));
    EXPECT_EQ(result.error().message(), QStringLiteral("too many"));
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().front().startsWith(
        QStringLiteral("meeting | listMeetings failed: QUOTA_EXCEEDED too many")));
}

TEST_F(GuardTest, PanicAndUndecodableRepliesAreUnexpected)
{
    struct Case {
        const char* name;
        Bytes reply;
        QString text;
    };
    // The second reply announces two meetings and then ends, so decoding runs out of bytes. Its
    // empty text means that the wording of that message is left open.
    const std::vector<Case> cases = {
        {"panic", WireBytes().u8(3).text("index out of bounds"),
         QStringLiteral("CorePanicError: index out of bounds")},
        {"short result", WireBytes().u8(0).i32(2), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the single warning expected below belongs to this case.
        log.clear();
        const auto result = guardedListMeetings(c.reply);
        ASSERT_TRUE(result.isErr());
        EXPECT_EQ(result.error().code(), QsErrorCode::internalError);
        // No raw code is set here; that is how these failures differ from an error reply with an
        // unknown code, which has the same internalError.
        EXPECT_FALSE(result.error().raw().has_value());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(result.error().message(), c.text);
        }
        // The user sees a general text, while the technical one stays in the message and the log.
        EXPECT_EQ(errorMessageFor(result.error()), QStringLiteral("出现未知错误，请重试"));
        ASSERT_EQ(warnings().size(), 1);
        // The failure's text appears twice in the line: once within the message and once as the
        // record's error.
        EXPECT_EQ(warnings().front(), QStringLiteral("meeting | listMeetings unexpected: ") +
                                          result.error().message() + QStringLiteral(" | ") +
                                          result.error().message());
    }
}

TEST_F(GuardTest, FailuresAtTheCallItselfAreCaughtToo)
{
    struct Case {
        const char* name;
        std::function<QCoro::Task<QList<MeetingSummary>>()> body;
        const char* textPart;
    };
    CoreBindings uninitialised;
    QuastelApi released;
    // The last body contains no co_await or co_return, so it is a plain function that throws
    // before any task exists. The guard must therefore cover the making of the task as well as its
    // awaiting.
    const std::vector<Case> cases = {
        {"bindings not initialised", [&] { return uninitialised.listMeetings(api); },
         "await initCoreBindings()"},
        {"released handle", [&] { return bindings.listMeetings(released); }, "QuastelApi"},
        {"plain error thrown by the body",
         []() -> QCoro::Task<QList<MeetingSummary>> { throw std::runtime_error("boom"); }, "boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::size_t callsBefore = core.calls.size();
        auto outcome = watch(guardApi(QStringLiteral("config"), QStringLiteral("get noteStyle"), c.body));
        ASSERT_TRUE(runUntil([&] { return outcome->done; }));
        ASSERT_FALSE(outcome->error) << "guardApi threw";
        const auto& result = *outcome->value;
        ASSERT_TRUE(result.isErr());
        EXPECT_EQ(result.error().code(), QsErrorCode::internalError);
        EXPECT_TRUE(result.error().message().contains(QLatin1String(c.textPart)))
            << result.error().message().toStdString();
        ASSERT_EQ(warnings().size(), 1);
        EXPECT_TRUE(warnings().front().startsWith(QStringLiteral("config | get noteStyle unexpected: ")));
        // The failure has to come before anything reaches the core, so the number of recorded
        // calls must not have moved.
        EXPECT_EQ(core.calls.size(), callsBefore) << "something was sent";
    }
}

TEST_F(GuardTest, FailuresOfAnyKindLaterInTheTaskNeverEscape)
{
    // Only an ApiError has its code translated. The int is not a std::exception and has no text to
    // take, and a QsException thrown by the body does not pass through: draftNotFound comes out as
    // internalError.
    const std::vector<std::pair<std::exception_ptr, QsErrorCode>> failures = {
        {std::make_exception_ptr(ApiError(QStringLiteral("CODE_EXPIRED"), QStringLiteral("old"))),
         QsErrorCode::codeExpired},
        {std::make_exception_ptr(42), QsErrorCode::internalError},
        {std::make_exception_ptr(QsException(QsErrorCode::draftNotFound, QStringLiteral("d"))),
         QsErrorCode::internalError},
    };
    for (const auto& [error, expected] : failures) {
        // The pointer is copied into the lambda and again into the coroutine's frame, so it is
        // still valid when the failure is rethrown on a later turn.
        auto outcome = watch(guardApi(QStringLiteral("t"), QStringLiteral("op"),
                                      [error = error] { return failingLater(error); }));
        ASSERT_TRUE(runUntil([&] { return outcome->done; }));
        ASSERT_FALSE(outcome->error);
        ASSERT_TRUE(outcome->value->isErr());
        EXPECT_EQ(outcome->value->error().code(), expected);
    }
    // The log is not cleared between the rounds, so it holds one warning for each failure; index 1
    // is that of the thrown int.
    EXPECT_EQ(warnings().size(), 3);
    EXPECT_TRUE(warnings().at(1).startsWith(QStringLiteral("t | op unexpected: unknown error")));
}

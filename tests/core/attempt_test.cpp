// A direct port call inside the caller's own error handling: a value, an ordinary failure (at the
// call or in the reply) kept for the caller, and a defect of the program sent on up.
#include "bridge_test_support.h"
#include "core/bridge/core_errors.h"
#include "core/errors/attempt.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace attempt_test {

using norvale::core::ApiError;
using norvale::core::attempt;
using norvale::core::Attempt;
using norvale::test::awaitTask;

// Answers `value` or fails with `error`, on a later turn of the event loop.
QCoro::Task<int> answerLater(int value, std::exception_ptr error)
{
    norvale::platform::Completer<void> nextTurn;
    QTimer::singleShot(0, [nextTurn]() mutable { nextTurn.complete(); });
    co_await nextTurn.wait();
    if (error) {
        std::rethrow_exception(error);
    }
    co_return value;
}

TEST(Attempt, KeepsTheValueOrTheOrdinaryFailure)
{
    const Attempt<int> answered = awaitTask(attempt<int>([] { return answerLater(7, nullptr); }));
    ASSERT_TRUE(answered.ok());
    EXPECT_EQ(answered.value, 7);

    struct Case {
        const char* name;
        std::function<QCoro::Task<int>()> call;
    };
    const Case failures[] = {
        {"a native error in the reply",
         [] {
             return answerLater(0, std::make_exception_ptr(
                                       ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))));
         }},
        {"a failure thrown at the call itself",
         []() -> QCoro::Task<int> { throw ApiError(QStringLiteral("CORE_NOT_READY"), QStringLiteral("x")); }},
        {"a runtime error",
         [] { return answerLater(0, std::make_exception_ptr(std::runtime_error("gone"))); }},
    };
    for (const Case& c : failures) {
        const Attempt<int> failed = awaitTask(attempt<int>(c.call));
        EXPECT_FALSE(failed.ok()) << c.name;
        EXPECT_EQ(failed.value, std::nullopt) << c.name;
    }

    const Attempt<void> done = awaitTask(attempt<void>([]() -> QCoro::Task<void> { co_return; }));
    EXPECT_TRUE(done.ok());
}

TEST(Attempt, ADefectOfTheProgramGoesOnUp)
{
    EXPECT_THROW(awaitTask(attempt<int>(
                     [] { return answerLater(0, std::make_exception_ptr(std::logic_error("bad state"))); })),
                 std::logic_error);
    EXPECT_THROW(awaitTask(attempt<int>([]() -> QCoro::Task<int> { throw std::out_of_range("index"); })),
                 std::out_of_range);
}

} // namespace attempt_test

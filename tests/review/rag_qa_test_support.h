#pragma once

// The question-answering controller over the fake port and virtual time: a session opened with
// stored turns, questions asked, frames pushed into the latest answer stream, time moved on with
// every reply that falls due delivered on the way, and the log lines of the run.

#include "core/errors/qs_error_code.h"
#include "core/log/logger.h"
#include "platform/async/clock.h"
#include "platform/async/detach.h"
#include "platform/state/provider_container.h"
#include "review/qa/rag_qa_controller.h"
#include "support/fake_api_port.h"
#include "support/harness.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace norvale::test {

// Records every console line of the logger while alive: "<level> <tag> | <message>".
class RagLogLines {
public:
    RagLogLines()
    {
        core::resetLogger(core::defaultLogFileOps(), [this](const core::ConsoleRecord& record) {
            const char* level = record.level >= 1000 ? "error" : record.level >= 900 ? "warn" : "info";
            lines << QString::fromLatin1(level) + QLatin1Char(' ') + record.tag + QStringLiteral(" | ") +
                         record.message;
        });
    }
    ~RagLogLines() { core::resetLogger(); }
    RagLogLines(const RagLogLines&) = delete;
    RagLogLines& operator=(const RagLogLines&) = delete;

    // The lines that begin with `prefix`.
    QStringList startingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : lines) {
            if (line.startsWith(prefix)) {
                found << line;
            }
        }
        return found;
    }
    // Warnings and errors only.
    QStringList problems() const
    {
        QStringList found;
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("warn ")) || line.startsWith(QStringLiteral("error "))) {
                found << line;
            }
        }
        return found;
    }

    QStringList lines;
};

inline QCoro::Task<> markDone(QCoro::Task<> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

// Runs `task` to its end on the event loop; false when it did not end within the real-time limit.
[[nodiscard]] inline bool finish(QCoro::Task<> task, int timeoutMs = 2000)
{
    bool done = false;
    platform::detach(QStringLiteral("test"), markDone(std::move(task), &done));
    return runUntil([&] { return done; }, timeoutMs);
}

inline core::QaHistoryTurn turn(const QString& role, const QString& text,
                                QList<core::QaHistoryCitation> citations = {})
{
    return core::QaHistoryTurn{.role = role, .text = text, .createdAt = 0, .citations = std::move(citations)};
}
inline core::QaHistoryTurn question(const QString& text)
{
    return turn(QStringLiteral("user"), text);
}
inline core::QaHistoryTurn answer(const QString& text, QList<core::QaHistoryCitation> citations = {})
{
    return turn(QStringLiteral("assistant"), text, std::move(citations));
}

// One valid hit of a hits frame, as JSON, with `extra` members appended.
inline QString hitJson(const QString& meetingId, const QString& title, const QString& extra = QString())
{
    return QStringLiteral(
               R"({"meetingId":"%1","meetingTitle":"%2","text":"片段","meetingDate":1767600000000,)"
               R"("score":0.8,"sourceType":"transcript"%3})")
        .arg(meetingId, title, extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
}

class RagQaTest : public ::testing::Test {
protected:
    review::RagQaController& qa() { return providers->notifier(review::ragQaControllerProvider); }
    review::RagQaState state() { return providers->read(review::ragQaControllerProvider); }
    review::RagQaMessage last() { return state().messages.constLast(); }

    auto& answers() { return fake->on(&core::ApiPort::ragAsk); }
    auto& history() { return fake->on(&core::ApiPort::chatHistoryLoad); }

    void SetUp() override
    {
        // A stored answer is never found unless a test stores one.
        history().reply({});
        fake->on(&core::ApiPort::configGet).reply(std::nullopt);
    }
    // Replies still on their way settle while everything they reach is alive.
    void TearDown() override { drainEvents(); }

    // Opens `sessionId` with its stored turns and waits until they are shown.
    void open(const QString& sessionId = QStringLiteral("m-1"), QList<core::QaHistoryTurn> turns = {},
              const QString& scope = QStringLiteral("current"))
    {
        history().replyOnce(std::move(turns));
        ASSERT_TRUE(finish(qa().switchSession(sessionId, scope)));
    }
    void ask(const QString& text = QStringLiteral("这场会议定了什么？"))
    {
        ASSERT_TRUE(finish(qa().sendQuestion(text)));
    }
    // Pushes text frames into the latest answer stream.
    void frames(std::initializer_list<QString> items)
    {
        for (const QString& item : items) {
            answers().add(item);
        }
    }

    // Moves virtual time on by `ms`, letting every reply settle after each timer that falls due.
    void advance(qint64 ms)
    {
        const qint64 target = clock->nowMs() + ms;
        drainEvents();
        while (true) {
            const qint64 next = clock->nextDueInMs();
            if (next < 0 || clock->nowMs() + next > target) {
                break;
            }
            clock->advance(next);
            drainEvents();
        }
        clock->advance(target - clock->nowMs());
        drainEvents();
    }
    void advanceTo(qint64 ms) { advance(ms - clock->nowMs()); }

    std::size_t historyLoads() { return history().callCount(); }

    RagLogLines log;
    platform::ScopedFakeClock clock;
    platform::ScopedProviders providers;
    ScopedFakePort fake{providers.get()};
};

} // namespace norvale::test

#pragma once

// Golden-byte tables for the numbered functions: each case issues one call against the fake core,
// compares the bytes the core received with bytes written by hand, answers with a hand-written
// reply and compares the decoded result's text form. The same call is then answered with an error
// record, which must come back as an ApiError (or, for the functions without one, as the
// undecodable-error failure).

#include "bridge_test_support.h"
#include "core/api/core_api_port.h"
#include "platform/async/uncaught.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace norvale::test {

inline constexpr std::uint64_t kGoldenApiPointer = 0x00007F00DEADBEE0ULL;

// A text from UTF-8 source (the tables are full of Chinese).
inline QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A u16 in wire form (WireBytes has none).
inline Bytes u16le(std::uint16_t v)
{
    return Bytes{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
}

// A call under way, with its outcome as text once it is done: the text form of the value, "done"
// for a call without result, or "error: <text>".
struct PendingText {
    std::function<bool()> done;
    std::function<std::string()> text;
};

template <typename T> PendingText pendingText(QCoro::Task<T> task)
{
    auto outcome = watch(std::move(task));
    return PendingText{[outcome] { return outcome->done; },
                       [outcome]() -> std::string {
                           if (outcome->error) {
                               return "error: " + errorText(outcome->error);
                           }
                           if constexpr (std::is_void_v<T>) {
                               return "done";
                           } else {
                               return platform::toText(*outcome->value).toStdString();
                           }
                       }};
}

struct GoldenCall {
    const char* name;
    std::function<PendingText()> call;
    std::int32_t id;
    Bytes args;  // after the handle
    Bytes reply; // a success reply, action byte included
    std::string result;
};

// A stream function: the bytes before and after the sink text, one item message and its text form.
struct GoldenStream {
    const char* name;
    std::function<std::function<std::string()>()> open; // opens the stream; returns its items so far
    std::int32_t id;
    Bytes beforeSink; // after the handle
    Bytes afterSink;
    Bytes setupReply;
    Bytes item;
    std::string itemText;
};

template <typename T> std::function<std::string()> collectItems(platform::Stream<T> stream)
{
    auto seen = std::make_shared<std::vector<std::string>>();
    auto subscription = std::make_shared<platform::Subscription>(
        stream.listen([seen](const T& item) { seen->push_back(platform::toText(item).toStdString()); },
                      [seen](std::exception_ptr error) { seen->push_back("error: " + errorText(error)); }));
    return [seen, subscription] {
        std::string all;
        for (const std::string& one : *seen) {
            all += (all.empty() ? "" : " | ") + one;
        }
        return all;
    };
}

// Bindings initialised over a fresh fake core and the port over the handle that init handed out.
class GoldenBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = std::make_unique<core::CoreApiPort>(initOverFakeCore(bindings, core, kGoldenApiPointer, 0),
                                                   bindings);
    }

    // Runs each case: the bytes sent, the decoded reply, and the error reply.
    void expectCalls(const std::vector<GoldenCall>& cases)
    {
        // The functions whose error reply cannot be decoded.
        const std::set<std::int32_t> withoutErrorRecord = {27, 29, 56, 100};
        for (const GoldenCall& c : cases) {
            SCOPED_TRACE(c.name);
            const std::size_t before = core.calls.size();
            PendingText pending = c.call();
            ASSERT_EQ(core.calls.size(), before + 1) << "no call reached the core";
            const FakeCore::Call sent = core.calls.back();
            EXPECT_EQ(sent.functionId, c.id);
            EXPECT_EQ(sent.args, Bytes(WireBytes().u64(kGoldenApiPointer).raw(c.args)));
            ASSERT_TRUE(core.reply(sent, c.reply));
            ASSERT_TRUE(runUntil(pending.done));
            EXPECT_EQ(pending.text(), c.result);

            PendingText failing = c.call();
            ASSERT_TRUE(core.reply(core.calls.back(), WireBytes().u8(1).text("BAD_REQUEST").text("nope")));
            ASSERT_TRUE(runUntil(failing.done));
            if (withoutErrorRecord.count(c.id) != 0) {
                EXPECT_NE(failing.text().find("an error message arrived but there is no way to decode it"),
                          std::string::npos)
                    << failing.text();
            } else {
                EXPECT_EQ(failing.text(), "error: ApiError(code: BAD_REQUEST, message: nope)");
            }
        }
    }

    // Runs each stream case: the bytes with the sink in its place, one item, one error item.
    void expectStreams(const std::vector<GoldenStream>& cases)
    {
        std::vector<QString> uncaught;
        auto previous = platform::setUncaughtErrorHook(
            [&](const QString& origin, std::exception_ptr) { uncaught.push_back(origin); });
        for (const GoldenStream& c : cases) {
            SCOPED_TRACE(c.name);
            const std::size_t before = core.calls.size();
            auto items = c.open();
            ASSERT_EQ(core.calls.size(), before + 1) << "no set-up call reached the core";
            const FakeCore::Call setup = core.calls.back();
            EXPECT_EQ(setup.functionId, c.id);
            const std::size_t sinkOffset = 8 + c.beforeSink.size();
            ASSERT_GT(setup.args.size(), sinkOffset + 4);
            const std::int64_t sink = FakeCore::sinkPort(setup, sinkOffset);
            EXPECT_EQ(setup.args, Bytes(WireBytes()
                                            .u64(kGoldenApiPointer)
                                            .raw(c.beforeSink)
                                            .text(std::to_string(sink))
                                            .raw(c.afterSink)));
            ASSERT_TRUE(core.reply(setup, c.setupReply));
            ASSERT_TRUE(core.post(sink, c.item));
            ASSERT_TRUE(core.post(sink, WireBytes().u8(1).text("stream broke")));
            ASSERT_TRUE(runUntil([&] { return items().find("stream broke") != std::string::npos; }));
            EXPECT_EQ(items(), c.itemText + " | error: stream broke");
        }
        drainEvents();
        platform::setUncaughtErrorHook(previous);
        EXPECT_TRUE(uncaught.empty()) << "a set-up reply was not taken: " << uncaught.front().toStdString();
    }

    FakeCore core;
    core::CoreBindings bindings;
    std::unique_ptr<core::CoreApiPort> port;
};

} // namespace norvale::test

// Ports and native handles: messages posted from other threads arrive on the UI thread, one task per
// message; handles give their reference back exactly once.
#include "platform/ffi/native_handle.h"
#include "platform/ffi/native_port.h"
#include "support/harness.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace norvale::platform;
using norvale::test::drainEvents;
using norvale::test::runUntil;

namespace {

// Returns whether the port took the message, not whether it was handled. The size is passed along,
// so zero bytes inside the message survive.
bool post(std::int64_t port, const QByteArray& bytes)
{
    return hostPostMessage(port, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::int32_t>(bytes.size()));
}

} // namespace

TEST(FfiPort, MessagePostedFromACoreThreadIsHandledLaterOnTheUiThread)
{
    std::vector<QByteArray> received;
    bool onUiThread = false;
    NativePort port(QStringLiteral("test"), NativePort::Kind::OneShot, [&](const QByteArray& message) {
        received.push_back(message);
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });

    bool posted = false;
    // The message starts with a zero byte, which would make it look empty if its end were found by
    // a terminator.
    std::thread core([&] { posted = post(port.number(), QByteArrayLiteral("\x00\x07")); });
    // Joining first makes it valid to read posted here without a lock, and proves that the post
    // has returned before the check that nothing was delivered.
    core.join();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(received.empty()) << "delivered inside the post call";

    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), QByteArrayLiteral("\x00\x07"));
    EXPECT_TRUE(onUiThread);
}

TEST(FfiPort, OneShotPortTakesExactlyOneMessage)
{
    int calls = 0;
    NativePort port(QStringLiteral("reply"), NativePort::Kind::OneShot, [&](const QByteArray&) { ++calls; });
    EXPECT_TRUE(post(port.number(), QByteArrayLiteral("a")));
    // The refusal comes at once, before the first message has been handled: accepting a message is
    // what closes a one-shot port, and the accepted one is still delivered afterwards.
    EXPECT_FALSE(post(port.number(), QByteArrayLiteral("b")));
    EXPECT_FALSE(port.isOpen());
    drainEvents();
    EXPECT_EQ(calls, 1);
}

TEST(FfiPort, EachMessageIsItsOwnTaskSoClosingDropsTheRest)
{
    std::vector<QByteArray> received;
    // Declared empty and assigned afterwards, so that the handler can capture the variable that
    // will own the port and close it from inside.
    NativePort port;
    port = NativePort(QStringLiteral("sink"), NativePort::Kind::Stream, [&](const QByteArray& message) {
        received.push_back(message);
        port.close(); // closes its own port while handling a message
    });
    const std::int64_t number = port.number();
    // All three posts are accepted because the port is still open. Handling the first closes it,
    // and the two already queued are dropped.
    EXPECT_TRUE(post(number, QByteArrayLiteral("1")));
    EXPECT_TRUE(post(number, QByteArrayLiteral("2")));
    EXPECT_TRUE(post(number, QByteArrayLiteral("3")));
    drainEvents();
    EXPECT_EQ(received, std::vector<QByteArray>{QByteArrayLiteral("1")});
    EXPECT_FALSE(post(number, QByteArrayLiteral("4")));
}

TEST(FfiPort, ClosedOrUnknownPortRefusesAndPendingMessagesAreDropped)
{
    // The count covers ports opened elsewhere too, so the test compares against this starting
    // value and not against zero.
    const int before = openPortCount();
    int calls = 0;
    std::int64_t number = 0;
    {
        NativePort port(QStringLiteral("sink"), NativePort::Kind::Stream,
                        [&](const QByteArray&) { ++calls; });
        number = port.number();
        EXPECT_EQ(openPortCount(), before + 1);
        // Accepted but not handled, as no events are processed before the port is destroyed at the
        // end of the block.
        EXPECT_TRUE(post(number, QByteArrayLiteral("pending")));
    } // closed before the message was handled
    EXPECT_EQ(openPortCount(), before);
    EXPECT_FALSE(post(number, QByteArrayLiteral("late")));
    EXPECT_FALSE(post(12345, QByteArrayLiteral("nobody")));
    drainEvents();
    EXPECT_EQ(calls, 0);

    NativePort released(QStringLiteral("reply"), NativePort::Kind::OneShot,
                        [&](const QByteArray&) { ++calls; });
    // The number is taken before release(), since the test still needs it to post once the object
    // has given up the port.
    const std::int64_t releasedNumber = released.number();
    released.release(); // stays open until its message arrives
    EXPECT_TRUE(post(releasedNumber, QByteArrayLiteral("x")));
    drainEvents();
    EXPECT_EQ(calls, 1);
    // The released one-shot port went away with its message, so nothing stays open without an
    // owner.
    EXPECT_EQ(openPortCount(), before);
}

namespace {
// The handle takes a plain function pointer, which cannot capture a local, so the calls are
// recorded in a global that the test clears first.
std::vector<const void*> g_decremented;
void recordDecrement(const void* pointer)
{
    g_decremented.push_back(pointer);
}
} // namespace

TEST(FfiHandle, LastCopyGivesTheReferenceBackExactlyOnce)
{
    g_decremented.clear();
    {
        // The address is only a number to compare; nothing here reads memory through it.
        NativeHandle handle("QuastelApi", 0xABC0, 4096, &recordDecrement);
        NativeHandle copy = handle;
        EXPECT_EQ(copy, handle);
        EXPECT_EQ(copy.shareCount(), 2);
        EXPECT_EQ(handle.externalSize(), 4096);
        // Moving passes on the share of the source without adding one. That leaves copy and moved
        // holding the reference, so it is not given back until both end with the block.
        NativeHandle moved = std::move(handle);
        EXPECT_TRUE(handle.isReleased());
        EXPECT_EQ(moved.pointer(), 0xABC0u);
        EXPECT_TRUE(g_decremented.empty());
    }
    EXPECT_EQ(g_decremented, std::vector<const void*>{reinterpret_cast<const void*>(0xABC0)});
}

TEST(FfiHandle, UsingAReleasedHandleNamesTheHandleType)
{
    NativeHandle handle("QuastelApi", 1, 0, nullptr);
    NativeHandle taken = std::move(handle);
    try {
        (void)handle.pointer();
        FAIL() << "a released handle gave its pointer";
    } catch (const ReleasedHandleError& error) {
        EXPECT_NE(std::string(error.what()).find("QuastelApi"), std::string::npos) << error.what();
    }
    // Both handles have the same type name and address 1, yet they differ: equality goes by the
    // shared reference, not by the address.
    EXPECT_NE(NativeHandle("QuastelApi", 1, 0, nullptr), taken) << "separate references compared equal";
}

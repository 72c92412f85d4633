// The wire codec against bytes written by hand, and the reader's rejections.
#include "platform/ffi/wire_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace norvale::platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Heap memory standing in for the core's allocator; counts what is outstanding.
struct TestHeap {
    // Both counters are shared by all tests in the process, so a test compares outstanding with a
    // value taken at its start and sets resizes back to zero itself.
    static inline int outstanding = 0;
    static inline int resizes = 0;
    static std::uint8_t* allocate(std::int32_t capacity)
    {
        ++outstanding;
        return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
    }
    // Doubles as the way to free: a new capacity of 0 releases the buffer, lowers outstanding and
    // returns null. Other capacities go to realloc, which keeps the bytes already written and
    // leaves outstanding unchanged, since one block replaces another.
    static std::uint8_t* resize(std::uint8_t* buffer, std::int32_t, std::int32_t newCapacity)
    {
        if (newCapacity == 0) {
            --outstanding;
            std::free(buffer);
            return nullptr;
        }
        ++resizes;
        return static_cast<std::uint8_t*>(std::realloc(buffer, static_cast<std::size_t>(newCapacity)));
    }
    static WireBufferOps ops() { return {&allocate, &resize}; }
};

// Runs the callback on a fresh writer and returns what it wrote. finish() hands the buffer over to
// the caller, so it has to be freed here, after the bytes are copied. The copy stops at length,
// because capacity may be larger.
template <typename Fn> Bytes written(Fn&& write, std::int32_t initialCapacity = 64)
{
    WireWriter writer(TestHeap::ops(), initialCapacity);
    write(writer);
    WireBuffer buffer = writer.finish();
    Bytes bytes(buffer.data, buffer.data + buffer.length);
    TestHeap::resize(buffer.data, buffer.capacity, 0);
    return bytes;
}

template <typename T> Bytes encoded(const T& value)
{
    return written([&](WireWriter& w) { encodeWire(w, value); });
}

// The type has to be named by the caller, since raw bytes carry nothing to deduce it from.
template <typename T> T decoded(const Bytes& bytes)
{
    WireReader reader(bytes);
    return decodeWire<T>(reader);
}

} // namespace

TEST(FfiCodec, EncodesTheDocumentedShapesByteForByte)
{
    // Text and lists begin with a four-byte count, lowest byte first, so empty ones are four
    // zeros. An absent optional is the single byte 0.
    EXPECT_EQ(encoded(QString()), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(encoded(std::optional<QString>()), (Bytes{0}));
    EXPECT_EQ(encoded(QList<QString>()), (Bytes{0, 0, 0, 0}));
    // A present but empty text must stay distinct from an absent one: the flag 1 comes first, then
    // the four-byte length 0.
    EXPECT_EQ(encoded(std::optional<QString>(QString())), (Bytes{1, 0, 0, 0, 0}));
    EXPECT_EQ(encoded(std::optional<QString>(QStringLiteral("a"))), (Bytes{1, 1, 0, 0, 0, 'a'}));
    // The length counts UTF-8 bytes, not characters: this one character takes three bytes.
    EXPECT_EQ(encoded(QStringLiteral("会")), (Bytes{3, 0, 0, 0, 0xE4, 0xBC, 0x9A}));
    EXPECT_EQ(encoded(true), (Bytes{1}));
    EXPECT_EQ(encoded(false), (Bytes{0}));
    // Negative numbers are two's complement: -2 is 0xFFFFFFFE, and its low byte 0xFE goes first.
    EXPECT_EQ(encoded(qint32(-2)), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(encoded(quint16(0x1234)), (Bytes{0x34, 0x12}));
    EXPECT_EQ(encoded(quint32(0x01020304)), (Bytes{4, 3, 2, 1}));
    // Round brackets make eight bytes of 0xFF; braces would make a list of the two bytes 8 and
    // 0xFF.
    EXPECT_EQ(encoded(qint64(-1)), (Bytes(8, 0xFF)));
    EXPECT_EQ(encoded(quint64(0x0102030405060708ULL)), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(encoded(QList<qint32>{7, 8}), (Bytes{2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}));
}

TEST(FfiCodec, ReadsValuesBackAndTakesAnyNonZeroByteAsTrue)
{
    EXPECT_EQ(decoded<QString>(Bytes{3, 0, 0, 0, 0xE4, 0xBC, 0x9A}), QStringLiteral("会"));
    EXPECT_EQ(decoded<std::optional<QString>>(Bytes{0}), std::nullopt);
    EXPECT_EQ(decoded<std::optional<qint32>>(Bytes{1, 5, 0, 0, 0}), std::optional<qint32>(5));
    // The writer puts out 1 for true, but the reader must not insist on it.
    EXPECT_TRUE(decoded<bool>(Bytes{2}));
    EXPECT_EQ(decoded<quint64>(Bytes(8, 0xFF)), std::numeric_limits<quint64>::max());
    EXPECT_EQ(decoded<QList<qint32>>(Bytes{2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}), (QList<qint32>{7, 8}));
}

TEST(FfiCodec, RejectsMalformedUtf8)
{
    // Only the text is listed; the loop adds a correct length, so the content alone causes the
    // rejection. For example, 0xED 0xA0 0x80 would decode to U+D800, a surrogate, and 0xF4 0x90
    // 0x80 0x80 to U+110000, one past the last code point.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"broken two-byte sequence", {0xC3, 0x28}},   {"overlong NUL", {0xC0, 0x80}},
        {"overlong slash", {0xE0, 0x80, 0xAF}},       {"UTF-16 surrogate", {0xED, 0xA0, 0x80}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}}, {"truncated sequence", {0xE4, 0xBC}},
        {"lone continuation byte", {0x80}},           {"invalid lead byte", {0xFF}},
    };
    for (const auto& [name, utf8] : cases) {
        // One byte is enough for the length because the cases are at most four bytes long; the
        // upper three bytes of the count stay zero.
        Bytes message{static_cast<std::uint8_t>(utf8.size()), 0, 0, 0};
        message.insert(message.end(), utf8.begin(), utf8.end());
        EXPECT_THROW(decoded<QString>(message), WireDecodeError) << name;
    }
}

TEST(FfiCodec, RejectsMessagesShorterThanTheirContent)
{
    // Each decode is wrapped in a function so that it throws inside EXPECT_THROW and not while the
    // table is being built.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"empty message for a bool", [] { decoded<bool>(Bytes{}); }},
        {"i32 with three bytes",
         [] {
             decoded<qint32>(Bytes{1, 2, 3});
         }},
        {"i64 with seven bytes", [] { decoded<qint64>(Bytes(7, 0)); }},
        {"u16 with one byte", [] { decoded<quint16>(Bytes{1}); }},
        {"text counting five bytes with three",
         [] {
             decoded<QString>(Bytes{5, 0, 0, 0, 'a', 'b', 'c'});
         }},
        {"text length cut short",
         [] {
             decoded<QString>(Bytes{5, 0});
         }},
        {"present optional without its value", [] { decoded<std::optional<qint32>>(Bytes{1}); }},
        {"list of two with one item",
         [] {
             decoded<QList<qint32>>(Bytes{2, 0, 0, 0, 7, 0, 0, 0});
         }},
        {"huge list count",
         [] {
             // The count is 0x7FFFFFFF, or 2147483647 items, with no bytes behind it. It must end
             // in WireDecodeError, not in a failed allocation of that size.
             decoded<QList<qint32>>(Bytes{0xFF, 0xFF, 0xFF, 0x7F});
         }},
        {"negative text length",
         [] {
             // Counts are signed: four bytes of 0xFF are -1, and the list count below is -2.
             decoded<QString>(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
         }},
        {"negative list count",
         [] {
             decoded<QList<qint32>>(Bytes{0xFE, 0xFF, 0xFF, 0xFF});
         }},
    };
    for (const auto& [name, decode] : cases) {
        EXPECT_THROW(decode(), WireDecodeError) << name;
    }
}

TEST(FfiCodec, IndexOutsideTheDeclaredValuesIsRejectedWithTheTypeName)
{
    const Bytes three{3, 0, 0, 0};
    WireReader ok(three);
    // The first argument is the number of values, so the limit is exclusive: 3 is the last index
    // of four values and already outside three.
    EXPECT_EQ(ok.getIndex(4, "Sample"), 3);
    // A second reader starts again at the first byte of the same message.
    WireReader outside(three);
    try {
        outside.getIndex(3, "Sample");
        FAIL() << "index 3 of 3 values was accepted";
    } catch (const WireDecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("Sample"), std::string::npos) << error.what();
    }
    // This index is -1, which a check against the upper limit alone would let through.
    const Bytes negative{0xFF, 0xFF, 0xFF, 0xFF};
    WireReader below(negative);
    EXPECT_THROW(below.getIndex(3, "Sample"), WireDecodeError);
}

TEST(FfiCodec, WriterGrowsThroughTheResizerAndGivesBackAnUnfinishedBuffer)
{
    TestHeap::resizes = 0;
    const int before = TestHeap::outstanding;
    QString long_text(300, QLatin1Char('x'));
    // Four bytes hold just the length prefix, so the 300 characters force the buffer to grow. The
    // result is 4 + 300 = 304 bytes.
    const Bytes bytes = written([&](WireWriter& w) { encodeWire(w, long_text); }, 4);
    ASSERT_EQ(bytes.size(), 304u);
    EXPECT_EQ(bytes[0], 44); // 300 = 0x012C
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes.back(), 'x');
    EXPECT_GT(TestHeap::resizes, 0);
    EXPECT_EQ(TestHeap::outstanding, before);

    {
        // This writer is never finished, so it still owns its buffer and its destructor has to
        // give it back at the end of the block.
        WireWriter unfinished(TestHeap::ops());
        unfinished.putI64(1);
        EXPECT_EQ(TestHeap::outstanding, before + 1);
    }
    EXPECT_EQ(TestHeap::outstanding, before);

    WireWriter once(TestHeap::ops());
    // From here the buffer belongs to the test, which frees it in the last line. The writer has
    // nothing left to write to, so a second finish() or a put is a std::logic_error.
    WireBuffer buffer = once.finish();
    EXPECT_THROW(once.finish(), std::logic_error);
    EXPECT_THROW(once.putBool(true), std::logic_error);
    TestHeap::resize(buffer.data, buffer.capacity, 0);
}

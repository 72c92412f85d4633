// The native records and enums against hand-written wire bytes: field order, presence bytes, enum
// ranges, the sealed import progress, text forms and equality.
#include "core/records/native_records.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace norvale::core;
using norvale::platform::decodeWire;
using norvale::platform::encodeWire;
using norvale::platform::WireBuffer;
using norvale::platform::WireBufferOps;
using norvale::platform::WireDecodeError;
using norvale::platform::WireReader;
using norvale::platform::WireWriter;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t* heapAllocate(std::int32_t capacity)
{
    return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
}
// The old size is ignored because realloc keeps track of it. A capacity of 0 means release and is
// handled separately, since what realloc does with size 0 depends on the C library.
std::uint8_t* heapResize(std::uint8_t* buffer, std::int32_t, std::int32_t capacity)
{
    if (capacity == 0) {
        std::free(buffer);
        return nullptr;
    }
    return static_cast<std::uint8_t*>(std::realloc(buffer, static_cast<std::size_t>(capacity)));
}

// After finish() the buffer belongs to this function, which copies the bytes and frees it with the
// counterpart of the malloc above.
template <typename T> Bytes encoded(const T& value)
{
    WireWriter writer(WireBufferOps{&heapAllocate, &heapResize});
    encodeWire(writer, value);
    WireBuffer buffer = writer.finish();
    Bytes bytes(buffer.data, buffer.data + buffer.length);
    std::free(buffer.data);
    return bytes;
}

// Bytes left over fail the test, so a record that stops reading too early is caught even if the
// fields it did read are right.
template <typename T> T decoded(const Bytes& bytes, bool wholeMessage = true)
{
    WireReader reader(bytes);
    T value = decodeWire<T>(reader);
    EXPECT_TRUE(!wholeMessage || reader.atEnd()) << reader.remaining() << " bytes left over";
    return value;
}

void append(Bytes& bytes, std::initializer_list<std::uint8_t> more)
{
    bytes.insert(bytes.end(), more);
}

// Writes a four-byte little-endian length, then the text. The length counts UTF-8 bytes, not
// characters: "周会" is written as 6, 0, 0, 0 and six bytes. Only the low length byte is filled,
// which limits test texts to 255 bytes.
void appendText(Bytes& bytes, const char* utf8)
{
    const auto size = static_cast<std::uint8_t>(std::strlen(utf8));
    append(bytes, {size, 0, 0, 0});
    bytes.insert(bytes.end(), utf8, utf8 + size);
}

// A listed meeting with every optional field absent: id "m1", untitled, started at 1000 ms,
// ended, source "live", titled by the AI, with minutes.
Bytes bareMeetingSummary(std::uint8_t status = 3)
{
    Bytes b;
    appendText(b, "m1");
    append(b, {0, 0, 0, 0});                   // title ""
    // Low byte first: 0xE8 + 0x03 * 256 = 1000.
    append(b, {0xE8, 0x03, 0, 0, 0, 0, 0, 0}); // startedAt 1000
    append(b, {0});                            // endedAt absent
    append(b, {0});                            // agenda absent
    append(b, {status, 0, 0, 0});              // status
    appendText(b, "live");                     // source
    append(b, {0, 0, 0, 0, 0, 0, 0, 0});       // resumeCount 0
    append(b, {0});                            // participants absent
    append(b, {0});                            // hotwords absent
    append(b, {0});                            // note preview absent
    append(b, {1, 0, 0, 0});                   // titleGenerated 1
    append(b, {0, 0, 0, 0});                   // speakerCount 0
    append(b, {1, 0, 0, 0});                   // hasNote 1
    return b;
}

// The same meeting with one participant (no role) and one hotword.
Bytes meetingSummaryWithLists()
{
    Bytes b;
    appendText(b, "m2");
    appendText(b, "周会");
    append(b, {0, 0, 0, 0, 0, 0, 0, 0});
    // The presence byte 1 comes first, then eight bytes holding 0x2710 = 10000.
    append(b, {1, 0x10, 0x27, 0, 0, 0, 0, 0, 0}); // endedAt 10000
    append(b, {1});
    appendText(b, "进度");
    append(b, {0, 0, 0, 0}); // recording
    appendText(b, "imported");
    append(b, {2, 0, 0, 0, 0, 0, 0, 0});
    // A present list is a presence byte, a four-byte item count and then the items back to back,
    // with no size per item. A wrong item layout would therefore shift every field after it.
    append(b, {1, 1, 0, 0, 0}); // participants: present, one item
    appendText(b, "张三");
    append(b, {0});             // role absent
    append(b, {1, 1, 0, 0, 0}); // hotwords: present, one item
    appendText(b, "OKR");
    append(b, {5, 0, 0, 0});
    // The note preview is absent. The twelve bytes after it are three four-byte numbers:
    // titleGenerated 0, speakerCount 2, hasNote 0.
    append(b, {0});
    append(b, {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

} // namespace

TEST(Records, MeetingSummaryWithAbsentFieldsTakesOnePresenceByteEach)
{
    const Bytes bytes = bareMeetingSummary();
    // The three texts take 6 + 4 + 8 bytes with their lengths, the numbers and the status 32, and
    // the five absent fields one each: 18 + 32 + 5 = 55. The size guards the hand-written bytes
    // themselves before they are used to judge the decoder.
    ASSERT_EQ(bytes.size(), 55u);
    const auto summary = decoded<MeetingSummary>(bytes);
    EXPECT_EQ(summary.id, QStringLiteral("m1"));
    EXPECT_TRUE(summary.title.isEmpty());
    EXPECT_EQ(summary.startedAt, 1000);
    EXPECT_FALSE(summary.endedAt || summary.agenda || summary.participants || summary.hotwords ||
                 summary.notePreview);
    EXPECT_EQ(summary.status, MeetingStatus::ended);
    EXPECT_EQ(summary.source, QStringLiteral("live"));
    EXPECT_EQ(summary.titleGenerated, 1);
    EXPECT_EQ(summary.hasNote, 1);
    // Encoding the decoded record must give the same bytes back, which also covers fields not
    // checked one by one above.
    EXPECT_EQ(encoded(summary), bytes);
}

TEST(Records, MeetingSummaryListsDecodeInFieldOrder)
{
    const auto summary = decoded<MeetingSummary>(meetingSummaryWithLists());
    EXPECT_EQ(summary.title, QStringLiteral("周会"));
    EXPECT_EQ(summary.endedAt, std::optional<qint64>(10000));
    EXPECT_EQ(summary.agenda, std::optional<QString>(QStringLiteral("进度")));
    EXPECT_EQ(summary.source, QStringLiteral("imported"));
    EXPECT_EQ(summary.resumeCount, 2);
    // Stops the test here if either list is absent, because the lines below dereference both.
    ASSERT_TRUE(summary.participants && summary.hotwords);
    ASSERT_EQ(summary.participants->size(), 1);
    EXPECT_EQ(summary.participants->at(0), (Participant{QStringLiteral("张三"), std::nullopt}));
    EXPECT_EQ(summary.hotwords->at(0), (Hotword{QStringLiteral("OKR"), 5}));
    EXPECT_EQ(summary.speakerCount, 2);
    EXPECT_EQ(encoded(summary), meetingSummaryWithLists());
}

TEST(Records, ListFieldsCompareByInstance)
{
    const Bytes withLists = meetingSummaryWithLists();
    const auto first = decoded<MeetingSummary>(withLists);
    // Decoding the same bytes again builds new lists, so the two records differ although their
    // contents match. Copying a record keeps its list instances, so the copy is equal and must
    // hash alike.
    const auto second = decoded<MeetingSummary>(withLists);
    EXPECT_NE(first, second) << "separate list instances compared equal";
    const MeetingSummary copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(qHash(copy, 0), qHash(first, 0));

    // With both lists absent there is no instance to tell apart, and separately decoded records
    // are equal.
    const Bytes bare = bareMeetingSummary();
    EXPECT_EQ(decoded<MeetingSummary>(bare), decoded<MeetingSummary>(bare));
    EXPECT_EQ(qHash(decoded<MeetingSummary>(bare), 0), qHash(decoded<MeetingSummary>(bare), 0));
    EXPECT_EQ(ReplaceAllResult{}, ReplaceAllResult{}) << "default lists are one shared empty instance";

    const QList<Hotword> words{{QStringLiteral("a"), 1}};
    // Identity comes from each wrapping, not from the data: two wrappers around the very same
    // QList differ.
    EXPECT_NE(NativeList<Hotword>(words), NativeList<Hotword>(words));
    QSet<MeetingSummary> set{first, copy, second};
    // The first record and its copy collapse into one entry, while the separately decoded one
    // stays: 2 of 3.
    EXPECT_EQ(set.size(), 2);
}

TEST(Records, EnumIndexOnePastTheLastValueFailsTheDecode)
{
    // 7 is the first index without a value, and 6, the last valid one, must still decode. Together
    // they pin the upper bound exactly.
    EXPECT_THROW(decoded<MeetingSummary>(bareMeetingSummary(7)), WireDecodeError);
    EXPECT_EQ(decoded<MeetingSummary>(bareMeetingSummary(6)).status, MeetingStatus::paused);

    // Eight bytes: no meeting id, a four-byte status of 9, the connected flag set, no message, and
    // the last flag clear. Index 9 is one past the end.
    Bytes stateEvent{0, 9, 0, 0, 0, 1, 0, 0};
    EXPECT_THROW(decoded<MeetingStateEvent>(stateEvent), WireDecodeError);
    // Byte 0 is the presence byte of the id, so byte 1 is the low byte of the status.
    stateEvent[1] = 8;
    const auto event = decoded<MeetingStateEvent>(stateEvent);
    EXPECT_EQ(event.status, MeetingStateStatus::durationLimitReached);
    EXPECT_TRUE(event.asrConnected);
    EXPECT_FALSE(event.meetingId.has_value());

    EXPECT_THROW(decoded<FileType>(Bytes{10, 0, 0, 0}), WireDecodeError);
    // All bits set is -1 when read as signed and a huge index when unsigned; the decode has to
    // refuse it either way.
    EXPECT_THROW(decoded<ProxyMode>(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), WireDecodeError);
}

TEST(Records, EnumsHaveTheirTextFormAndDeclaredIndex)
{
    EXPECT_EQ(toText(MeetingStatus::ended), QStringLiteral("MeetingStatus.ended"));
    EXPECT_EQ(toText(TranscriptKind::final_), QStringLiteral("TranscriptKind.final_"));
    EXPECT_EQ(toText(MeetingStateStatus::durationLimitApproaching),
              QStringLiteral("MeetingStateStatus.durationLimitApproaching"));
    EXPECT_EQ(enumWireIndex(FileType::txt), 9);
    EXPECT_EQ(enumWireIndex(ProbeFailReason::gatewayUnreachable), 3);
    EXPECT_EQ(enumFromWireIndex<ProxyMode>(2), ProxyMode::off);
    EXPECT_EQ(enumFromName<SummaryStyle>(QStringLiteral("actionItems")), SummaryStyle::actionItems);
    EXPECT_EQ(encoded(SummaryStyle::actionItems), (Bytes{1, 0, 0, 0}));
    // An optional enum puts a presence byte before its four-byte index. Here the 1 means present
    // and the zeros are index 0, so an index of 0 cannot be confused with absence.
    EXPECT_EQ(encoded(std::optional<SummaryStyle>(SummaryStyle::detailed)), (Bytes{1, 0, 0, 0, 0}));

    EXPECT_EQ(asrLanguageCode(AsrLanguage::yueEn), QStringLiteral("yue-en"));
    EXPECT_EQ(asrLanguageFromCode(QStringLiteral("zh-en")), AsrLanguage::zhEn);
    EXPECT_EQ(asrLanguageFromCode(QStringLiteral("ja")), AsrLanguage::ja);
    // Codes are written with a hyphen. An unknown spelling gives no value instead of falling back
    // to some language.
    EXPECT_EQ(asrLanguageFromCode(QStringLiteral("zh_en")), std::nullopt);
}

TEST(Records, ImportProgressVariantsByTag)
{
    struct Case {
        ImportProgress value;
        Bytes bytes;
        const char* text;
    };
    // A four-byte tag selects the variant and its fields follow directly. Uploading takes 4 + 8 +
    // 8 = 20 bytes, Transcribing is the tag alone, and the materials counts use four bytes, not
    // eight.
    const std::vector<Case> cases = {
        {{ImportProgress::Uploading{1, 2}},
         {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
         "ImportProgress.uploading(uploaded: 1, total: 2)"},
        {{ImportProgress::UploadCompleted{QStringLiteral("k/1")}},
         {1, 0, 0, 0, 3, 0, 0, 0, 'k', '/', '1'},
         "ImportProgress.uploadCompleted(objectKey: k/1)"},
        {{ImportProgress::Transcribing{}}, {2, 0, 0, 0}, "ImportProgress.transcribing()"},
        {{ImportProgress::Completed{QStringLiteral("m")}},
         {3, 0, 0, 0, 1, 0, 0, 0, 'm'},
         "ImportProgress.completed(meetingId: m)"},
        {{ImportProgress::Failed{QStringLiteral("m"), QStringLiteral("e")}},
         {4, 0, 0, 0, 1, 0, 0, 0, 'm', 1, 0, 0, 0, 'e'},
         "ImportProgress.failed(meetingId: m, error: e)"},
        {{ImportProgress::MaterialsDedupSkipped{3}},
         {5, 0, 0, 0, 3, 0, 0, 0},
         "ImportProgress.materialsDedupSkipped(count: 3)"},
        {{ImportProgress::MaterialsPersistFailed{4}},
         {6, 0, 0, 0, 4, 0, 0, 0},
         "ImportProgress.materialsPersistFailed(count: 4)"},
        {{ImportProgress::MaterialsUpdated{5}},
         {7, 0, 0, 0, 5, 0, 0, 0},
         "ImportProgress.materialsUpdated(count: 5)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoded(c.value), c.bytes) << c.text;
        // The same hand-written bytes serve both directions, so an encoder and a decoder that were
        // wrong in the same way would still fail.
        EXPECT_EQ(decoded<ImportProgress>(c.bytes), c.value) << c.text;
        EXPECT_EQ(toText(c.value), QString::fromUtf8(c.text));
    }
    // Tags run from 0 to 7, so 8 is the first unknown one and must fail the decode instead of
    // yielding some default variant.
    EXPECT_THROW(decoded<ImportProgress>(Bytes{8, 0, 0, 0}), WireDecodeError);
    EXPECT_THROW(decoded<ImportProgress>(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), WireDecodeError);
    // Both hold the count 5, so equality has to take the variant into account and not just the
    // payload.
    EXPECT_NE((ImportProgress{ImportProgress::MaterialsUpdated{5}}),
              (ImportProgress{ImportProgress::MaterialsPersistFailed{5}}));
}

TEST(Records, ActionItemIsFiveTextsAFlagAndATime)
{
    // The texts all differ, so two fields read in the wrong order would be noticed. The flag takes
    // one byte, and the time is eight bytes holding 0x2710 = 10000.
    Bytes b;
    appendText(b, "m");
    appendText(b, "写周报");
    appendText(b, "李四");
    appendText(b, "2026-01-09");
    appendText(b, "高");
    append(b, {0});
    append(b, {0x10, 0x27, 0, 0, 0, 0, 0, 0});
    const auto item = decoded<ActionItem>(b);
    EXPECT_EQ(item.text, QStringLiteral("写周报"));
    EXPECT_EQ(item.owner, QStringLiteral("李四"));
    EXPECT_EQ(item.due, QStringLiteral("2026-01-09"));
    EXPECT_EQ(item.priority, QStringLiteral("高"));
    EXPECT_FALSE(item.done);
    EXPECT_EQ(item.itemTime, 10000);
}

TEST(Records, OptionalEnumsAndU16InAProbeResult)
{
    // ok false, latency absent, reason tlsFailed, code 495.
    const Bytes bytes{0, 0, 1, 2, 0, 0, 0, 1, 0xEF, 0x01};
    const auto probe = decoded<ProbeResult>(bytes);
    // The code is a two-byte number behind its presence byte: 0xEF + 0x01 * 256 = 495. Reading it
    // as four bytes would run past the end of the message.
    EXPECT_EQ(probe, (ProbeResult{false, std::nullopt, ProbeFailReason::tlsFailed, quint16(495)}));
    // The port is two bytes without a presence byte, 1080 = 0x0438 with the low byte first. The
    // mode before it still takes four.
    EXPECT_EQ(encoded(ProxyConfig{ProxyMode::socks5, QStringLiteral("h"), 1080}),
              (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 'h', 0x38, 0x04}));
}

TEST(Records, TextFormsNameEveryField)
{
    EXPECT_EQ(toText(Hotword{QStringLiteral("会议"), 3}), QStringLiteral("Hotword(text: 会议, weight: 3)"));
    EXPECT_EQ(toText(Participant{QStringLiteral("张三"), std::nullopt}),
              QStringLiteral("Participant(name: 张三, role: null)"));
    // An enum inside a record keeps its type name, flags are written as true or false, and absent
    // texts as null without quotes.
    EXPECT_EQ(
        toText(MeetingStateEvent{QStringLiteral("m"), MeetingStateStatus::paused, true, std::nullopt, false}),
        QStringLiteral(
            "MeetingStateEvent(meetingId: m, status: MeetingStateStatus.paused, asrConnected: true, "
            "message: null, persistFailed: false)"));
    EXPECT_EQ(
        toText(ReplaceAllResult{2, QList<SegmentTextChange>{{QStringLiteral("s"), QStringLiteral("旧")}}}),
        QStringLiteral(
            "ReplaceAllResult(count: 2, changes: [SegmentTextChange(segmentId: s, previousText: 旧)])"));
    // This record offers its text form as a member, unlike the free function used above.
    EXPECT_EQ((SpeakerEntry{2, QStringLiteral("王总")}).toText(),
              QStringLiteral("SpeakerEntry(speakerId: 2, label: 王总)"));
    EXPECT_EQ((SpeakerEntry{0, std::nullopt}).toText(),
              QStringLiteral("SpeakerEntry(speakerId: 0, label: null)"));
    // It holds no list, so two entries built separately with the same values are equal.
    EXPECT_EQ((SpeakerEntry{1, QStringLiteral("a")}), (SpeakerEntry{1, QStringLiteral("a")}));
}

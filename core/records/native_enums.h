/*
 * Declares the enums shared with the native core and, for each, an EnumTable that pairs its values
 * with their names. The position of a value serves as its number on the wire, so the order of the
 * enumerators is a contract with the other side: a value may not be moved or inserted without
 * changing both. Enum, table and order check belong together, and a change to one needs the others
 * to follow. AsrLanguage has a second text form as well, the stored code, reached through the two
 * functions declared here.
 */
#pragma once

// The enums that cross the native interface. The wire value of a value is its index in the declared
// order; its text form is "<Enum>.<value>".

#include "platform/ffi/wire_enum.h"

#include <QString>

#include <optional>

namespace norvale::core {

using platform::enumFromName;
using platform::enumFromWireIndex;
using platform::enumName;
using platform::enumWireIndex;
using platform::toText;

// The stored status of a meeting.
enum class MeetingStatus { recording, planned, importing, ended, archived, aborted, paused };

// The status carried by a live meeting-state event.
enum class MeetingStateStatus {
    // The numbers here differ from those of MeetingStatus, which has planned at 1: importing is 2
    // there and 1 here, and 6 means paused there but generating here. Convert between the two by
    // name, never by casting.
    recording,
    importing,
    ended,
    archived,
    aborted,
    paused,
    // This value and the two after it have no counterpart in MeetingStatus, so a live status
    // cannot always be turned into a stored one.
    generating,
    durationLimitApproaching,
    durationLimitReached
};

// The underscore is part of the name in the table too, so the text form is
// "TranscriptKind.final_".
enum class TranscriptKind { draft, final_ };

// Has the same values as TranscriptKind but is a separate scoped type, so one does not convert to
// the other implicitly.
enum class SegmentSource { draft, final_ };

enum class PreMeetingMaterialStatus { pending, converting, ready, orphaned };

// The order is neither alphabetical nor by family: docx is 0 and doc is 3. Sorting the list would
// change the wire values. All pictures share the single value image.
enum class FileType { docx, xlsx, pptx, doc, xls, ppt, pdf, image, md, txt };

// Not passed by any native function: the settings store its code as configuration text.
enum class AsrLanguage { zhEn, zh, en, yueEn, ko, ja };

// Since off is 2, a value-initialised ProxyMode means http, not a disabled proxy.
enum class ProxyMode { http, socks5, off };

// Has no value for success, so a probe that worked has to be expressed outside this enum. Zero
// already means proxyUnreachable.
enum class ProbeFailReason { proxyUnreachable, proxyRefused, tlsFailed, gatewayUnreachable };

// The style of regenerated minutes.
enum class SummaryStyle { detailed, actionItems };

// The stored code of a language ("zh-en", "zh", "en", "yue-en", "ko", "ja").
QString asrLanguageCode(AsrLanguage language);
// The first language with that stored code, or nothing.
std::optional<AsrLanguage> asrLanguageFromCode(const QString& code);

} // namespace norvale::core

namespace norvale::platform {

// Using enum brings the enumerators into the struct, so the entries can name them without a
// prefix.
template <> struct EnumTable<core::MeetingStatus> {
    using enum core::MeetingStatus;
    // The part before the dot in the text form, as in "MeetingStatus.paused".
    static constexpr std::string_view typeName = "MeetingStatus";
    // The size is written out, so adding a value means changing the enum, this number and the list
    // together.
    static constexpr std::array<EnumEntry<core::MeetingStatus>, 7> entries{{
        {recording, "recording"},
        {planned, "planned"},
        {importing, "importing"},
        {ended, "ended"},
        {archived, "archived"},
        {aborted, "aborted"},
        {paused, "paused"},
    }};
};

template <> struct EnumTable<core::MeetingStateStatus> {
    using enum core::MeetingStateStatus;
    static constexpr std::string_view typeName = "MeetingStateStatus";
    // Names such as "paused" also occur in the MeetingStatus table, at another position; a name or
    // an index has meaning only together with its enum type.
    static constexpr std::array<EnumEntry<core::MeetingStateStatus>, 9> entries{{
        {recording, "recording"},
        {importing, "importing"},
        {ended, "ended"},
        {archived, "archived"},
        {aborted, "aborted"},
        {paused, "paused"},
        {generating, "generating"},
        {durationLimitApproaching, "durationLimitApproaching"},
        {durationLimitReached, "durationLimitReached"},
    }};
};

template <> struct EnumTable<core::TranscriptKind> {
    using enum core::TranscriptKind;
    static constexpr std::string_view typeName = "TranscriptKind";
    static constexpr std::array<EnumEntry<core::TranscriptKind>, 2> entries{
        {{draft, "draft"}, {final_, "final_"}}};
};

template <> struct EnumTable<core::SegmentSource> {
    using enum core::SegmentSource;
    static constexpr std::string_view typeName = "SegmentSource";
    static constexpr std::array<EnumEntry<core::SegmentSource>, 2> entries{
        {{draft, "draft"}, {final_, "final_"}}};
};

template <> struct EnumTable<core::PreMeetingMaterialStatus> {
    using enum core::PreMeetingMaterialStatus;
    static constexpr std::string_view typeName = "PreMeetingMaterialStatus";
    static constexpr std::array<EnumEntry<core::PreMeetingMaterialStatus>, 4> entries{{
        {pending, "pending"},
        {converting, "converting"},
        {ready, "ready"},
        {orphaned, "orphaned"},
    }};
};

template <> struct EnumTable<core::FileType> {
    using enum core::FileType;
    static constexpr std::string_view typeName = "FileType";
    static constexpr std::array<EnumEntry<core::FileType>, 10> entries{{
        {docx, "docx"},
        {xlsx, "xlsx"},
        {pptx, "pptx"},
        {doc, "doc"},
        {xls, "xls"},
        {ppt, "ppt"},
        {pdf, "pdf"},
        {image, "image"},
        {md, "md"},
        {txt, "txt"},
    }};
};

// The names here are those of the enumerators, such as "zhEn", not the stored codes such as
// "zh-en". Configuration text has to go through asrLanguageCode and asrLanguageFromCode. The
// number of entries also fixes the required length of the code array.
template <> struct EnumTable<core::AsrLanguage> {
    using enum core::AsrLanguage;
    static constexpr std::string_view typeName = "AsrLanguage";
    static constexpr std::array<EnumEntry<core::AsrLanguage>, 6> entries{{
        {zhEn, "zhEn"},
        {zh, "zh"},
        {en, "en"},
        {yueEn, "yueEn"},
        {ko, "ko"},
        {ja, "ja"},
    }};
};

template <> struct EnumTable<core::ProxyMode> {
    using enum core::ProxyMode;
    static constexpr std::string_view typeName = "ProxyMode";
    static constexpr std::array<EnumEntry<core::ProxyMode>, 3> entries{{
        {http, "http"},
        {socks5, "socks5"},
        {off, "off"},
    }};
};

template <> struct EnumTable<core::ProbeFailReason> {
    using enum core::ProbeFailReason;
    static constexpr std::string_view typeName = "ProbeFailReason";
    static constexpr std::array<EnumEntry<core::ProbeFailReason>, 4> entries{{
        {proxyUnreachable, "proxyUnreachable"},
        {proxyRefused, "proxyRefused"},
        {tlsFailed, "tlsFailed"},
        {gatewayUnreachable, "gatewayUnreachable"},
    }};
};

template <> struct EnumTable<core::SummaryStyle> {
    using enum core::SummaryStyle;
    static constexpr std::string_view typeName = "SummaryStyle";
    static constexpr std::array<EnumEntry<core::SummaryStyle>, 2> entries{{
        {detailed, "detailed"},
        {actionItems, "actionItems"},
    }};
};

// These run at compile time, so a table that fails the check stops the build of whatever includes
// this header. The check takes one enum at a time: a new table needs its own line, placed after
// its specialization.
static_assert(enumTableInDeclaredOrder<core::MeetingStatus>());
static_assert(enumTableInDeclaredOrder<core::MeetingStateStatus>());
static_assert(enumTableInDeclaredOrder<core::TranscriptKind>());
static_assert(enumTableInDeclaredOrder<core::SegmentSource>());
static_assert(enumTableInDeclaredOrder<core::PreMeetingMaterialStatus>());
static_assert(enumTableInDeclaredOrder<core::FileType>());
static_assert(enumTableInDeclaredOrder<core::AsrLanguage>());
static_assert(enumTableInDeclaredOrder<core::ProxyMode>());
static_assert(enumTableInDeclaredOrder<core::ProbeFailReason>());
static_assert(enumTableInDeclaredOrder<core::SummaryStyle>());

} // namespace norvale::platform

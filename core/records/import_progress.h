/*
 * Models one step of a media import as a closed set of structs held in a std::variant, and teaches
 * the wire layer to write, read, print and hash it. Each struct lists its own fields through
 * wireFields(), so the codec only has to deal with the choice of alternative. Encoding writes the
 * index and then the active struct; decoding reads the index and builds the struct at that
 * position. The order of the alternatives in Variant is therefore part of the wire format:
 * inserting one in the middle shifts the tags of all that follow.
 */
#pragma once

// The progress events of a media import: a sealed record whose wire form is an i32 tag (the
// variant's position below) followed by that variant's fields. Compared by value.

#include "core/records/meeting_records.h"

#include <utility>
#include <variant>

namespace norvale::core {

// The variants, in tag order. Declared outside ImportProgress so that they are complete types there.
namespace import_progress {

// Tag 0, and so also what a default-constructed ImportProgress holds, with both counters at zero.
struct Uploading {
    quint64 uploaded = 0;
    quint64 total = 0;
    static constexpr std::string_view wireName = "ImportProgress.uploading";
    static constexpr auto wireFields()
    {
        // Both fields are quint64, so swapping them here would still compile but would exchange
        // the two numbers on the wire.
        return std::tuple{WireField{"uploaded", &Uploading::uploaded}, WireField{"total", &Uploading::total}};
    }
    bool operator==(const Uploading&) const = default;
};
struct UploadCompleted {
    QString objectKey;
    static constexpr std::string_view wireName = "ImportProgress.uploadCompleted";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"objectKey", &UploadCompleted::objectKey}};
    }
    bool operator==(const UploadCompleted&) const = default;
};
// Has no fields: tag 2 alone is its whole wire form, and two instances are equal by definition.
struct Transcribing {
    static constexpr std::string_view wireName = "ImportProgress.transcribing";
    static constexpr auto wireFields() { return std::tuple{}; }
    bool operator==(const Transcribing&) const = default;
};
struct Completed {
    QString meetingId;
    static constexpr std::string_view wireName = "ImportProgress.completed";
    static constexpr auto wireFields() { return std::tuple{WireField{"meetingId", &Completed::meetingId}}; }
    bool operator==(const Completed&) const = default;
};
struct Failed {
    QString meetingId;
    QString error;
    static constexpr std::string_view wireName = "ImportProgress.failed";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"meetingId", &Failed::meetingId}, WireField{"error", &Failed::error}};
    }
    bool operator==(const Failed&) const = default;
};
// This struct and the two after it have the same shape and differ only by type, hence by tag: 5, 6
// and 7. Events with the same count but different tags are unequal, since std::variant compares
// the index first.
struct MaterialsDedupSkipped {
    quint32 count = 0;
    static constexpr std::string_view wireName = "ImportProgress.materialsDedupSkipped";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"count", &MaterialsDedupSkipped::count}};
    }
    bool operator==(const MaterialsDedupSkipped&) const = default;
};
struct MaterialsPersistFailed {
    quint32 count = 0;
    static constexpr std::string_view wireName = "ImportProgress.materialsPersistFailed";
    static constexpr auto wireFields()
    {
        return std::tuple{WireField{"count", &MaterialsPersistFailed::count}};
    }
    bool operator==(const MaterialsPersistFailed&) const = default;
};
struct MaterialsUpdated {
    quint32 count = 0;
    static constexpr std::string_view wireName = "ImportProgress.materialsUpdated";
    static constexpr auto wireFields() { return std::tuple{WireField{"count", &MaterialsUpdated::count}}; }
    bool operator==(const MaterialsUpdated&) const = default;
};

} // namespace import_progress

struct ImportProgress {
    using Uploading = import_progress::Uploading;
    using UploadCompleted = import_progress::UploadCompleted;
    using Transcribing = import_progress::Transcribing;
    using Completed = import_progress::Completed;
    using Failed = import_progress::Failed;
    using MaterialsDedupSkipped = import_progress::MaterialsDedupSkipped;
    using MaterialsPersistFailed = import_progress::MaterialsPersistFailed;
    using MaterialsUpdated = import_progress::MaterialsUpdated;

    // In tag order.
    using Variant = std::variant<Uploading, UploadCompleted, Transcribing, Completed, Failed,
                                 MaterialsDedupSkipped, MaterialsPersistFailed, MaterialsUpdated>;
    // Code that fills this in must assign an alternative; until then it reads as an upload at 0 of
    // 0.
    Variant value;

    // The zero-based position in Variant: an event holding Failed gives 4.
    qint32 tag() const { return static_cast<qint32>(value.index()); }
    // Null when another alternative is active. The pointer refers into this object, so it must not
    // be used after value is reassigned or the object is gone.
    template <typename V> const V* as() const { return std::get_if<V>(&value); }
    bool operator==(const ImportProgress&) const = default;
};

} // namespace norvale::core

namespace norvale::platform {

template <> struct WireCodec<core::ImportProgress> {
    using Variant = core::ImportProgress::Variant;
    // Derived from the variant, so it follows when an alternative is added. With eight
    // alternatives the valid tags are 0 to 7.
    static constexpr auto kTagCount = static_cast<std::int32_t>(std::variant_size_v<Variant>);

    // The tag has to go first, because decode needs it to know which fields follow. A Completed
    // event is written as the i32 3 and then its meetingId.
    static void encode(WireWriter& w, const core::ImportProgress& v)
    {
        w.putI32(v.tag());
        std::visit([&](const auto& variant) { encodeWire(w, variant); }, v.value);
    }
    static core::ImportProgress decode(WireReader& r)
    {
        const std::int32_t tag = r.getIndex(kTagCount, "ImportProgress tags");
        return decodeVariant(tag, r, std::make_index_sequence<std::variant_size_v<Variant>>{});
    }
    static QString text(const core::ImportProgress& v)
    {
        return std::visit([](const auto& variant) { return toText(variant); }, v.value);
    }
    static std::size_t hash(const core::ImportProgress& v, std::size_t seed)
    {
        // The index is mixed into the seed before the fields, so a count of 3 starts from a
        // different seed in MaterialsDedupSkipped (5) than in MaterialsUpdated (7).
        return std::visit(
            [&](const auto& variant) { return wireHash(variant, combineHash(seed, v.value.index())); },
            v.value);
    }

private:
    // Turns the runtime tag into a compile-time type by testing it against each index in turn. For
    // tag 4 the tests for 0 to 3 are false, the one for 4 decodes a Failed and yields true, and ||
    // then skips 5 to 7, so the reader is consumed once. The ", true" is what gives the assignment
    // branch a bool for the fold.
    template <std::size_t... I>
    static core::ImportProgress decodeVariant(std::int32_t tag, WireReader& r, std::index_sequence<I...>)
    {
        core::ImportProgress result;
        // Exactly one alternative matches the (already checked) tag.
        (void)((tag == static_cast<std::int32_t>(I)
                    ? (result.value = decodeWire<std::variant_alternative_t<I, Variant>>(r), true)
                    : false) ||
               ...);
        return result;
    }
};

} // namespace norvale::platform

namespace norvale::core {

// Found by Qt's hash containers through the namespace of its argument, so it has to stay in the
// namespace of ImportProgress.
inline std::size_t qHash(const ImportProgress& value, std::size_t seed)
{
    return platform::wireHash(value, seed);
}

} // namespace norvale::core

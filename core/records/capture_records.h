/*
 * Declares the value records for materials and phrase tables: what goes in, what a probe yields,
 * what is stored and what an insertion reports. They follow one pattern, a wire name plus a tuple
 * of named member pointers, with equality over all members. A member left out of the tuple is
 * still compared but no longer described, so both must be kept in step.
 */
#pragma once

// Records of meeting preparation and materials as they cross the native interface.

#include "core/records/meeting_records.h"

namespace norvale::core {

// A material handed to the core; built by the app from materialInfo's result.
struct PreMeetingMaterialInput {
    // Key and file name are both QString, so swapping them in a positional initialiser compiles
    // without complaint.
    QString materialKey;
    QString fileName;
    // An enumeration has no empty state here: a record whose type was never set reads as docx.
    FileType fileType = FileType::docx;
    QString text; // the extracted text

    static constexpr std::string_view wireName = "PreMeetingMaterialInput";
    static constexpr auto wireFields()
    {
        using R = PreMeetingMaterialInput;
        return std::tuple{WireField{"materialKey", &R::materialKey}, WireField{"fileName", &R::fileName},
                          WireField{"fileType", &R::fileType}, WireField{"text", &R::text}};
    }
    bool operator==(const PreMeetingMaterialInput&) const = default;
};

// A probed material file.
struct MaterialInfo {
    QString materialKey;
    QString text;
    FileType fileType = FileType::docx;

    static constexpr std::string_view wireName = "MaterialInfo";
    static constexpr auto wireFields()
    {
        using R = MaterialInfo;
        return std::tuple{WireField{"materialKey", &R::materialKey}, WireField{"text", &R::text},
                          WireField{"fileType", &R::fileType}};
    }
    bool operator==(const MaterialInfo&) const = default;
};

// A stored material of a meeting.
struct MaterialRecord {
    QString id;
    QString meetingId;
    QString fileName;
    FileType fileType = FileType::docx;
    QString text;
    // A record starts as pending until its status is set.
    PreMeetingMaterialStatus status = PreMeetingMaterialStatus::pending;
    qint64 createdAt = 0;

    static constexpr std::string_view wireName = "MaterialRecord";
    static constexpr auto wireFields()
    {
        using R = MaterialRecord;
        return std::tuple{WireField{"id", &R::id},
                          WireField{"meetingId", &R::meetingId},
                          WireField{"fileName", &R::fileName},
                          WireField{"fileType", &R::fileType},
                          WireField{"text", &R::text},
                          WireField{"status", &R::status},
                          WireField{"createdAt", &R::createdAt}};
    }
    bool operator==(const MaterialRecord&) const = default;
};

// Has no count of plain insertions, so a result of three zeros says only that nothing failed, was
// skipped or was replaced.
struct MaterialInsertResult {
    quint32 failedCount = 0;
    quint32 skippedCount = 0;
    quint32 replacedCount = 0;

    static constexpr std::string_view wireName = "MaterialInsertResult";
    static constexpr auto wireFields()
    {
        using R = MaterialInsertResult;
        return std::tuple{WireField{"failedCount", &R::failedCount},
                          WireField{"skippedCount", &R::skippedCount},
                          WireField{"replacedCount", &R::replacedCount}};
    }
    bool operator==(const MaterialInsertResult&) const = default;
};

struct PhraseSetResult {
    QString phraseId;
    // False is also the default, so code that makes a new table must set this explicitly.
    bool created = false; // false when the phrase table already existed

    static constexpr std::string_view wireName = "PhraseSetResult";
    static constexpr auto wireFields()
    {
        using R = PhraseSetResult;
        return std::tuple{WireField{"phraseId", &R::phraseId}, WireField{"created", &R::created}};
    }
    bool operator==(const PhraseSetResult&) const = default;
};

} // namespace norvale::core

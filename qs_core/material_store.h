#pragma once

// The materials stored with meetings. A material's identity is its content: the key materialInfo
// gave it (a digest of the file), or, for a material the app read back from a stored draft, the
// stored record's id, which stays resolvable to that content after the record is gone.

#include "qs_core/native_values.h"
#include "qs_core/storage.h"
#include "qs_core/wire_args.h"

#include <cstdint>
#include <string>
#include <vector>

namespace norvale::qs_core {

struct MaterialRow {
    std::string id;
    std::string meetingId;
    std::string fileName;
    FileType fileType = FileType::txt;
    std::string text;
    std::int64_t createdAt = 0;
};

// What an insert did, in the order MaterialInsertResult counts it.
struct MaterialCounts {
    std::uint32_t failed = 0;
    std::uint32_t skipped = 0;  // the same content is stored with the meeting already
    std::uint32_t replaced = 0; // a stored material of the same name had other content
};

class MaterialStore {
public:
    // Texts longer than this are not stored (the material counts as failed).
    static constexpr std::size_t kMaxTextBytes = 8 * 1024 * 1024;

    explicit MaterialStore(Storage& storage) : m_storage(storage) {}

    // In the order they were stored.
    std::vector<MaterialRow> list(const std::string& meetingId);
    MaterialCounts insert(const std::string& meetingId, const std::vector<wire::MaterialInput>& materials,
                          std::int64_t now);
    // The meeting's materials become exactly `materials` (a draft save).
    void replaceAll(const std::string& meetingId, const std::vector<wire::MaterialInput>& materials,
                    std::int64_t now);
    void removeAll(const std::string& meetingId);
    void remove(const std::string& materialId);

private:
    std::string contentKeyOf(const std::string& materialKey);
    void insertResolved(const std::string& meetingId, const std::vector<wire::MaterialInput>& materials,
                        const std::vector<std::string>& contentKeys, std::int64_t now,
                        MaterialCounts& counts);

    Storage& m_storage;
};

} // namespace norvale::qs_core

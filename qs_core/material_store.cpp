/*
 * Stores the materials of meetings in one table, and in a second one maps record ids to content
 * keys. insert and replaceAll resolve the given keys through contentKeyOf and pass them to
 * insertResolved, all inside one transaction. insertResolved writes an alias for each record it
 * stores or replaces. The deletes here name only the materials table, so an old record id can
 * still be resolved in a later save.
 */
#include "qs_core/material_store.h"

#include "qs_core/ids.h"
#include "qs_core/sql_statement.h"

namespace norvale::qs_core {

// Rows come in seq order, since materials of one batch share their created_at.
std::vector<MaterialRow> MaterialStore::list(const std::string& meetingId)
{
    SqlStatement select(m_storage, "SELECT id, file_name, file_type, text, created_at FROM materials "
                                   "WHERE meeting_id = ?1 ORDER BY seq");
    select.with(meetingId);
    std::vector<MaterialRow> rows;
    while (select.step()) {
        rows.push_back(MaterialRow{select.text(0), meetingId, select.text(1),
                                   static_cast<FileType>(select.int32(2)), select.text(3),
                                   select.integer(4)});
    }
    return rows;
}

// A key with no alias is taken to be a content key already. One lookup is enough, because aliases
// are written with resolved keys and so never point to another alias.
std::string MaterialStore::contentKeyOf(const std::string& materialKey)
{
    SqlStatement alias(m_storage, "SELECT content_key FROM material_aliases WHERE material_id = ?1");
    alias.with(materialKey);
    return alias.step() ? alias.text(0) : materialKey;
}

// Expects contentKeys to match materials index by index, and a transaction opened by the caller.
// It adds to counts; a plainly new material raises none of them.
void MaterialStore::insertResolved(const std::string& meetingId,
                                   const std::vector<wire::MaterialInput>& materials,
                                   const std::vector<std::string>& contentKeys, std::int64_t now,
                                   MaterialCounts& counts)
{
    // The statements are made once for the batch and reset before each reuse with new values.
    SqlStatement sameContent(m_storage, "SELECT 1 FROM materials WHERE meeting_id = ?1 AND content_key = ?2");
    SqlStatement sameName(m_storage, "SELECT id FROM materials WHERE meeting_id = ?1 AND file_name = ?2");
    SqlStatement update(m_storage,
                        "UPDATE materials SET file_type = ?2, text = ?3, content_key = ?4 WHERE id = ?1");
    SqlStatement insert(m_storage, "INSERT INTO materials (id, meeting_id, file_name, file_type, text, "
                                   "content_key, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    SqlStatement alias(m_storage,
                       "INSERT INTO material_aliases (material_id, content_key) VALUES (?1, ?2) "
                       "ON CONFLICT (material_id) DO UPDATE SET content_key = excluded.content_key");
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const wire::MaterialInput& m = materials[i];
        const std::string& content = contentKeys[i];
        // A material without a key or a name, or with a text over 8 MiB, is counted and passed
        // over; the rest of the batch goes on.
        if (content.empty() || m.fileName.empty() || m.text.size() > kMaxTextBytes) {
            ++counts.failed;
            continue;
        }
        sameContent.reset();
        // This also sees rows stored earlier in the same batch: of two items with equal content
        // the second is skipped, even under another file name.
        if (sameContent.with(meetingId, content).step()) {
            ++counts.skipped;
            continue;
        }
        sameName.reset();
        std::string id;
        if (sameName.with(meetingId, m.fileName).step()) {
            // The record keeps its id and created_at. If "plan.md" is stored with content A and
            // comes again with content B, the same row now holds B and replaced goes up by one.
            id = sameName.text(0);
            update.reset();
            update.with(id, static_cast<std::int32_t>(m.fileType), m.text, content).run();
            ++counts.replaced;
        } else {
            id = "mat-" + newUuidV4();
            insert.reset();
            insert
                .with(id, meetingId, m.fileName, static_cast<std::int32_t>(m.fileType), m.text, content, now)
                .run();
        }
        alias.reset();
        // An upsert, because a replaced record usually has an alias to its former content, which
        // must now lead to the new one.
        alias.with(id, content).run();
    }
}

MaterialCounts MaterialStore::insert(const std::string& meetingId,
                                     const std::vector<wire::MaterialInput>& materials, std::int64_t now)
{
    MaterialCounts counts;
    // The keys are resolved in the same transaction as the writes, and before the first of them.
    m_storage.inTransaction([&] {
        std::vector<std::string> contentKeys;
        for (const auto& m : materials) {
            contentKeys.push_back(contentKeyOf(m.materialKey));
        }
        insertResolved(meetingId, materials, contentKeys, now, counts);
    });
    return counts;
}

void MaterialStore::replaceAll(const std::string& meetingId,
                               const std::vector<wire::MaterialInput>& materials, std::int64_t now)
{
    m_storage.inTransaction([&] {
        // Resolve first: the keys may be the ids of the records about to go.
        std::vector<std::string> contentKeys;
        for (const auto& m : materials) {
            contentKeys.push_back(contentKeyOf(m.materialKey));
        }
        // With the old rows gone, the content and name checks can match only items of the new
        // list. An empty list leaves the meeting without materials.
        SqlStatement(m_storage, "DELETE FROM materials WHERE meeting_id = ?1").with(meetingId).run();
        // The counts are not passed on, so callers do not learn which items were failed or
        // skipped.
        MaterialCounts ignored;
        insertResolved(meetingId, materials, contentKeys, now, ignored);
    });
}

void MaterialStore::removeAll(const std::string& meetingId)
{
    SqlStatement(m_storage, "DELETE FROM materials WHERE meeting_id = ?1").with(meetingId).run();
}

// Deletes by record id alone, whichever meeting the record belongs to.
void MaterialStore::remove(const std::string& materialId)
{
    SqlStatement(m_storage, "DELETE FROM materials WHERE id = ?1").with(materialId).run();
}

} // namespace norvale::qs_core

/*
 * Keeps one row per meeting and turns a row into a file path beside the database. Paths go through
 * fileOf, which checks the stored name first, so a row with a foreign name leads to no file.
 * Deletion ties both halves together: the file goes first, and the row follows once the file is
 * gone.
 */
#include "qs_core/recording_store.h"

#include "qs_core/file_util.h"
#include "qs_core/ids.h"
#include "qs_core/sql_statement.h"

#include <cerrno>
#include <cstdio>

namespace norvale::qs_core {

namespace {

namespace fs = std::filesystem;

constexpr const char* kExtension = ".wav";

// The indexes follow the column order that list and find both select.
RecordingRow readRow(const SqlStatement& s)
{
    return RecordingRow{s.text(0), s.text(1), static_cast<std::uint64_t>(s.integer(2)), s.integer(3)};
}

} // namespace

// The meeting id breaks ties, so recordings made in the same millisecond keep a stable order.
std::vector<RecordingRow> RecordingStore::list()
{
    SqlStatement s(m_storage, "SELECT meeting_id, file_name, size_bytes, created_at FROM recordings "
                              "ORDER BY created_at DESC, meeting_id DESC");
    std::vector<RecordingRow> rows;
    while (s.step()) {
        rows.push_back(readRow(s));
    }
    return rows;
}

std::optional<RecordingRow> RecordingStore::find(const std::string& meetingId)
{
    SqlStatement s(
        m_storage,
        "SELECT meeting_id, file_name, size_bytes, created_at FROM recordings WHERE meeting_id = ?1");
    s.with(meetingId);
    return s.step() ? std::optional<RecordingRow>(readRow(s)) : std::nullopt;
}

// A conflict on the meeting id overwrites the other three columns, so the earlier file name is
// lost from the table; its file is not touched here.
void RecordingStore::put(const RecordingRow& row)
{
    SqlStatement s(m_storage, "INSERT INTO recordings (meeting_id, file_name, size_bytes, created_at) "
                              "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (meeting_id) DO UPDATE SET "
                              "file_name = excluded.file_name, size_bytes = excluded.size_bytes, "
                              "created_at = excluded.created_at");
    s.with(row.meetingId, row.fileName, static_cast<std::int64_t>(row.sizeBytes), row.createdAt).run();
}

void RecordingStore::setSize(const std::string& meetingId, std::uint64_t sizeBytes)
{
    SqlStatement s(m_storage, "UPDATE recordings SET size_bytes = ?2 WHERE meeting_id = ?1");
    s.with(meetingId, static_cast<std::int64_t>(sizeBytes)).run();
}

bool RecordingStore::setCreatedAt(const std::string& meetingId, std::int64_t createdAt)
{
    SqlStatement s(m_storage, "UPDATE recordings SET created_at = ?2 WHERE meeting_id = ?1");
    s.with(meetingId, createdAt).run();
    // Has to be read straight after the UPDATE, as the next change on this connection replaces the
    // count.
    return sqlite3_changes(m_storage.handle()) > 0;
}

void RecordingStore::remove(const std::string& meetingId)
{
    SqlStatement(m_storage, "DELETE FROM recordings WHERE meeting_id = ?1").with(meetingId).run();
}

fs::path RecordingStore::folder() const
{
    return files::pathFromUtf8(m_storage.path()).parent_path() / "recordings";
}

std::optional<fs::path> RecordingStore::fileOf(const RecordingRow& row) const
{
    if (!isFileName(row.fileName)) {
        return std::nullopt;
    }
    return folder() / row.fileName;
}

std::string RecordingStore::newFileName()
{
    return newUuidV4() + kExtension;
}

bool RecordingStore::isFileName(const std::string& name)
{
    // For names shorter than four bytes this subtraction wraps round, so the size test below must
    // stay first. A valid name has 40 bytes: a 36-byte UUID, then the extension at offset 36.
    const std::size_t stem = name.size() - std::char_traits<char>::length(kExtension);
    return name.size() > 4 && name.compare(stem, std::string::npos, kExtension) == 0 &&
           isUuidV4(std::string_view(name).substr(0, stem));
}

bool deleteRecordingFile(Storage& storage, const std::string& meetingId)
{
    RecordingStore recordings(storage);
    const auto row = recordings.find(meetingId);
    if (!row) {
        return true;
    }
    // A row with a foreign name has no file to delete, so just the row goes.
    if (const auto file = recordings.fileOf(*row)) {
        // A file that is already missing counts as deleted, which lets an interrupted deletion be
        // finished by a second call.
        if (std::remove(file->c_str()) != 0 && errno != ENOENT) {
            return false;
        }
    }
    recordings.remove(meetingId);
    return true;
}

} // namespace norvale::qs_core

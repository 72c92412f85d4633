// Backup and restore: exportBackup (3), previewBackup (5) and restoreBackup (4). The container is
// described in backup_container.h; a restore is staged and applied at the next init
// (restore_staging.h). Both streams answer their set-up at once and tell every failure on the
// stream, since the app does not await the set-up reply.
#include "core/bridge/core_interface.h"
#include "qs_core/api_object.h"
#include "qs_core/backup_container.h"
#include "qs_core/core_log.h"
#include "qs_core/core_runtime.h"
#include "qs_core/data_care_functions.h"
#include "qs_core/data_care_hooks.h"
#include "qs_core/file_util.h"
#include "qs_core/function_table.h"
#include "qs_core/recording_functions.h"
#include "qs_core/restore_staging.h"
#include "qs_core/sim_clock.h"
#include "qs_core/sql_statement.h"
#include "qs_core/wire_args.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>

namespace norvale::qs_core {

namespace {

namespace fs = std::filesystem;
using backup::ChunkType;
using backup::ContainerError;
using core::CoreFunctionId;

// Counted in UTF-16 units by utf16Units, and checked for an export only: previewBackup and
// restoreBackup take a password of any length and leave it to the container's first chunk to
// refuse a wrong one.
constexpr std::size_t kMinPasswordUnits = 8;

// A failure of an export or restore under way, told on its stream with this message.
class JobFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The password's length as the dialogs count it: in UTF-16 code units.
std::size_t utf16Units(const std::string& text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) are skipped, so only the lead byte of a character counts.
        // A lead byte from 0xF0 up starts a four-byte sequence, which UTF-16 stores as a surrogate
        // pair, hence 2. For example "a中😀" is 1 + 3 + 4 bytes and gives 1 + 1 + 2 = 4 units.
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// A password that is wiped when it goes.
struct Secret {
    std::string text;
    // The declared destructor also leaves the struct without an implicit move, so moving a Secret
    // copies the text, and each of the two objects wipes its own buffer.
    ~Secret()
    {
        if (!text.empty()) {
            sodium_memzero(text.data(), text.size());
        }
    }
};

// What `done` and `total` mean depends on the stage: bytes for the database stages, a position
// counted from 1 and a number of recordings for the recording stages, and 0 of 0 where there is
// nothing to measure.
Message progress(const std::string& stage, std::uint64_t done, std::uint64_t total, const std::string& detail)
{
    return reply::success([&](platform::WireWriter& w) {
        w.putText(stage);
        w.putU64(done);
        w.putU64(total);
        w.putText(detail);
    });
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Test control: throws the same type as a real failure, so the clean-up and the stream error take
// the normal path. The stage name must match the one the hooks were set with.
void injected(const std::string& stage)
{
    if (dataCareHooks().failsAt(stage)) {
        throw JobFailure("模拟故障：在「" + stage + "」阶段失败");
    }
}

// The stream error for a failure: our own messages as they are, a damaged record as a damaged
// container, anything else (a database error) as `fallback`.
std::string jobMessage(const std::exception& failure, const char* fallback)
{
    // A ContainerError or JobFailure already carries text for people. WireDecodeError gets here
    // from stageRestore, which decodes chunk payloads without catching it; previewFrom converts
    // its own.
    if (dynamic_cast<const JobFailure*>(&failure) != nullptr ||
        dynamic_cast<const ContainerError*>(&failure) != nullptr) {
        return failure.what();
    }
    if (dynamic_cast<const platform::WireDecodeError*>(&failure) != nullptr) {
        return "备份文件已损坏或不完整，请换一个备份或重新导出";
    }
    return fallback;
}

// Least significant byte first: 258 (0x0102) gives 2, 1 and six zeros. stageRestore reads these
// bytes back with WireReader::getU64, so the two orders have to agree.
Blob u64Bytes(std::uint64_t value)
{
    Blob bytes(8);
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

std::uint64_t readU64(platform::WireReader& r)
{
    return r.getU64();
}

// ---- the preview record ----

struct Preview {
    // The owner of the backup. restoreBackup compares it with the signed-in user, ignoring letter
    // case, and refuses the restore when they differ.
    std::string accountId;
    std::string accountLabel;
    std::int64_t createdAt = 0;
    std::uint32_t schemaVersion = 0;
    // The zero defaults of both counts are visible outside: restoreBackup sends them in its set-up
    // reply when the preview could not be read.
    std::uint64_t meetingCount = 0;
    std::uint64_t recordingCount = 0;
    std::string backupVersion;
};

void putPreview(platform::WireWriter& w, const Preview& p)
{
    // This order is used twice, for the container's first chunk and for the reply of
    // previewBackup, and previewFrom reads the fields back in the same order. Changing it here
    // alone makes existing backups unreadable.
    w.putText(p.accountId);
    w.putText(p.accountLabel);
    w.putI64(p.createdAt);
    w.putU32(p.schemaVersion);
    w.putU64(p.meetingCount);
    w.putU64(p.recordingCount);
    w.putText(p.backupVersion);
}

Preview previewFrom(const backup::Chunk& chunk)
{
    // The preview must come first and cannot be the last chunk, since the database and the end
    // chunk have to follow. A wrong password does not get this far: ContainerReader::next throws
    // for it.
    if (chunk.type != ChunkType::preview || chunk.final) {
        throw ContainerError(ContainerError::Kind::corrupt, "备份文件已损坏或不完整，请换一个备份或重新导出");
    }
    // A short or malformed record becomes a ContainerError because previewBackup and restoreBackup
    // catch that type alone; a WireDecodeError would escape their handlers.
    try {
        platform::WireReader r(chunk.payload);
        Preview p;
        p.accountId = wire::text(r);
        p.accountLabel = wire::text(r);
        p.createdAt = r.getI64();
        p.schemaVersion = r.getU32();
        p.meetingCount = r.getU64();
        p.recordingCount = r.getU64();
        p.backupVersion = wire::text(r);
        return p;
    } catch (const platform::WireDecodeError&) {
        throw ContainerError(ContainerError::Kind::corrupt, "备份文件已损坏或不完整，请换一个备份或重新导出");
    }
}

// ---- export ----

struct ExportRecording {
    RecordingFileInfo file;
    // Used for the progress text only; it is not written to the recording's chunk.
    std::string title;
};

struct Snapshot {
    // The whole serialized database is held in memory until the export ends, so memory use grows
    // with its size.
    Blob database;
    std::uint64_t meetings = 0;
    std::uint32_t schemaVersion = 0;
    std::vector<ExportRecording> recordings;
};

// A consistent copy of the user's database (SQLite's online backup into memory) with the
// recordings it names.
Snapshot takeSnapshot(ApiObject& api)
{
    Snapshot snapshot;
    const auto recordings = currentRecordings(api);
    sqlite3* memory = nullptr;
    if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle must still be
        // closed. Closing a null one does nothing.
        sqlite3_close(memory);
        throw JobFailure("无法生成数据库快照");
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owned(memory, &sqlite3_close);
    sqlite3_backup* copy = sqlite3_backup_init(memory, "main", api.storage().handle(), "main");
    // A page count of -1 copies everything in a single step, so SQLITE_DONE is the one good
    // answer. A busy or locked source ends the export instead of being retried.
    // sqlite3_backup_finish accepts the null that a failed init returns.
    if (copy == nullptr || sqlite3_backup_step(copy, -1) != SQLITE_DONE) {
        sqlite3_backup_finish(copy);
        throw JobFailure("无法生成数据库快照");
    }
    if (sqlite3_backup_finish(copy) != SQLITE_OK) {
        throw JobFailure("无法生成数据库快照");
    }
    {
        // These statements live in a block of their own so that they are gone before `owned`
        // closes the connection: sqlite3_close refuses with SQLITE_BUSY while a statement is still
        // open.
        SqlStatement count(memory, "SELECT COUNT(*) FROM meetings");
        snapshot.meetings = count.step() ? static_cast<std::uint64_t>(count.integer(0)) : 0;
        SqlStatement version(memory, "PRAGMA user_version");
        snapshot.schemaVersion = version.step() ? static_cast<std::uint32_t>(version.integer(0)) : 0;
        SqlStatement title(memory, "SELECT title FROM meetings WHERE id = ?1");
        for (const RecordingFileInfo& file : recordings) {
            title.with(file.row.meetingId);
            snapshot.recordings.push_back(
                ExportRecording{file, title.step() ? title.text(0) : std::string()});
            // SQLite does not accept new bindings on a statement that has been stepped and not
            // reset, so the next meeting id needs this first. A recording whose meeting is not in
            // the copy gets an empty title.
            title.reset();
        }
    }
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a newly allocated copy of the database image, which the caller
    // owns and must release with sqlite3_free.
    unsigned char* bytes = sqlite3_serialize(memory, "main", &size, 0);
    if (bytes == nullptr) {
        throw JobFailure("无法生成数据库快照");
    }
    snapshot.database.assign(bytes, bytes + size);
    sqlite3_free(bytes);
    return snapshot;
}

std::string recordingDetail(const ExportRecording& recording, std::size_t index, std::size_t count)
{
    // `index` counts from 0 and the text from 1: index 0 of 3 shows "1/3".
    const std::string position = std::to_string(index + 1) + "/" + std::to_string(count);
    return recording.title.empty() ? "录音（" + position + "）"
                                   : "录音「" + recording.title + "」（" + position + "）";
}

struct ExportRequest {
    Secret password;
    fs::path destination;
    std::string accountLabel;
    std::int64_t sink = 0;
};

// Writes the whole container to a partial file beside the destination and renames it there once
// the final chunk is on the disk. Returns the number of recordings; false-free: throws JobFailure
// or ContainerError. `cut` stops before the final chunk, as a process that dies there would.
std::size_t writeBackup(CoreRuntime& runtime, ApiObject& api, const ExportRequest& request, bool cut)
{
    const auto post = [&](const Message& m) { runtime.post(request.sink, m); };
    post(progress("snapshot", 0, 0, "生成数据库快照"));
    injected("snapshot");
    const Snapshot snapshot = takeSnapshot(api);

    // Created after the snapshot, so a failed snapshot leaves no partial file, and before the
    // writer, so an unwritable destination is reported without first spending the time of the key
    // derivation.
    auto out = files::TempFile::besides(request.destination);
    if (!out) {
        throw JobFailure("无法写入备份文件，请确认保存位置可写");
    }
    backup::ContainerWriter writer(out->fd(), request.password.text, data_care_settings::backupKdfCost());

    Preview preview;
    preview.accountId = api.session()->userId;
    preview.accountLabel = request.accountLabel;
    preview.createdAt = SimClock::instance().epochMs();
    preview.schemaVersion = snapshot.schemaVersion;
    preview.meetingCount = snapshot.meetings;
    preview.recordingCount = snapshot.recordings.size();
    preview.backupVersion = std::to_string(backup::kFormatVersion);
    HeapWriter previewBytes;
    putPreview(previewBytes.writer(), preview);
    // Being the first chunk, the preview lets previewBackup show a backup's contents by decrypting
    // this one chunk, without going through the database.
    writer.put(ChunkType::preview, previewBytes.take());

    const std::uint64_t total = snapshot.database.size();
    // The size goes ahead of the data because data chunks carry no position or total: writePieces
    // on the restoring side reads until exactly this many bytes have arrived.
    writer.put(ChunkType::database, u64Bytes(total));
    std::uint64_t done = 0;
    post(progress("db", 0, total, ""));
    // The last piece is the remainder: 2,621,440 bytes go out as 1,048,576, 1,048,576 and 524,288.
    while (done < total) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(backup::kDataPieceBytes, total - done));
        writer.put(ChunkType::data, std::span(snapshot.database.data() + done, piece));
        done += piece;
        post(progress("db", done, total, ""));
        injected("db");
    }

    std::vector<std::uint8_t> buffer(backup::kDataPieceBytes);
    for (std::size_t i = 0; i < snapshot.recordings.size(); ++i) {
        const ExportRecording& recording = snapshot.recordings[i];
        post(progress("recording", i + 1, snapshot.recordings.size(),
                      recordingDetail(recording, i, snapshot.recordings.size())));
        injected("recording");
        // O_NOFOLLOW makes the open fail when the path itself is a symbolic link. One recording
        // that cannot be opened ends the whole export; it is not left out quietly.
        files::UniqueFd in(::open(recording.file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!in) {
            throw JobFailure("录音文件无法读取，备份未完成");
        }
        HeapWriter head;
        head->putText(recording.file.row.meetingId);
        // The size comes from the recording's row, and the loop below writes exactly that many
        // bytes. A file that cannot supply them fails the export, bytes beyond them are not
        // copied, and a size of 0 gives a header with no data chunks.
        head->putU64(recording.file.row.sizeBytes);
        head->putI64(recording.file.row.createdAt);
        writer.put(ChunkType::recording, head.take());
        for (std::uint64_t left = recording.file.row.sizeBytes; left > 0;) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            if (!files::readExact(in.get(), std::span(buffer.data(), piece))) {
                throw JobFailure("录音文件无法读取，备份未完成");
            }
            writer.put(ChunkType::data, std::span(buffer.data(), piece));
            left -= piece;
        }
    }
    if (cut) {
        return snapshot.recordings.size(); // the partial file goes with `out`
    }
    HeapWriter end;
    end->putU64(snapshot.meetings);
    end->putU64(snapshot.recordings.size());
    // The only chunk put with `final` set. stageRestore requires that mark, and compares the
    // recording count with the number of recordings it has restored.
    writer.put(ChunkType::end, end.take(), true);
    // Comes after the end chunk but before the commit, so a failure injected here still leaves
    // nothing under the destination name.
    injected("done");
    if (!out->commit()) {
        throw JobFailure("备份文件保存失败，请检查保存位置后重试");
    }
    return snapshot.recordings.size();
}

void runExport(CoreRuntime& runtime, ApiObject& api, const ExportRequest& request, bool signedIn,
               bool shortPassword)
{
    const auto started = std::chrono::steady_clock::now();
    const bool cut = DataCareHooks::take(dataCareHooks().cutExport);
    try {
        // Both refusals are thrown inside the try so that they reach the app as stream errors,
        // like a failure during the work.
        if (!signedIn) {
            throw JobFailure("请先登录后再导出备份");
        }
        if (shortPassword) {
            throw JobFailure("备份密码至少需要 8 位");
        }
        const std::size_t recordings = writeBackup(runtime, api, request, cut);
        if (cut) {
            CoreLog::instance().warn("exportBackup stopped before its final chunk (test control)");
        } else {
            runtime.post(request.sink,
                         progress("done", 0, 0, "备份完成，共 " + std::to_string(recordings) + " 个录音"));
            CoreLog::instance().info("exportBackup done: " + std::to_string(recordings) + " recordings, " +
                                     std::to_string(static_cast<long long>(msSince(started))) + " ms");
        }
    } catch (const std::exception& failure) {
        runtime.post(request.sink, reply::streamError(jobMessage(failure, "备份失败，请重试")));
        CoreLog::instance().warn("exportBackup failed after " +
                                 std::to_string(static_cast<long long>(msSince(started))) + " ms");
    }
    // Sent after success, failure and a cut export alike. A cut export therefore ends with neither
    // a "done" message nor an error.
    runtime.post(request.sink, reply::endOfStream());
}

std::optional<Message> exportBackup(CallContext& call)
{
    auto request = std::make_shared<ExportRequest>();
    // The arguments are read from one stream, so the order of these reads is the wire order:
    // password, destination, label, sink.
    request->password.text = wire::text(call.args);
    request->destination = files::pathFromUtf8(wire::text(call.args));
    request->accountLabel = wire::text(call.args);
    request->sink = wire::sinkPort(call.args);
    call.summary = "sink=" + std::to_string(request->sink);
    const bool signedIn = call.api->signedIn();
    const bool shortPassword = utf16Units(request->password.text) < kMinPasswordUnits;
    CoreRuntime& runtime = call.runtime;
    ApiObject& api = *call.api;
    // The closure shares ownership of the request, which keeps the password until the job is over
    // and its last holder lets go; Secret then wipes it. `runtime` and `api` are held by reference
    // and must outlive the job.
    call.afterReply.emplace_back([&runtime, &api, request, signedIn, shortPassword] {
        runExport(runtime, api, *request, signedIn, shortPassword);
    });
    return reply::success();
}

// ---- preview ----

Message containerFailure(const ContainerError& error)
{
    switch (error.kind()) {
    case ContainerError::Kind::corrupt:
        return reply::error("BACKUP_CONTAINER_CORRUPT", error.what());
    case ContainerError::Kind::wrongPassword:
        return reply::error("WRONG_PASSWORD", error.what());
    case ContainerError::Kind::io:
        break;
    }
    return reply::error("INTERNAL_ERROR", error.what());
}

files::UniqueFd openBackup(const fs::path& path)
{
    // An empty path becomes the invalid descriptor -1 without calling open, and fails the check
    // below like a file that cannot be opened.
    files::UniqueFd fd(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The descriptor alone is not enough: opening a folder with O_RDONLY succeeds, and the second
    // test refuses it.
    if (!fd || !files::regularFileSize(path)) {
        throw ContainerError(ContainerError::Kind::corrupt, "无法读取备份文件，请确认文件存在");
    }
    return fd;
}

std::optional<Message> previewBackup(CallContext& call)
{
    const fs::path path = files::pathFromUtf8(wire::text(call.args));
    Secret password{wire::text(call.args)};
    try {
        // The reader gets only the descriptor's number, so `fd` is declared before it and closes
        // after it is gone.
        const files::UniqueFd fd = openBackup(path);
        backup::ContainerReader reader(fd.get(), password.text);
        // Only the first chunk is opened. That proves the password and the header, but damage
        // further on shows up only when stageRestore reads the rest.
        const Preview preview = previewFrom(reader.next());
        call.summary = "-> " + std::to_string(preview.meetingCount) + " meetings, " +
                       std::to_string(preview.recordingCount) + " recordings";
        return reply::success([&](platform::WireWriter& w) { putPreview(w, preview); });
    } catch (const ContainerError& error) {
        call.summary = "-> refused";
        return containerFailure(error);
    }
}

// ---- restore ----

struct RestoreJob {
    Secret password;
    std::int64_t sink = 0;
    // Empty means the job may run. Otherwise runRestore throws it as its first step, so the app
    // hears of it on the stream.
    std::string failure; // set when it cannot start
    // Declared before `reader`, which borrows its descriptor: members are destroyed in reverse
    // order, so the reader goes first.
    files::UniqueFd backupFile;
    // Has already consumed the preview when runRestore gets it, so the next chunk it yields must
    // be the database header.
    std::unique_ptr<backup::ContainerReader> reader;
    Preview preview;
    std::string userId;
    fs::path dataRoot;
};

// Writes the data chunks that follow a database or recording header into `fd`, `size` bytes in
// all; `onPiece` after each.
template <typename OnPiece>
void writePieces(backup::ContainerReader& reader, int fd, std::uint64_t size, OnPiece&& onPiece)
{
    std::uint64_t done = 0;
    while (done < size) {
        const backup::Chunk chunk = reader.next();
        // `done` never passes `size`, so the subtraction cannot wrap: with size 100 and 60 done, a
        // chunk may hold at most 40 bytes. An empty chunk is refused because it would not bring
        // the loop any nearer to its end.
        if (chunk.type != ChunkType::data || chunk.final || chunk.payload.empty() ||
            chunk.payload.size() > size - done) {
            throw ContainerError(ContainerError::Kind::corrupt,
                                 "备份文件已损坏或不完整，请换一个备份或重新导出");
        }
        if (!files::writeAll(fd, chunk.payload)) {
            throw JobFailure("恢复数据写入失败，请检查磁盘空间后重试");
        }
        done += chunk.payload.size();
        onPiece(done);
    }
    // Flushes the contents to disk before stageRestore goes on to write the completion marker. A
    // size of 0 reads no chunk but still comes through here.
    if (::fsync(fd) != 0) {
        throw JobFailure("恢复数据写入失败，请检查磁盘空间后重试");
    }
}

files::UniqueFd createPrivateFile(const fs::path& path)
{
    // O_EXCL refuses a name that already exists, so nothing is overwritten; runRestore clears the
    // partial folder beforehand for this reason. Mode 0600 leaves access to the owner alone.
    files::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        throw JobFailure("恢复数据写入失败，请检查磁盘空间后重试");
    }
    return fd;
}

bool passesIntegrityCheck(const fs::path& database)
{
    sqlite3* db = nullptr;
    const bool opened =
        sqlite3_open_v2(files::utf8Of(database).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> owned(db, &sqlite3_close);
    if (!opened) {
        return false;
    }
    try {
        SqlStatement check(db, "PRAGMA integrity_check");
        // A sound database yields a single row "ok"; otherwise the rows describe the problems, so
        // the first row settles it. A StorageError during the check counts as not passing.
        return check.step() && check.text(0) == "ok";
    } catch (const StorageError&) {
        return false;
    }
}

// Decrypts the rest of the container into the staging folder and marks it complete.
void stageRestore(CoreRuntime& runtime, RestoreJob& job, const fs::path& staging)
{
    const auto post = [&](const Message& m) { runtime.post(job.sink, m); };
    const auto corrupt = [] {
        return ContainerError(ContainerError::Kind::corrupt,
                              "备份文件已损坏或不完整，请换一个备份或重新导出");
    };
    backup::ContainerReader& reader = *job.reader;
    if (!files::makePrivateFolder(staging) || !files::makePrivateFolder(staging / "recordings")) {
        throw JobFailure("无法创建恢复目录，请检查磁盘空间后重试");
    }

    const backup::Chunk databaseHead = reader.next();
    if (databaseHead.type != ChunkType::database || databaseHead.payload.size() != 8) {
        throw corrupt();
    }
    platform::WireReader sizeReader(databaseHead.payload);
    const std::uint64_t databaseSize = readU64(sizeReader);
    const fs::path database = staging / "quastel.db";
    {
        // The block ends the descriptor's life before the database is opened by path further down.
        // The result of close is checked because a write error may be reported only there.
        files::UniqueFd fd = createPrivateFile(database);
        post(progress("import_db", 0, databaseSize, ""));
        writePieces(reader, fd.get(), databaseSize, [&](std::uint64_t done) {
            post(progress("import_db", done, databaseSize, ""));
            injected("import_db");
        });
        if (!fd.close()) {
            throw JobFailure("恢复数据写入失败，请检查磁盘空间后重试");
        }
    }

    std::vector<RecordingRow> restored;
    std::uint64_t index = 0;
    for (;;) {
        const backup::Chunk chunk = reader.next();
        // The recordings are not counted in advance; this chunk ends the loop. Its final mark and
        // matching count show that the list is complete, and expectEnd then refuses bytes after
        // it.
        if (chunk.type == ChunkType::end) {
            if (!chunk.final) {
                throw corrupt();
            }
            platform::WireReader counts(chunk.payload);
            (void)readU64(counts);
            if (readU64(counts) != restored.size()) {
                throw corrupt();
            }
            reader.expectEnd();
            break;
        }
        if (chunk.type != ChunkType::recording || chunk.final) {
            throw corrupt();
        }
        platform::WireReader head(chunk.payload);
        RecordingRow row;
        row.meetingId = wire::text(head);
        row.sizeBytes = readU64(head);
        row.createdAt = head.getI64();
        row.fileName = RecordingStore::newFileName(); // names are always the core's own
        ++index;
        // The total comes from the preview and serves only the display; it does not limit the
        // loop.
        post(progress("import_recording", index, job.preview.recordingCount,
                      "录音（" + std::to_string(index) + "/" + std::to_string(job.preview.recordingCount) +
                          "）"));
        injected("import_recording");
        files::UniqueFd fd = createPrivateFile(staging / "recordings" / row.fileName);
        writePieces(reader, fd.get(), row.sizeBytes, [](std::uint64_t) {});
        if (!fd.close()) {
            throw JobFailure("恢复数据写入失败，请检查磁盘空间后重试");
        }
        restored.push_back(row);
    }

    // Checked on a read-only connection before Storage opens the file and changes it.
    if (!passesIntegrityCheck(database)) {
        throw JobFailure("备份中的数据库未通过完整性检查，本机数据未改动");
    }
    {
        std::string problem;
        auto storage = Storage::open(files::utf8Of(database), problem, true);
        if (!storage) {
            throw JobFailure("备份中的数据库无法打开，本机数据未改动");
        }
        storage->inTransaction([&] {
            // The rows in the backup name the files of the exporting device, while the files here
            // have new names, so the rows are replaced by those collected in `restored`. The
            // transaction keeps the database from ending up with only part of them.
            storage->exec("DELETE FROM recordings");
            RecordingStore recordings(*storage);
            for (const RecordingRow& row : restored) {
                recordings.put(row);
            }
        });
    }
    injected("import_done");
    // Comes last, after the files are written and the rows replaced, so that its presence stands
    // for a completed staging. The folder is synced too, because an fsync of a file need not cover
    // its name in the folder.
    files::UniqueFd marker = createPrivateFile(staging / restore_staging::kCompleteMarker);
    if (::fsync(marker.get()) != 0 || !marker.close() || !files::syncFolder(staging)) {
        throw JobFailure("恢复数据写入失败，请检查磁盘空间后重试");
    }
}

void runRestore(CoreRuntime& runtime, RestoreJob& job)
{
    const auto started = std::chrono::steady_clock::now();
    // Written under a partial name and renamed once complete, so that a failure here leaves an
    // earlier staged restore as it was.
    const fs::path staging =
        job.failure.empty() ? restore_staging::partialStagingFolder(job.dataRoot, job.userId) : fs::path();
    try {
        if (!job.failure.empty()) {
            throw JobFailure(job.failure);
        }
        std::error_code ec;
        // Clears what an interrupted run may have left; createPrivateFile would fail on those
        // names. The error code is not looked at here, since a leftover file in the way makes
        // stageRestore fail.
        fs::remove_all(staging, ec);
        stageRestore(runtime, job, staging);
        const fs::path staged = restore_staging::stagingFolder(job.dataRoot, job.userId);
        fs::remove_all(staged, ec); // an earlier staged restore is replaced
        // Renaming onto a folder that still has contents fails, hence the removal just before.
        // This call overwrites `ec`, so the test below sees the outcome of the rename, not of the
        // removal.
        fs::rename(staging, staged, ec);
        if (ec || !files::syncFolder(job.dataRoot)) {
            throw JobFailure("恢复数据写入失败，请检查磁盘空间后重试");
        }
        runtime.post(job.sink, progress("done", 0, 0, "恢复完成，重启应用并重新登录后生效"));
        CoreLog::instance().info("restoreBackup staged: " + std::to_string(job.preview.recordingCount) +
                                 " recordings, " + std::to_string(static_cast<long long>(msSince(started))) +
                                 " ms");
    } catch (const std::exception& failure) {
        // The path is empty for a job refused at set-up, which has created nothing to remove.
        if (!staging.empty()) {
            std::error_code ec;
            fs::remove_all(staging, ec);
        }
        runtime.post(job.sink, reply::streamError(jobMessage(failure, "恢复失败，本机数据未改动，请重试")));
        CoreLog::instance().warn("restoreBackup failed; nothing was staged");
    }
    runtime.post(job.sink, reply::endOfStream());
}

// User ids are UUIDs; their letters may come in either case.
bool sameUserId(std::string a, std::string b)
{
    // Works on the by-value copies, so the callers' ids stay unchanged. The cast to unsigned char
    // is needed because std::tolower is undefined for negative values other than EOF.
    const auto lower = [](std::string& text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    };
    lower(a);
    lower(b);
    return a == b;
}

std::optional<Message> restoreBackup(CallContext& call)
{
    auto job = std::make_shared<RestoreJob>();
    const fs::path path = files::pathFromUtf8(wire::text(call.args));
    job->password.text = wire::text(call.args);
    job->sink = wire::sinkPort(call.args);
    call.summary = "sink=" + std::to_string(job->sink);
    ApiObject& api = *call.api;
    if (!api.signedIn()) {
        job->failure = "请先登录后再恢复备份";
    } else {
        job->userId = api.session()->userId;
        job->dataRoot = restore_staging::dataRootOf(api);
        // The header is read now so that the set-up reply can carry its counts.
        try {
            // Opening the file, deriving the key and decrypting the preview all take place before
            // the reply; the rest is left to runRestore after it.
            job->backupFile = openBackup(path);
            job->reader =
                std::make_unique<backup::ContainerReader>(job->backupFile.get(), job->password.text);
            job->preview = previewFrom(job->reader->next());
            // A backup restores only into the account it was made of: refused before anything is
            // written.
            if (!sameUserId(job->preview.accountId, job->userId)) {
                job->failure = "需已登录备份所属的同一账号";
            }
        } catch (const ContainerError& error) {
            job->failure = error.what();
        }
    }
    CoreRuntime& runtime = call.runtime;
    call.afterReply.emplace_back([&runtime, job] { runRestore(runtime, *job); });
    return reply::success([&](platform::WireWriter& w) {
        // Success is answered even when `failure` is set. The counts are then 0 if the preview was
        // never read, but they are the backup's own if it was read and belongs to another account.
        w.putU64(job->preview.meetingCount);
        w.putU64(job->preview.recordingCount);
    });
}

} // namespace

void addBackupFunctions(FunctionTable& table)
{
    addFunction(table, CoreFunctionId::exportBackup, "exportBackup", &exportBackup);
    addFunction(table, CoreFunctionId::previewBackup, "previewBackup", &previewBackup);
    addFunction(table, CoreFunctionId::restoreBackup, "restoreBackup", &restoreBackup);
}

} // namespace norvale::qs_core

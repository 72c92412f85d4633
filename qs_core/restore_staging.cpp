/*
 * Puts restored stores in place at start, by renaming folders that sit side by side in the data
 * root. For each user a half-done swap is settled first, then a complete staging folder replaces
 * the current store, which is set aside until the new one has proved to open. If it does not open,
 * the old store comes back and the staging is dropped. A user whose store is open in this process
 * is left alone.
 */
#include "qs_core/restore_staging.h"

#include "qs_core/api_object.h"
#include "qs_core/core_log.h"
#include "qs_core/core_runtime.h"
#include "qs_core/file_util.h"
#include "qs_core/ids.h"
#include "qs_core/sql_statement.h"

#include <set>

namespace norvale::qs_core::restore_staging {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStagingSuffix = ".restore";
constexpr const char* kPreviousSuffix = ".previous";
constexpr const char* kPartialSuffix = ".restore.part";
constexpr const char* kDatabaseName = "quastel.db";

// Whether the folder's database opens as the app would open it and passes SQLite's quick check.
bool opensCleanly(const fs::path& folder)
{
    // Checked first, so a folder without a database fails here and is never opened.
    std::error_code ec;
    if (!fs::is_regular_file(folder / kDatabaseName, ec)) {
        return false;
    }
    std::string problem;
    auto storage = Storage::open(files::utf8Of(folder / kDatabaseName), problem, true);
    if (!storage) {
        return false;
    }
    try {
        SqlStatement check(*storage, "PRAGMA quick_check");
        // SQLite answers with the single row "ok" when it finds nothing wrong and with problem
        // descriptions otherwise, so the first row decides.
        return check.step() && check.text(0) == "ok";
    } catch (const StorageError&) {
        return false;
    }
}

// Compares normalized path text, so both sides must be written from the same root.
bool inUse(const fs::path& userFolder)
{
    for (ApiObject* api : CoreRuntime::instance().apiObjects()) {
        if (files::pathFromUtf8(api->storage().path()).parent_path().lexically_normal() ==
            userFolder.lexically_normal()) {
            return true;
        }
    }
    return false;
}

// The user ids that have a staging or previous folder.
std::set<std::string> usersWithRestores(const fs::path& dataRoot)
{
    // A set, because one user may have several of these folders and must be handled once. Names
    // are gathered before any folder is renamed, so the directory is not changed while it is being
    // read.
    std::set<std::string> users;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dataRoot, ec)) {
        const std::string name = files::utf8Of(entry.path().filename());
        for (const std::string suffix : {kStagingSuffix, kPreviousSuffix, kPartialSuffix}) {
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                const std::string user = name.substr(0, name.size() - suffix.size());
                // Skips other folders that merely end in one of the suffixes.
                if (isUuidV4(user)) {
                    users.insert(user);
                }
            }
        }
    }
    return users;
}

// Finishes or undoes a swap that an earlier run left half done.
void recover(const fs::path& current, const fs::path& previous)
{
    // A previous folder means a swap was interrupted. If the current store opens, only the
    // clean-up was left; if it is missing or broken, the old store returns to its place.
    std::error_code ec;
    if (!fs::exists(previous, ec)) {
        return;
    }
    if (fs::exists(current, ec) && opensCleanly(current)) {
        fs::remove_all(previous, ec);
        return;
    }
    fs::remove_all(current, ec);
    fs::rename(previous, current, ec);
    CoreLog::instance().warn("restore: a half-done swap was undone at start");
}

} // namespace

fs::path stagingFolder(const fs::path& dataRoot, const std::string& userId)
{
    return dataRoot / (userId + kStagingSuffix);
}

fs::path previousFolder(const fs::path& dataRoot, const std::string& userId)
{
    return dataRoot / (userId + kPreviousSuffix);
}

fs::path partialStagingFolder(const fs::path& dataRoot, const std::string& userId)
{
    return dataRoot / (userId + kPartialSuffix);
}

fs::path dataRootOf(ApiObject& api)
{
    // The installation's database is <data>/_unauth/quastel.db.
    return files::pathFromUtf8(api.installation().path()).parent_path().parent_path();
}

// Calls beforeSwap at most once, right before the first swap, and not at all when no complete
// restore is waiting.
bool applyStagedRestores(const fs::path& dataRoot, const std::function<void()>& beforeSwap)
{
    bool applied = false;
    bool announced = false;
    for (const std::string& user : usersWithRestores(dataRoot)) {
        const fs::path current = dataRoot / user;
        const fs::path staged = stagingFolder(dataRoot, user);
        const fs::path previous = previousFolder(dataRoot, user);
        if (inUse(current)) {
            continue; // this process still has that store open: the next start applies it
        }
        // Must precede the swap: a leftover previous folder with content would make the rename
        // onto it fail. After a stop between the two renames, this brings the old store back, and
        // the staging folder still there is then applied below.
        recover(current, previous);
        std::error_code ec;
        fs::remove_all(partialStagingFolder(dataRoot, user), ec); // a restore a dead process left unfinished
        if (!fs::exists(staged, ec)) {
            continue;
        }
        // Without the marker the staging may be half written, so it is never swapped in.
        if (!fs::exists(staged / kCompleteMarker, ec)) {
            fs::remove_all(staged, ec);
            CoreLog::instance().info("restore: an incomplete restore was discarded at start");
            continue;
        }
        if (!announced) {
            beforeSwap();
            announced = true;
        }
        // A user without a store here has nothing to set aside, and nothing to bring back if the
        // restore fails.
        const bool hadCurrent = fs::exists(current, ec);
        if (hadCurrent) {
            fs::rename(current, previous, ec);
            // Nothing has moved yet, so the staging folder stays for the next start.
            if (ec) {
                CoreLog::instance().warn("restore: the current store cannot be set aside; the restore waits");
                continue;
            }
        }
        fs::rename(staged, current, ec);
        // A failed rename skips the opening test and goes to the undo steps below, like a store
        // that does not open.
        if (!ec && opensCleanly(current)) {
            fs::remove(current / kCompleteMarker, ec);
            // The old store is deleted only now, after the new one has opened.
            fs::remove_all(previous, ec);
            applied = true;
            CoreLog::instance().info("restore: a restored store was applied at start");
            continue;
        }
        // The restored store does not open: the old one comes back, the staging goes.
        fs::remove_all(current, ec);
        if (hadCurrent) {
            fs::rename(previous, current, ec);
        }
        // Removed so that the next start does not try the same failing restore again.
        fs::remove_all(staged, ec);
        CoreLog::instance().warn("restore: the restored store did not open; the previous one was kept");
    }
    // True when at least one restored store was put in place and opened; undone swaps and
    // discarded stagings do not count.
    return applied;
}

} // namespace norvale::qs_core::restore_staging

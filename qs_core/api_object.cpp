#include "qs_core/api_object.h"

#include "qs_core/core_runtime.h"
#include "qs_core/file_util.h"
#include "qs_core/function_table.h"
#include "qs_core/ids.h"
#include "qs_core/import_job.h"
#include "qs_core/live_meeting.h"
#include "qs_core/restore_staging.h"
#include "qs_core/review_controls.h"
#include "qs_core/review_jobs.h"
#include "qs_core/sim_clock.h"

#include <cstdio>
#include <filesystem>

namespace norvale::qs_core {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSignedOutFolder = "_unauth";
constexpr const char* kDatabaseName = "quastel.db";

// Where the signed-out database and the per-user folders are for the path the app named. The app
// names `<data>/_unauth/quastel.db` while nobody is signed in and `<data>/<userId>/quastel.db` for the
// user of its accounts file; either way the folders of the users sit beside the signed-out one.
struct Layout {
    std::string signedOutPath;
    std::string dataRoot;
};

Layout layoutFor(const std::string& databasePath)
{
    const fs::path path = fs::absolute(files::pathFromUtf8(databasePath)).lexically_normal();
    const fs::path folder = path.parent_path();
    const fs::path root = folder.parent_path();
    if (isUuidV4(files::utf8Of(folder.filename()))) {
        return Layout{files::utf8Of(root / kSignedOutFolder / kDatabaseName), files::utf8Of(root)};
    }
    return Layout{files::utf8Of(path), files::utf8Of(root)};
}

} // namespace

std::unique_ptr<ApiObject> ApiObject::open(const std::string& databasePath, std::string& error)
{
    if (databasePath.empty()) {
        error = "the database path is empty";
        return nullptr;
    }
    const Layout layout = layoutFor(databasePath);
    // Private like every folder of ours: a link planted for it is refused, never written through.
    auto signedOut = Storage::open(layout.signedOutPath, error, true);
    if (!signedOut) {
        return nullptr;
    }
    // A restore staged by an earlier run takes effect now; whoever was signed in signs in again.
    restore_staging::applyStagedRestores(files::pathFromUtf8(layout.dataRoot),
                                         [&] { SessionStore(*signedOut).clear(); });
    std::unique_ptr<ApiObject> api(new ApiObject(std::move(signedOut), layout.dataRoot));
    SessionStore sessions(api->installation());
    const auto stored = sessions.load();
    if (!stored) {
        return api;
    }
    if (stored->expiresAt <= SimClock::instance().epochMs() || !isUuidV4(stored->userId)) {
        sessions.clear(); // an expired or unusable session signs nobody in
        return api;
    }
    try {
        api->m_user = api->openUserStorage(stored->userId);
    } catch (const CoreFailure& failure) {
        error = failure.what();
        return nullptr;
    }
    api->m_session = stored;
    return api;
}

ApiObject::ApiObject(std::unique_ptr<Storage> signedOut, std::string dataRoot)
    : m_signedOut(std::move(signedOut)), m_dataRoot(std::move(dataRoot)),
      m_reviewJobs(std::make_unique<ReviewJobs>())
{
}

ApiObject::~ApiObject()
{
    close();
}

std::optional<std::string> ApiObject::userDatabasePath(const std::string& userId) const
{
    if (!isUuidV4(userId)) {
        return std::nullopt;
    }
    return files::utf8Of(files::pathFromUtf8(m_dataRoot) / userId / kDatabaseName);
}

std::unique_ptr<Storage> ApiObject::openUserStorage(const std::string& userId)
{
    const auto path = userDatabasePath(userId);
    if (!path) {
        throw CoreFailure("INTERNAL_ERROR", "the user id is not one of this core");
    }
    std::string problem;
    auto storage = Storage::open(*path, problem, true);
    if (!storage) {
        throw CoreFailure("INTERNAL_ERROR", isDamagedDatabaseText(problem)
                                                ? problem
                                                : "cannot open the user's database: " + problem);
    }
    if (review_settings::seedLongMeeting()) {
        try {
            seedLongMeetings(*storage, 1, 10'000);
        } catch (const std::exception& error) {
            // The sign-in goes on without it.
            std::fprintf(stderr, "qs_core: the long meeting was not seeded: %s\n", error.what());
        }
    }
    return storage;
}

void ApiObject::signIn(const SessionRow& session)
{
    auto user = openUserStorage(session.userId);
    SessionStore(installation()).save(session);
    // Callers end them first; they must never outlive their database.
    m_reviewJobs->stop(CoreRuntime::instance(), ReviewJobs::StopReason::signedOut);
    m_live.reset();
    m_imports.clear();
    m_user = std::move(user);
    m_session = session;
}

void ApiObject::signOut()
{
    SessionStore(installation()).clear();
    m_reviewJobs->stop(CoreRuntime::instance(), ReviewJobs::StopReason::signedOut);
    m_live.reset();
    m_imports.clear();
    m_user.reset();
    m_session.reset();
}

void ApiObject::setLive(std::unique_ptr<LiveMeeting> meeting)
{
    m_live = std::move(meeting);
}

ImportJob* ApiObject::importOf(const std::string& meetingId)
{
    for (const auto& job : m_imports) {
        if (job->meetingId() == meetingId && !job->isFinished()) {
            return job.get();
        }
    }
    return nullptr;
}

void ApiObject::flushUsageEvents()
{
    markUsageEventsFlushed();
    writeFlushedUsageEvents();
}

bool ApiObject::markUsageEventsFlushed()
{
    const bool first = m_flushedEvents.empty();
    m_flushedEvents.insert(m_flushedEvents.end(), std::make_move_iterator(m_pendingEvents.begin()),
                           std::make_move_iterator(m_pendingEvents.end()));
    m_pendingEvents.clear();
    return first;
}

void ApiObject::writeFlushedUsageEvents()
{
    // Taken first: a write that fails loses them, as a failed flush always did.
    const std::vector<UsageEvent> events = std::move(m_flushedEvents);
    m_flushedEvents.clear();
    if (m_signedOut) {
        m_signedOut->appendUsageEvents(events);
    }
}

void ApiObject::close()
{
    if (!m_signedOut) {
        return;
    }
    try {
        flushUsageEvents();
    } catch (...) {
        // Closing goes on: the events are lost, the databases are not.
    }
    // A meeting still recording stays stored as recording, as after a crash.
    m_reviewJobs->stop(CoreRuntime::instance(), ReviewJobs::StopReason::closing);
    m_live.reset();
    m_imports.clear();
    m_user.reset();
    m_signedOut.reset();
}

} // namespace norvale::qs_core

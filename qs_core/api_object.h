#pragma once

// The core's API object: what init creates and the app holds through its handle. It owns two
// databases: the signed-out one at the path the app named (which also keeps what belongs to the
// installation: the stored session, device-level configuration, the proxy, usage events) and, while
// somebody is signed in, that user's own database `<data>/<userId>/quastel.db` beside it, where the
// user's meetings and settings live.

#include "qs_core/session_store.h"
#include "qs_core/storage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale::qs_core {

class ImportJob;
class LiveMeeting;
class ReviewJobs;

class ApiObject {
public:
    // Opens the signed-out database that belongs to `databasePath` and restores a stored session
    // (with its user's database); null with `error` set when a database cannot be opened.
    static std::unique_ptr<ApiObject> open(const std::string& databasePath, std::string& error);
    ~ApiObject();
    ApiObject(const ApiObject&) = delete;
    ApiObject& operator=(const ApiObject&) = delete;

    // The signed-out database, with the installation's data.
    Storage& installation() { return *m_signedOut; }
    // The current user's database; the signed-out one while nobody is signed in.
    Storage& storage() { return m_user ? *m_user : *m_signedOut; }

    const std::optional<SessionRow>& session() const { return m_session; }
    bool signedIn() const { return m_session.has_value(); }
    // Makes `session` the signed-in one: opens its user's database and stores the session. Throws
    // CoreFailure when the user id is unusable or the database cannot be opened.
    void signIn(const SessionRow& session);
    // Forgets the stored session and goes back to the signed-out database.
    void signOut();

    // The database path of a user: beside the signed-out folder, named by the user id (which must be
    // a version-4 UUID).
    std::optional<std::string> userDatabasePath(const std::string& userId) const;

    // The meeting being recorded, if any (one at a time).
    LiveMeeting* live() { return m_live.get(); }
    void setLive(std::unique_ptr<LiveMeeting> meeting);
    // The imports under way.
    std::vector<std::unique_ptr<ImportJob>>& imports() { return m_imports; }
    ImportJob* importOf(const std::string& meetingId);
    // Minutes being generated and answers being streamed; they stop before the database changes.
    ReviewJobs& reviewJobs() { return *m_reviewJobs; }

    void setAppVersion(std::string version) { m_appVersion = std::move(version); }
    void trackEvent(std::string name, Blob props)
    {
        m_pendingEvents.push_back(UsageEvent{std::move(name), std::move(props), m_appVersion});
    }
    // Writes the flushed and the pending usage events to the signed-out database.
    void flushUsageEvents();
    // Takes the pending usage events as flushed, to be written by writeFlushedUsageEvents; true when
    // no earlier ones were waiting for that write.
    bool markUsageEventsFlushed();
    // Writes the usage events taken as flushed.
    void writeFlushedUsageEvents();
    // Expires when the object is destroyed: work queued for later checks it first.
    std::weak_ptr<const bool> lifetime() const { return m_lifetime; }
    // Flushes and closes the databases; the object is unusable afterwards.
    void close();

    // Strong references, counted under the runtime's lock.
    int references = 1;

private:
    ApiObject(std::unique_ptr<Storage> signedOut, std::string dataRoot);
    std::unique_ptr<Storage> openUserStorage(const std::string& userId);

    std::unique_ptr<Storage> m_signedOut;
    std::unique_ptr<Storage> m_user;
    std::string m_dataRoot; // the folder that holds the per-user folders
    std::optional<SessionRow> m_session;
    // Both use the current database: they are ended before the user changes.
    std::unique_ptr<LiveMeeting> m_live;
    std::vector<std::unique_ptr<ImportJob>> m_imports;
    std::unique_ptr<ReviewJobs> m_reviewJobs;
    std::string m_appVersion;
    std::vector<UsageEvent> m_pendingEvents;
    std::vector<UsageEvent> m_flushedEvents; // flushed, not yet written
    std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
};

} // namespace norvale::qs_core

#pragma once

// The core's API object: what init creates and the app holds through its handle. It owns the
// database connection and the usage events not yet written to it.

#include "qs_core/storage.h"

#include <memory>
#include <string>
#include <vector>

namespace norvale::qs_core {

class ApiObject {
public:
    explicit ApiObject(std::unique_ptr<Storage> storage) : m_storage(std::move(storage)) {}
    ~ApiObject() { close(); }
    ApiObject(const ApiObject&) = delete;
    ApiObject& operator=(const ApiObject&) = delete;

    Storage& storage() { return *m_storage; }

    void setAppVersion(std::string version) { m_appVersion = std::move(version); }
    void trackEvent(std::string name, Blob props)
    {
        m_pendingEvents.push_back(UsageEvent{std::move(name), std::move(props), m_appVersion});
    }
    // Writes the pending usage events to the database.
    void flushUsageEvents()
    {
        if (m_storage) {
            m_storage->appendUsageEvents(m_pendingEvents);
        }
        m_pendingEvents.clear();
    }
    // Flushes and closes the database; the object is unusable afterwards.
    void close()
    {
        if (!m_storage) {
            return;
        }
        try {
            flushUsageEvents();
        } catch (...) {
            // Closing goes on: the events are lost, the database is not.
        }
        m_storage.reset();
    }

    // Strong references, counted under the runtime's lock.
    int references = 1;

private:
    std::unique_ptr<Storage> m_storage;
    std::string m_appVersion;
    std::vector<UsageEvent> m_pendingEvents;
};

} // namespace norvale::qs_core

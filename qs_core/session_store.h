#pragma once

// The stored session (at most one, in the signed-out database, so that the next start finds it
// whatever database path the app names) and the simulated service's accounts: which user id a
// phone number signs in as. Phone numbers are kept only as digests.

#include "qs_core/storage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace norvale::qs_core {

struct SessionRow {
    std::string maskedPhone;
    std::string userId;
    std::int64_t expiresAt = 0; // ms since the epoch
};

class SessionStore {
public:
    explicit SessionStore(Storage& storage) : m_storage(storage) {}

    std::optional<SessionRow> load();
    void save(const SessionRow& session);
    void clear();

    std::optional<std::string> userIdFor(const std::string& phoneDigest);
    void rememberUser(const std::string& phoneDigest, const std::string& userId);

private:
    Storage& m_storage;
};

} // namespace norvale::qs_core

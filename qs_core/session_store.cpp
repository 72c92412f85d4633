/*
 * Keeps the signed-in session and the accounts in two tables, one SQL statement per method. The
 * session table is used as a single row in slot 1, so saving replaces and loading needs no search.
 * No method opens a transaction, so a caller that needs several changes together must do so.
 */
#include "qs_core/session_store.h"

#include "qs_core/sql_statement.h"

namespace norvale::qs_core {

std::optional<SessionRow> SessionStore::load()
{
    // The column order must match the fields of SessionRow, which are filled by position.
    SqlStatement select(m_storage, "SELECT masked_phone, user_id, expires_at FROM session WHERE slot = 1");
    if (!select.step()) {
        return std::nullopt;
    }
    return SessionRow{select.text(0), select.text(1), select.integer(2)};
}

void SessionStore::save(const SessionRow& session)
{
    SqlStatement upsert(
        m_storage, "INSERT INTO session (slot, masked_phone, user_id, expires_at) VALUES (1, ?1, ?2, ?3) "
                   "ON CONFLICT (slot) DO UPDATE SET masked_phone = excluded.masked_phone, "
                   "user_id = excluded.user_id, expires_at = excluded.expires_at");
    upsert.with(session.maskedPhone, session.userId, session.expiresAt).run();
}

void SessionStore::clear()
{
    // Leaves accounts alone, so a later sign-in with the same phone gets the same user id.
    SqlStatement(m_storage, "DELETE FROM session").run();
}

std::optional<std::string> SessionStore::userIdFor(const std::string& phoneDigest)
{
    SqlStatement select(m_storage, "SELECT user_id FROM accounts WHERE phone_hash = ?1");
    select.with(phoneDigest);
    return select.step() ? std::optional<std::string>(select.text(0)) : std::nullopt;
}

void SessionStore::rememberUser(const std::string& phoneDigest, const std::string& userId)
{
    // ON CONFLICT needs a unique constraint on phone_hash.
    SqlStatement upsert(m_storage, "INSERT INTO accounts (phone_hash, user_id) VALUES (?1, ?2) "
                                   "ON CONFLICT (phone_hash) DO UPDATE SET user_id = excluded.user_id");
    upsert.with(phoneDigest, userId).run();
}

} // namespace norvale::qs_core

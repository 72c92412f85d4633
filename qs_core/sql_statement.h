/*
 * Wraps the life of a prepared statement: construct it with SQL, bind values, step through rows
 * while reading columns, and reset it to run again. Failures while preparing, binding or stepping
 * become StorageError, built from the connection's last error. The connection is borrowed, so it
 * must outlive the statement.
 */
#pragma once

// One prepared SQLite statement with bound parameters, finalised on scope exit. Every value the
// stand-in stores goes through bind(); no outside text ever becomes SQL.

#include "qs_core/storage.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace norvale::qs_core {

class SqlStatement {
public:
    SqlStatement(Storage& storage, const char* sql) : SqlStatement(storage.handle(), sql) {}
    SqlStatement(sqlite3* db, const char* sql) : m_db(db)
    {
        // If this throws, the destructor does not run, but SQLite leaves m_stmt null on failure,
        // so nothing leaks. Only the first statement in the text is compiled.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            throw failure("prepare");
        }
    }
    ~SqlStatement() { sqlite3_finalize(m_stmt); }
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    void bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so temporaries may be
        // bound. The explicit length keeps embedded zero bytes.
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    // Without this overload a string literal would convert to bool and be stored as 1.
    void bind(int index, const char* text) { bind(index, std::string(text)); }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(m_stmt, index, value)); }
    // Needed because a plain int would otherwise be ambiguous between the 64-bit and bool
    // overloads.
    void bind(int index, std::int32_t value) { bind(index, std::int64_t{value}); }
    void bind(int index, bool value) { bind(index, std::int64_t{value ? 1 : 0}); }
    void bind(int index, const Blob& blob)
    {
        check(sqlite3_bind_blob(m_stmt, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT));
    }
    template <typename T> void bind(int index, const std::optional<T>& value)
    {
        if (value) {
            bind(index, *value);
        } else {
            check(sqlite3_bind_null(m_stmt, index));
        }
    }
    // Binds every value in order, starting at parameter 1.
    template <typename... Values> SqlStatement& with(const Values&... values)
    {
        // The comma fold runs left to right, so with(a, b) binds a to parameter 1 and b to 2.
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            throw failure("step");
        }
        return false;
    }
    // Runs a statement that returns no rows.
    void run()
    {
        while (step()) {
        }
    }
    void reset()
    {
        // The return code is ignored because it repeats a failure that step() has already thrown.
        // Bindings survive sqlite3_reset, hence the separate clear; parameters not bound again are
        // then NULL.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    // Keeps only the low 32 bits, so the column must hold values in that range.
    std::int32_t int32(int column) const { return static_cast<std::int32_t>(integer(column)); }
    std::string text(int column) const
    {
        // The text must be fetched before its length, since the fetch may convert the value and
        // change its byte count.
        const auto* bytes = sqlite3_column_text(m_stmt, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                   static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                     : std::string();
    }
    Blob blob(int column) const
    {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
        // NULL and a zero-length blob both come back empty; optionalBlob tells them apart.
        return bytes ? Blob(bytes, bytes + sqlite3_column_bytes(m_stmt, column)) : Blob();
    }
    std::optional<std::int64_t> optionalInteger(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<std::int64_t>(integer(column));
    }
    std::optional<std::string> optionalText(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<std::string>(text(column));
    }
    std::optional<Blob> optionalBlob(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<Blob>(blob(column));
    }

private:
    StorageError failure(const std::string& what) const
    {
        // Reads the connection's latest error, so call it before anything else uses that
        // connection.
        return StorageError(what + ": " + sqlite3_errmsg(m_db), sqlite3_extended_errcode(m_db));
    }
    void check(int rc)
    {
        if (rc != SQLITE_OK) {
            throw failure("bind");
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace norvale::qs_core

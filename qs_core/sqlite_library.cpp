// SQLite, loaded the first time the stand-in opens a database rather than with the stand-in
// itself: the app loads this library before its window is prepared, and SQLite's own load is then
// most of that wait. The first database is opened on the core's worker thread, so the load moves
// off the UI thread. These definitions stand in for the SQLite functions the stand-in calls and
// forward to the loaded library.
#include <dlfcn.h>
#include <sqlite3.h>

#ifndef QS_CORE_SQLITE_LIBRARY
// Can be set by the build. It must stay a string literal, because sqlite3_errmsg below joins it to
// its message at compile time.
#define QS_CORE_SQLITE_LIBRARY "libsqlite3.so.0"
#endif

namespace {

// The table of entry points, each typed from the declaration in sqlite3.h so that a pointer cannot
// drift from its signature. Adding a function takes three steps: a field here, a resolve() in
// loadSqlite, and a forwarding definition below. Without the resolve(), the pointer would stay
// null even though loaded is true.
struct SqliteFunctions {
    // True only when every symbol listed in loadSqlite was found.
    bool loaded = false;
    decltype(&::sqlite3_backup_finish) backup_finish = nullptr;
    decltype(&::sqlite3_backup_init) backup_init = nullptr;
    decltype(&::sqlite3_backup_step) backup_step = nullptr;
    decltype(&::sqlite3_bind_blob) bind_blob = nullptr;
    decltype(&::sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&::sqlite3_bind_null) bind_null = nullptr;
    decltype(&::sqlite3_bind_text) bind_text = nullptr;
    decltype(&::sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&::sqlite3_changes) changes = nullptr;
    decltype(&::sqlite3_clear_bindings) clear_bindings = nullptr;
    decltype(&::sqlite3_close) close = nullptr;
    decltype(&::sqlite3_column_blob) column_blob = nullptr;
    decltype(&::sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&::sqlite3_column_int64) column_int64 = nullptr;
    decltype(&::sqlite3_column_text) column_text = nullptr;
    decltype(&::sqlite3_column_type) column_type = nullptr;
    decltype(&::sqlite3_errmsg) errmsg = nullptr;
    decltype(&::sqlite3_extended_errcode) extended_errcode = nullptr;
    decltype(&::sqlite3_exec) exec = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_free) free = nullptr;
    decltype(&::sqlite3_get_autocommit) get_autocommit = nullptr;
    decltype(&::sqlite3_open_v2) open_v2 = nullptr;
    decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&::sqlite3_reset) reset = nullptr;
    decltype(&::sqlite3_serialize) serialize = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
};

// Fn is deduced from the field, so dlsym's untyped address is cast to exactly that field's type.
// The name is not checked against the field, so a mismatched pair would compile.
template <typename Fn> bool resolve(void* library, const char* name, Fn& into)
{
    into = reinterpret_cast<Fn>(dlsym(library, name));
    return into != nullptr;
}

SqliteFunctions loadSqlite()
{
    SqliteFunctions f;
    // Kept loaded for the rest of the process.
    void* library = dlopen(QS_CORE_SQLITE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // With no library, the table goes back with loaded false and all pointers null.
    if (library == nullptr) {
        return f;
    }
    // The chain stops at the first missing symbol and leaves the later pointers null. Loading is
    // therefore all or nothing: a library built without sqlite3_serialize, for instance, counts as
    // not loaded even if the other functions are there. Looking names up through the library's
    // handle finds its own functions, not the definitions of the same name below.
    f.loaded = resolve(library, "sqlite3_backup_finish", f.backup_finish) &&
               resolve(library, "sqlite3_backup_init", f.backup_init) &&
               resolve(library, "sqlite3_backup_step", f.backup_step) &&
               resolve(library, "sqlite3_bind_blob", f.bind_blob) &&
               resolve(library, "sqlite3_bind_int64", f.bind_int64) &&
               resolve(library, "sqlite3_bind_null", f.bind_null) &&
               resolve(library, "sqlite3_bind_text", f.bind_text) &&
               resolve(library, "sqlite3_busy_timeout", f.busy_timeout) &&
               resolve(library, "sqlite3_changes", f.changes) &&
               resolve(library, "sqlite3_clear_bindings", f.clear_bindings) &&
               resolve(library, "sqlite3_close", f.close) &&
               resolve(library, "sqlite3_column_blob", f.column_blob) &&
               resolve(library, "sqlite3_column_bytes", f.column_bytes) &&
               resolve(library, "sqlite3_column_int64", f.column_int64) &&
               resolve(library, "sqlite3_column_text", f.column_text) &&
               resolve(library, "sqlite3_column_type", f.column_type) &&
               resolve(library, "sqlite3_errmsg", f.errmsg) && resolve(library, "sqlite3_exec", f.exec) &&
               resolve(library, "sqlite3_extended_errcode", f.extended_errcode) &&
               resolve(library, "sqlite3_finalize", f.finalize) && resolve(library, "sqlite3_free", f.free) &&
               resolve(library, "sqlite3_get_autocommit", f.get_autocommit) &&
               resolve(library, "sqlite3_open_v2", f.open_v2) &&
               resolve(library, "sqlite3_prepare_v2", f.prepare_v2) &&
               resolve(library, "sqlite3_reset", f.reset) &&
               resolve(library, "sqlite3_serialize", f.serialize) && resolve(library, "sqlite3_step", f.step);
    return f;
}

const SqliteFunctions& sqlite()
{
    // A function-local static is initialised once, and threads arriving meanwhile wait for it. A
    // failed load is kept as well, so later opens fail without trying again.
    static const SqliteFunctions functions = loadSqlite();
    return functions;
}

} // namespace

// Only sqlite3_open_v2 can be the first call: every other one takes what an open returned, so it
// is the one that reports a library that could not be loaded.
extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs)
{
    // This is normally where the load happens. Setting the handle to null lets the caller pass it
    // on to sqlite3_errmsg and sqlite3_close, which both cope without the library.
    if (!sqlite().loaded) {
        *db = nullptr;
        return SQLITE_CANTOPEN;
    }
    return sqlite().open_v2(filename, db, flags, vfs);
}

const char* sqlite3_errmsg(sqlite3* db)
{
    // The fallback text lets code that reports a failed open print a reason even though no
    // connection exists.
    return sqlite().loaded ? sqlite().errmsg(db)
                           : "the SQLite library " QS_CORE_SQLITE_LIBRARY " could not be loaded";
}

int sqlite3_close(sqlite3* db)
{
    // A null handle is answered before sqlite() is called, so closing one never triggers the load.
    return db == nullptr || !sqlite().loaded ? SQLITE_OK : sqlite().close(db);
}

void sqlite3_free(void* memory)
{
    // Non-null memory came from the loaded library and must return to that library's allocator,
    // not to the C runtime's free.
    if (memory != nullptr && sqlite().loaded) {
        sqlite().free(memory);
    }
}

// From here down the forwards do not test loaded; they call straight through the table, whose
// pointers may be null after a failed load. They depend on callers stopping when sqlite3_open_v2
// fails.
int sqlite3_backup_finish(sqlite3_backup* p)
{
    return sqlite().backup_finish(p);
}
// A null result means the backup could not start; SQLite then records the error on the destination
// connection, `to`.
sqlite3_backup* sqlite3_backup_init(sqlite3* to, const char* toName, sqlite3* from, const char* fromName)
{
    return sqlite().backup_init(to, toName, from, fromName);
}
int sqlite3_backup_step(sqlite3_backup* p, int pages)
{
    return sqlite().backup_step(p, pages);
}
// The destructor argument d is passed on untouched, including special values such as
// SQLITE_TRANSIENT that are markers and not real functions.
int sqlite3_bind_blob(sqlite3_stmt* s, int i, const void* v, int n, void (*d)(void*))
{
    return sqlite().bind_blob(s, i, v, n, d);
}
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v)
{
    return sqlite().bind_int64(s, i, v);
}
int sqlite3_bind_null(sqlite3_stmt* s, int i)
{
    return sqlite().bind_null(s, i);
}
int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* v, int n, void (*d)(void*))
{
    return sqlite().bind_text(s, i, v, n, d);
}
int sqlite3_busy_timeout(sqlite3* db, int ms)
{
    return sqlite().busy_timeout(db, ms);
}
int sqlite3_changes(sqlite3* db)
{
    return sqlite().changes(db);
}
int sqlite3_clear_bindings(sqlite3_stmt* s)
{
    return sqlite().clear_bindings(s);
}
// The returned pointer belongs to the statement and ends with the next step, reset or finalize,
// which is why SqlStatement copies the bytes at once.
const void* sqlite3_column_blob(sqlite3_stmt* s, int i)
{
    return sqlite().column_blob(s, i);
}
int sqlite3_column_bytes(sqlite3_stmt* s, int i)
{
    return sqlite().column_bytes(s, i);
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int i)
{
    return sqlite().column_int64(s, i);
}
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int i)
{
    return sqlite().column_text(s, i);
}
int sqlite3_column_type(sqlite3_stmt* s, int i)
{
    return sqlite().column_type(s, i);
}
// A message stored through error is allocated by SQLite, and the caller releases it with
// sqlite3_free above.
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* argument,
                 char** error)
{
    return sqlite().exec(db, sql, callback, argument, error);
}
int sqlite3_finalize(sqlite3_stmt* s)
{
    return sqlite().finalize(s);
}
int sqlite3_extended_errcode(sqlite3* db)
{
    return sqlite().extended_errcode(db);
}
// Returns zero while a transaction is open on the connection.
int sqlite3_get_autocommit(sqlite3* db)
{
    return sqlite().get_autocommit(db);
}
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail)
{
    return sqlite().prepare_v2(db, sql, bytes, statement, tail);
}
int sqlite3_reset(sqlite3_stmt* s)
{
    return sqlite().reset(s);
}
// Unless flags ask for no copy, the result is a fresh allocation that the caller owns and releases
// with sqlite3_free; its length is written to size.
unsigned char* sqlite3_serialize(sqlite3* db, const char* schema, sqlite3_int64* size, unsigned int flags)
{
    return sqlite().serialize(db, schema, size, flags);
}
// SQLITE_ROW and SQLITE_DONE are both normal results here, so callers cannot just compare with
// SQLITE_OK.
int sqlite3_step(sqlite3_stmt* s)
{
    return sqlite().step(s);
}

} // extern "C"

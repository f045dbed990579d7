/*
 * Owns an SQLite connection and turns failing result codes into SqliteError through fail().
 */
#include "history/SqliteDatabase.h"

#include <sqlite3.h>

namespace vantrope {

void SqliteDatabase::Close::operator()(sqlite3* db) const
{
    // The v2 close waits for statements still unfinalized instead of refusing to close.
    sqlite3_close_v2(db);
}

SqliteDatabase::SqliteDatabase(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // A handle comes back even when the open fails, and holds the message.
    db_.reset(db);
    // db_ already owns the handle here, so it is closed when fail() throws out of the constructor.
    if (code != SQLITE_OK)
        fail(code);
    sqlite3_extended_result_codes(db, 1);
}

void SqliteDatabase::execute(const char* sql)
{
    const int code = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(code);
}

void SqliteDatabase::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(db_.get(), milliseconds);
}

void SqliteDatabase::fail(int code) const
{
    throw SqliteError(code, db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code));
}

} // namespace vantrope

/*
 * Wraps one compiled SQL statement of SQLite's C API. A caller binds values, calls step() until it
 * returns false, reads columns while a row is current, and calls reset() before the next run.
 * Failures in preparing, binding or stepping go through the connection's fail(), which throws.
 * Only a reference to the connection is kept, so it must outlive the statement.
 */
#include "history/SqliteStatement.h"

#include "history/SqliteDatabase.h"

#include <sqlite3.h>

namespace vantrope {

void SqliteStatement::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

SqliteStatement::SqliteStatement(const SqliteDatabase& db, std::string_view sql) : db_(db)
{
    sqlite3_stmt* statement = nullptr;
    const int code =
        sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    // On failure SQLite leaves this pointer null, so nothing is owned when fail() throws.
    statement_.reset(statement);
    if (code != SQLITE_OK)
        db_.fail(code);
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    if (const int code = sqlite3_bind_int64(statement_.get(), index, value); code != SQLITE_OK)
        db_.fail(code);
}

void SqliteStatement::bind(int index, std::string_view text)
{
    // An empty view may hold no pointer at all, which SQLite would take for NULL.
    if (const int code =
            sqlite3_bind_text64(statement_.get(), index, text.empty() ? "" : text.data(),
                                text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        code != SQLITE_OK)
        db_.fail(code);
}

void SqliteStatement::bindNull(int index)
{
    if (const int code = sqlite3_bind_null(statement_.get(), index); code != SQLITE_OK)
        db_.fail(code);
}

bool SqliteStatement::step()
{
    const int code = sqlite3_step(statement_.get());
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // The statement can run again only after a reset.
    sqlite3_reset(statement_.get());
    db_.fail(code);
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement_.get());
    // sqlite3_reset keeps bindings; without this, a parameter not bound in the next run would
    // silently carry the previous value instead of NULL.
    sqlite3_clear_bindings(statement_.get());
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(statement_.get(), column);
}

std::string SqliteStatement::text(int column) const
{
    // Text before size: this call may convert the value to UTF-8, and the byte count must describe
    // the converted form. NULL comes back as an empty string, so only isNull() tells the two
    // apart.
    const auto* bytes = sqlite3_column_text(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string();
}

} // namespace vantrope

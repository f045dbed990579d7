#pragma once

#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace vantrope {

// A failure of the SQLite library, with its result code.
class SqliteError : public std::runtime_error
{
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One connection to a database file, closed with the object.
class SqliteDatabase
{
public:
    // flags as sqlite3_open_v2 takes them; raises SqliteError when the file cannot be opened.
    SqliteDatabase(const std::string& path, int flags);

    sqlite3* get() const { return db_.get(); }
    // Runs statements that return no rows the caller needs.
    void execute(const char* sql);
    void setBusyTimeout(int milliseconds);
    // Raises SqliteError for code, with the connection's own message.
    [[noreturn]] void fail(int code) const;

private:
    struct Close
    {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> db_;
};

} // namespace vantrope

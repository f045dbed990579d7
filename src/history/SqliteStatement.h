#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace vantrope {

class SqliteDatabase;

// A prepared statement, finalized with the object. Values are always bound, never spliced into
// the text. Failures raise SqliteError.
class SqliteStatement
{
public:
    SqliteStatement(const SqliteDatabase& db, std::string_view sql);

    // Parameters count from 1, as in SQL.
    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view text);
    void bindNull(int index);
    // True while a row is there to read; false once the statement is done.
    bool step();
    // Ready to run again, with the bindings cleared.
    void reset();

    // Columns count from 0.
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::string text(int column) const;

private:
    struct Finalize
    {
        void operator()(sqlite3_stmt* statement) const;
    };
    const SqliteDatabase& db_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

} // namespace vantrope

#include "history/HistorySchema.h"

#include "history/SqliteDatabase.h"
#include "history/SqliteStatement.h"

#include <array>
#include <sqlite3.h>
#include <string>

namespace vantrope {

namespace {

// Step n takes the store from version n to n + 1. Times are milliseconds since the Unix epoch;
// a port of 0 is unknown, as is a NULL expected size or SHA-256.
constexpr std::array<const char*, kHistorySchemaVersion> kMigrations{
    R"sql(
    CREATE TABLE transfers (
        id             INTEGER PRIMARY KEY,
        started_at     INTEGER NOT NULL,
        ended_at       INTEGER NOT NULL,
        direction      TEXT    NOT NULL CHECK (direction IN ('sent', 'received')),
        peer_address   TEXT    NOT NULL,
        peer_port      INTEGER NOT NULL,
        name           TEXT    NOT NULL,
        stored_path    TEXT    NOT NULL,
        bytes_expected INTEGER,
        bytes_moved    INTEGER NOT NULL,
        result         TEXT    NOT NULL CHECK (result IN ('complete', 'incomplete', 'refused',
                                                          'discarded', 'failed', 'cancelled')),
        reason         TEXT    NOT NULL,
        sha256         TEXT
    );
    CREATE INDEX transfers_by_start ON transfers (started_at, id);
    )sql",
    // Reasons are kept as what happened, worded by whoever shows them. A row of version 1 has
    // no code, and its reason column holds its words; in later rows it holds the code's text
    // detail (a folder, a destination, what an unknown failure said).
    R"sql(
    ALTER TABLE transfers ADD COLUMN reason_code   TEXT    NOT NULL DEFAULT '';
    ALTER TABLE transfers ADD COLUMN reason_errno  INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE transfers ADD COLUMN reason_number INTEGER NOT NULL DEFAULT 0;
    )sql",
    // The name a receiver that answers (a paired peer) stored a sent file under.
    R"sql(
    ALTER TABLE transfers ADD COLUMN stored_name TEXT NOT NULL DEFAULT '';
    )sql",
};

} // namespace

int historySchemaVersion(SqliteDatabase& db)
{
    SqliteStatement statement(db, "PRAGMA user_version");
    statement.step();
    return static_cast<int>(statement.integer(0));
}

void migrateHistory(SqliteDatabase& db)
{
    // Read outside a transaction first: a store that is up to date takes no write lock.
    if (historySchemaVersion(db) == kHistorySchemaVersion)
        return;
    db.execute("BEGIN IMMEDIATE");
    try {
        const int version = historySchemaVersion(db);
        if (version > kHistorySchemaVersion)
            throw SqliteError(SQLITE_ERROR, "the history was written by a newer version (schema " +
                                                std::to_string(version) + ")");
        for (int step = version; step < kHistorySchemaVersion; ++step)
            db.execute(kMigrations[static_cast<std::size_t>(step)]);
        // A pragma takes no bound value; the number is our own constant.
        db.execute(("PRAGMA user_version = " + std::to_string(kHistorySchemaVersion)).c_str());
        db.execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace vantrope

#pragma once

namespace vantrope {

class SqliteDatabase;

// The version this program writes, kept in PRAGMA user_version.
constexpr int kHistorySchemaVersion = 3;

// The store's version: 0 for a new, empty file.
int historySchemaVersion(SqliteDatabase& db);

// Brings the store up to kHistorySchemaVersion in one write transaction, so that two programs
// opening a new store at once migrate it once. Raises SqliteError, also for a store that a newer
// program wrote, which this one leaves alone.
void migrateHistory(SqliteDatabase& db);

} // namespace vantrope

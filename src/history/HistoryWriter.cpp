#include "history/HistoryWriter.h"

#include "history/HistorySchema.h"
#include "history/PrivateStore.h"

#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace vantrope {

namespace {

void prepareForWriting(SqliteDatabase& db)
{
    // A newer program's store is left as it is, journal mode and all.
    if (const int version = historySchemaVersion(db); version > kHistorySchemaVersion)
        throw SqliteError(SQLITE_ERROR, "the history was written by a newer version (schema " +
                                            std::to_string(version) + ")");
    // Readers and another writer (the window beside a command-line receiver) go on while a
    // batch is written; NORMAL syncs at checkpoints only, enough for a record of what happened.
    db.execute("PRAGMA journal_mode = WAL");
    db.execute("PRAGMA synchronous = NORMAL");
    migrateHistory(db);
}

SqliteDatabase openForWriting(const std::string& path, const HistoryLimits& limits)
{
    preparePrivateStore(path);
    SqliteDatabase db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    db.setBusyTimeout(static_cast<int>(limits.busyTimeout.count()));
    // Two writers opening a new store at once: the journal mode change reads, then needs the
    // exclusive lock, and SQLite answers busy at once rather than wait while this connection
    // holds its read lock (the other one could be waiting for it). So the whole set-up is tried
    // again until the busy timeout is over.
    const auto deadline = std::chrono::steady_clock::now() + limits.busyTimeout;
    for (;;) {
        try {
            prepareForWriting(db);
            return db;
        } catch (const SqliteError& e) {
            if ((e.code() & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

constexpr std::array<const char*, 2> kWalSuffixes{"-wal", "-shm"};

} // namespace

HistoryWriter::HistoryWriter(const std::string& path, HistoryLimits limits)
    : path_(path), limits_(limits),
      db_(openForWriting(path, limits_)), walFiles_{identityAt(path + kWalSuffixes[0]),
                                                    identityAt(path + kWalSuffixes[1])},
      insert_(db_, "INSERT INTO transfers (started_at, ended_at, direction, peer_address, "
                   "peer_port, name, stored_path, bytes_expected, bytes_moved, result, reason, "
                   "sha256, reason_code, reason_errno, reason_number, stored_name) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                   "?16)"),
      // Ids only grow and only the oldest rows go, so the newest maxRows have the top ids.
      pruneByCount_(db_, "DELETE FROM transfers WHERE id <= (SELECT max(id) FROM transfers) - ?1"),
      pruneByAge_(db_, "DELETE FROM transfers WHERE started_at < ?1")
{}

bool HistoryWriter::stillAtPath() const
{
    // SQLite compares the path with the file it holds open.
    int moved = 0;
    if (sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
        moved != 0)
        return false;
    for (std::size_t i = 0; i < walFiles_.size(); ++i) {
        const auto& opened = walFiles_[i];
        // The inode alone: every write changes the rest of the identity.
        const auto now = identityAt(path_ + kWalSuffixes[i]);
        if (opened && !(now && now->device == opened->device && now->inode == opened->inode))
            return false;
    }
    return true;
}

void HistoryWriter::bindEntry(const HistoryEntry& entry)
{
    insert_.bind(1, toEpochMilliseconds(entry.startedAt));
    insert_.bind(2, toEpochMilliseconds(entry.endedAt));
    insert_.bind(3, directionName(entry.direction));
    insert_.bind(4, entry.peerAddress);
    insert_.bind(5, std::int64_t{entry.peerPort});
    insert_.bind(6, entry.name);
    insert_.bind(7, entry.storedPath);
    if (entry.bytesExpected)
        insert_.bind(8, *entry.bytesExpected);
    else
        insert_.bindNull(8);
    insert_.bind(9, entry.bytesMoved);
    insert_.bind(10, resultName(entry.result));
    insert_.bind(11, entry.reason.text);
    if (entry.sha256.empty())
        insert_.bindNull(12);
    else
        insert_.bind(12, entry.sha256);
    insert_.bind(13, reasonCodeName(entry.reason.code));
    insert_.bind(14, std::int64_t{entry.reason.error});
    insert_.bind(15, entry.reason.number);
    insert_.bind(16, entry.storedName);
}

void HistoryWriter::write(const std::vector<HistoryEntry>& entries, HistoryEntry::Time now)
{
    // IMMEDIATE takes the write lock at once, so a busy store is waited for here, under the
    // busy timeout, and never found halfway through the batch.
    db_.execute("BEGIN IMMEDIATE");
    try {
        for (const HistoryEntry& entry : entries) {
            bindEntry(entry);
            insert_.step();
            insert_.reset();
        }
        pruneByCount_.bind(1, static_cast<std::int64_t>(limits_.maxRows));
        pruneByCount_.step();
        pruneByCount_.reset();
        pruneByAge_.bind(1, toEpochMilliseconds(now - limits_.maxAge));
        pruneByAge_.step();
        pruneByAge_.reset();
        // Under the write lock, the last moment a store deleted meanwhile can be told from one
        // deleted after the batch was in it.
        if (!stillAtPath())
            throw SqliteError(SQLITE_READONLY_DBMOVED, "deleted or replaced while it was written");
        db_.execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace vantrope

#pragma once

#include "history/HistoryEntry.h"
#include "history/SqliteDatabase.h"
#include "history/SqliteStatement.h"
#include "platform/FileIdentity.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

struct HistoryLimits
{
    std::size_t maxRows = 100000;
    std::chrono::hours maxAge = std::chrono::hours(24 * 180);
    // How long a write waits for another program's write to the same store.
    std::chrono::milliseconds busyTimeout{5000};
    // How long the store's writer gathers rows after the first of a batch: one transaction for
    // a burst of small files instead of one each, and the writer wakes seldom while they move.
    std::chrono::milliseconds batchDelay{200};
};

// The store's one writing connection: opens (creating the file and its folder), migrates, and
// writes batches of rows, each in one transaction, keeping the store within its limits. Every
// failure raises SqliteError; a batch that would have gone into a store deleted or replaced
// meanwhile is not committed and raises it with SQLITE_READONLY_DBMOVED.
class HistoryWriter
{
public:
    HistoryWriter(const std::string& path, HistoryLimits limits);

    void write(const std::vector<HistoryEntry>& entries,
               HistoryEntry::Time now = std::chrono::system_clock::now());

    // False once the store's path, or that of the WAL files beside it, no longer names the file
    // this writer opened: it was deleted or replaced while the program ran, and what is written
    // would go nowhere (SQLite writes on into the open, deleted files without a word).
    bool stillAtPath() const;

private:
    void bindEntry(const HistoryEntry& entry);

    std::string path_;
    HistoryLimits limits_;
    SqliteDatabase db_;
    // The WAL and its index, as they were once the store was open: SQLite keeps them open and
    // never makes them again while this connection lives.
    std::array<std::optional<FileIdentity>, 2> walFiles_;
    SqliteStatement insert_;
    SqliteStatement pruneByCount_;
    SqliteStatement pruneByAge_;
};

} // namespace vantrope

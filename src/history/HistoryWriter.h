#pragma once

#include "history/HistoryEntry.h"
#include "history/SqliteDatabase.h"
#include "history/SqliteStatement.h"

#include <chrono>
#include <cstddef>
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
// failure raises SqliteError.
class HistoryWriter
{
public:
    HistoryWriter(const std::string& path, HistoryLimits limits);

    void write(const std::vector<HistoryEntry>& entries,
               HistoryEntry::Time now = std::chrono::system_clock::now());

private:
    void bindEntry(const HistoryEntry& entry);

    HistoryLimits limits_;
    SqliteDatabase db_;
    SqliteStatement insert_;
    SqliteStatement pruneByCount_;
    SqliteStatement pruneByAge_;
};

} // namespace vantrope

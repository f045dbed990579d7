#pragma once

#include "history/HistoryEntry.h"
#include "history/SqliteDatabase.h"
#include "history/SqliteStatement.h"
#include "platform/FileIdentity.h"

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
// failure raises SqliteError.
class HistoryWriter
{
public:
    HistoryWriter(const std::string& path, HistoryLimits limits);

    void write(const std::vector<HistoryEntry>& entries,
               HistoryEntry::Time now = std::chrono::system_clock::now());

    // False once the store's path no longer names the file this writer opened: it was deleted
    // or replaced while the program ran, and what is written would go nowhere.
    bool stillAtPath() const;

private:
    void bindEntry(const HistoryEntry& entry);

    std::string path_;
    HistoryLimits limits_;
    SqliteDatabase db_;
    std::optional<FileIdentity> opened_;
    SqliteStatement insert_;
    SqliteStatement pruneByCount_;
    SqliteStatement pruneByAge_;
};

} // namespace vantrope

#pragma once

#include "history/HistoryEntry.h"
#include "history/SqliteDatabase.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

struct HistoryRow
{
    std::int64_t id = 0; // grows with every row the store takes
    HistoryEntry entry;
};

// Where a page starts: the last row of the page before, or, for the rows that came since a view
// was filled, the newest row it holds.
struct HistoryCursor
{
    HistoryEntry::Time startedAt{};
    std::int64_t id = 0;
};

// One page of rows, newest first (by start time, then by id).
struct HistoryPageRequest
{
    std::optional<HistoryCursor> olderThan{};  // rows after this one in that order
    std::optional<HistoryCursor> newerThan{};  // rows before this one in that order
    std::optional<HistoryEntry::Time> since{}; // rows that started at or after this time
    // Rows the store took after the row of this id, whenever they started: a transfer that
    // began before the newest row a view holds may end, and be written, after it.
    std::optional<std::int64_t> afterId{};
    // Rows whose name, stored path, peer address or reason holds this text (ASCII letters in
    // either case); empty for all.
    std::string filter{};
    std::size_t limit = 200; // 0 for no limit
};

// Reads the store, page by page, for a view that fetches on demand and for the command line.
// Opens nothing for writing: a store that does not exist yet reads as empty. Failures raise
// SqliteError.
class HistoryReader
{
public:
    explicit HistoryReader(const std::string& path);

    std::vector<HistoryRow> page(const HistoryPageRequest& request);

private:
    std::optional<SqliteDatabase> db_; // none: no store yet
};

} // namespace vantrope

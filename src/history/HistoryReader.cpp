#include "history/HistoryReader.h"

#include "history/HistorySchema.h"
#include "history/SqliteStatement.h"

#include <filesystem>
#include <sqlite3.h>

namespace vantrope {

namespace {

// LIKE takes % and _ as wildcards: the user's text is matched as it stands.
std::string likePattern(const std::string& text)
{
    // The backslash matches the ESCAPE clause in page(), and is itself escaped. For example, 50%_a
    // becomes %50\%\_a%, which finds that exact text anywhere in a column.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// The text in column 11, the code, the errno and the number in columns 13 to 15.
HistoryReason readReason(const SqliteStatement& row)
{
    using Code = HistoryReason::Code;
    HistoryReason reason;
    reason.text = row.text(11);
    const std::string code = row.text(13);
    if (code.empty()) {
        // A row of an older version: its words, if any, are all there is.
        reason.code = reason.text.empty() ? Code::None : Code::Sentence;
        return reason;
    }
    // A code a newer version added reads as the code itself.
    const auto known = parseReasonCode(code);
    reason.code = known.value_or(Code::Other);
    if (!known)
        reason.text = code + (reason.text.empty() ? "" : ": " + reason.text);
    reason.error = static_cast<int>(row.integer(14));
    reason.number = row.integer(15);
    return reason;
}

HistoryRow readRow(const SqliteStatement& row)
{
    HistoryRow result;
    result.id = row.integer(0);
    HistoryEntry& entry = result.entry;
    entry.startedAt = fromEpochMilliseconds(row.integer(1));
    entry.endedAt = fromEpochMilliseconds(row.integer(2));
    entry.direction = parseDirection(row.text(3)).value_or(HistoryEntry::Direction::Received);
    entry.peerAddress = row.text(4);
    entry.peerPort = static_cast<int>(row.integer(5));
    entry.name = row.text(6);
    entry.storedPath = row.text(7);
    if (!row.isNull(8))
        entry.bytesExpected = row.integer(8);
    entry.bytesMoved = row.integer(9);
    entry.result = parseResult(row.text(10)).value_or(HistoryEntry::Result::Failed);
    if (!row.isNull(12))
        entry.sha256 = row.text(12);
    entry.reason = readReason(row);
    entry.storedName = row.text(16);
    return result;
}

} // namespace

HistoryReader::HistoryReader(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be examined also counts as no
    // store.
    if (!std::filesystem::exists(path, error))
        return;
    db_.emplace(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    db_->setBusyTimeout(5000);
    const int version = historySchemaVersion(*db_);
    if (version > kHistorySchemaVersion)
        throw SqliteError(SQLITE_ERROR, "the history was written by a newer version (schema " +
                                            std::to_string(version) + ")");
    // An empty file, or one whose first writer has not got as far as the table.
    if (version == 0)
        db_.reset();
}

std::vector<HistoryRow> HistoryReader::page(const HistoryPageRequest& request)
{
    std::vector<HistoryRow> rows;
    if (!db_)
        return rows;
    // The text is put together from fixed pieces only; every value is bound.
    std::string sql = "SELECT id, started_at, ended_at, direction, peer_address, peer_port, name, "
                      "stored_path, bytes_expected, bytes_moved, result, reason, sha256, ";
    // A store no program of this version has written to yet keeps its reasons as words only.
    sql +=
        historySchemaVersion(*db_) >= 2 ? "reason_code, reason_errno, reason_number" : "'', 0, 0";
    sql += historySchemaVersion(*db_) >= 3 ? ", stored_name" : ", ''";
    sql += " FROM transfers WHERE 1";
    if (request.olderThan)
        sql += " AND (started_at, id) < (?1, ?2)";
    if (request.newerThan)
        sql += " AND (started_at, id) > (?3, ?4)";
    if (request.since)
        sql += " AND started_at >= ?5";
    if (request.afterId)
        sql += " AND id > ?8";
    if (!request.filter.empty())
        sql += " AND (name LIKE ?6 ESCAPE '\\' OR stored_path LIKE ?6 ESCAPE '\\'"
               " OR peer_address LIKE ?6 ESCAPE '\\' OR reason LIKE ?6 ESCAPE '\\')";
    sql += " ORDER BY started_at DESC, id DESC LIMIT ?7";

    SqliteStatement query(*db_, sql);
    if (request.olderThan) {
        query.bind(1, toEpochMilliseconds(request.olderThan->startedAt));
        query.bind(2, request.olderThan->id);
    }
    if (request.newerThan) {
        query.bind(3, toEpochMilliseconds(request.newerThan->startedAt));
        query.bind(4, request.newerThan->id);
    }
    if (request.since)
        query.bind(5, toEpochMilliseconds(*request.since));
    if (request.afterId)
        query.bind(8, *request.afterId);
    if (!request.filter.empty())
        query.bind(6, likePattern(request.filter));
    // A negative limit is none.
    query.bind(7, request.limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(request.limit));

    while (query.step())
        rows.push_back(readRow(query));
    return rows;
}

} // namespace vantrope

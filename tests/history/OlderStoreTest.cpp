/*
 * Checks that a history database in the first version's layout stays readable, and that a store
 * opened on it can add rows in the current form. Raw SQL builds the old database, HistoryReader
 * reads it, HistoryStore then adds one failed transfer, and a second read must return old and new
 * rows together. The order matters: the first read has to come before HistoryStore opens the path.
 */
#include "history/HistoryReader.h"
#include "history/HistorySchema.h"
#include "history/HistoryStore.h"
#include "history/SqliteDatabase.h"

#include "HistoryTestRows.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sqlite3.h>

using namespace vantrope;
using namespace vantrope::test;

namespace {

using Code = HistoryReason::Code;

// A store as the first version wrote it, three days ago: reasons were sentences, in whatever
// language the program that wrote them spoke.
void writeFirstVersionStore(const std::string& path)
{
    SqliteDatabase db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Times are in milliseconds, hence the seconds from strftime times 1000. Row 2 starts 1000 ms
    // after row 1, which fixes their order when read back.
    db.execute(R"sql(
        PRAGMA journal_mode = WAL;
        CREATE TABLE transfers (
            id INTEGER PRIMARY KEY, started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL,
            direction TEXT NOT NULL, peer_address TEXT NOT NULL, peer_port INTEGER NOT NULL,
            name TEXT NOT NULL, stored_path TEXT NOT NULL, bytes_expected INTEGER,
            bytes_moved INTEGER NOT NULL, result TEXT NOT NULL, reason TEXT NOT NULL,
            sha256 TEXT);
        CREATE INDEX transfers_by_start ON transfers (started_at, id);
        INSERT INTO transfers VALUES (1, strftime('%s', 'now', '-3 days') * 1000, strftime('%s', 'now', '-3 days') * 1000, 'received', '192.168.1.20', 50123, 'a.bin',
            '/in/a.bin.part', NULL, 42, 'incomplete', '接続が切れました: Connection reset by peer',
            NULL);
        INSERT INTO transfers VALUES (2, strftime('%s', 'now', '-3 days') * 1000 + 1000,
            strftime('%s', 'now', '-3 days') * 1000 + 2000, 'sent', 'peer', 6000, 'b.txt', '/out/b.txt',
            5, 5, 'complete', '', NULL);
        PRAGMA user_version = 1;
    )sql");
}

// Its rows read as they were, before and after this version has written to it, and the rows
// written since keep what happened instead of words.
TEST(OlderStoreTest, RowsOfTheFirstVersionKeepTheirWordsAndNewRowsTheirCodes)
{
    TempDir dir;
    const std::string path = (dir / "history.sqlite").string();
    writeFirstVersionStore(path);

    // Rows come newest first, so counting from the end finds the old ones whether two or three
    // rows exist. Row 2's empty reason must read as a default HistoryReason.
    auto expectOldRows = [&](const std::vector<HistoryRow>& rows) {
        ASSERT_GE(rows.size(), 2u);
        const HistoryEntry& part = rows[rows.size() - 1].entry;
        EXPECT_EQ(part.reason.code, Code::Sentence);
        EXPECT_EQ(part.reason.text, "接続が切れました: Connection reset by peer");
        EXPECT_EQ(part.result, HistoryEntry::Result::Incomplete);
        EXPECT_EQ(rows[rows.size() - 2].entry.reason, HistoryReason{});
    };
    expectOldRows(HistoryReader(path).page({.limit = 0}));

    // Starts yesterday, later than the three-day-old rows, so it comes back as rows[0]. Index 3
    // also leaves bytesExpected empty, since 3 % 3 is 0.
    HistoryEntry failed = historyRow(3);
    failed.result = HistoryEntry::Result::Failed;
    failed.reason = {
        .code = Code::PeerUnreachable, .error = ECONNREFUSED, .number = 0, .text = "peer:6000"};
    {
        // Without a flush() call, the row must be on disk once the store is destroyed at the end
        // of this scope.
        HistoryStore store(path);
        store.record(failed);
    }
    SqliteDatabase db(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(historySchemaVersion(db), kHistorySchemaVersion);
    const std::vector<HistoryRow> rows = HistoryReader(path).page({.limit = 0});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry, failed);
    expectOldRows(rows);
}

} // namespace

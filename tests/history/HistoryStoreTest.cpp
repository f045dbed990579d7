#include "history/HistoryStore.h"

#include "history/HistoryReader.h"
#include "history/HistorySchema.h"
#include "history/HistoryWriter.h"
#include "history/SqliteDatabase.h"

#include "HistoryTestRows.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <thread>

using namespace vantrope;
using namespace vantrope::test;
using namespace std::chrono_literals;

namespace {

std::vector<HistoryRow> allRows(const std::string& path)
{
    HistoryReader reader(path);
    return reader.page({.limit = 0});
}

// Counts the reports of an unusable store and keeps the last one.
struct UnusableLog
{
    // The hook captures this, so the log must outlive the store it is given to; the tests declare
    // it first. The lock is there because reports need not come from the test's own thread, and
    // two stores may share one log.
    HistoryStoreHooks hooks()
    {
        return {.unusable =
                    [this](const std::string& reason) {
                        std::lock_guard lock(mutex);
                        ++count;
                        last = reason;
                    },
                .written = {}};
    }
    int reports()
    {
        std::lock_guard lock(mutex);
        return count;
    }

    std::mutex mutex;
    int count = 0;
    std::string last;
};

TEST(HistoryStoreTest, RowsComeBackAsRecordedNewestFirst)
{
    TempDir dir;
    const std::string path = (dir / "state/vantrope/history.sqlite").string();
    std::vector<HistoryEntry> recorded;
    {
        HistoryStore store(path);
        for (int i = 0; i < 6; ++i) {
            HistoryEntry entry = historyRow(i, i);
            if (i == 4) {
                entry.result = HistoryEntry::Result::Incomplete;
                entry.storedPath = "/home/u/in/file4.txt.part";
                entry.reason = {.code = HistoryReason::Code::ReserveReached,
                                .error = 0,
                                .number = 512 * 1024 * 1024,
                                .text = ""};
            }
            if (i == 3) {
                entry.result = HistoryEntry::Result::Failed;
                entry.reason = {.code = HistoryReason::Code::PeerUnreachable,
                                .error = ECONNREFUSED,
                                .number = 0,
                                .text = "peer.example:6000"};
                entry.sha256 = std::string(64, 'a');
            }
            // Texts go in as they are, quotes and all: the values are bound.
            if (i == 5)
                entry.name = "it's a \"name\"; DROP TABLE transfers; --";
            recorded.push_back(entry);
            store.record(entry);
        }
    }
    const std::vector<HistoryRow> rows = allRows(path);
    ASSERT_EQ(rows.size(), recorded.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].entry, recorded[recorded.size() - 1 - i]) << "row " << i;
}

TEST(HistoryStoreTest, NewStoreIsMigratedToTheCurrentSchemaInWalMode)
{
    TempDir dir;
    const std::string path = (dir / "history.sqlite").string();
    {
        HistoryStore store(path);
        store.record(historyRow(1));
    }
    SqliteDatabase db(path, SQLITE_OPEN_READONLY);
    EXPECT_EQ(historySchemaVersion(db), kHistorySchemaVersion);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "PRAGMA journal_mode", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    // The text from sqlite3_column_text belongs to the statement, so it is compared before the
    // statement is finalized.
    sqlite3_finalize(statement);
}

// The window and a command-line receiver write to the same store at once, each from several
// threads; no row may be lost.
TEST(HistoryStoreTest, TwoStoresWritingAtOnceLoseNoRow)
{
    TempDir dir;
    const std::string path = (dir / "history.sqlite").string();
    constexpr int kThreads = 3;
    constexpr int kRowsPerThread = 150;
    {
        UnusableLog log;
        HistoryStore window(path, log.hooks());
        HistoryStore receiver(path, log.hooks());
        std::vector<std::thread> threads;
        for (int t = 0; t < 2 * kThreads; ++t)
            threads.emplace_back([&, t] {
                // Odd threads use one store and even ones the other, three each. Every thread has
                // its own range of indexes, thread 2 for example 300 to 449, so all 900 names
                // differ and a lost or doubled row shows in the counts below.
                HistoryStore& store = t % 2 ? window : receiver;
                for (int i = 0; i < kRowsPerThread; ++i)
                    store.record(historyRow(t * kRowsPerThread + i));
            });
        for (std::thread& thread : threads)
            thread.join();
        // Flushed only after the joins, when every record call has returned, so that the report
        // count covers all rows.
        window.flush();
        receiver.flush();
        EXPECT_EQ(log.reports(), 0) << log.last;
    }
    const std::vector<HistoryRow> rows = allRows(path);
    ASSERT_EQ(rows.size(), std::size_t{2 * kThreads * kRowsPerThread});
    std::set<std::string> names;
    for (const HistoryRow& row : rows)
        names.insert(row.entry.name);
    EXPECT_EQ(names.size(), rows.size());
}

// Another program holds the write lock for longer than the store waits: the batch is lost and
// said so once, the recorder never waits, and rows after the lock is gone are written.
TEST(HistoryStoreTest, LockedStoreIsReportedOnceAndLaterRowsAreWritten)
{
    TempDir dir;
    const std::string path = (dir / "history.sqlite").string();
    UnusableLog log;
    HistoryStore store(path, log.hooks(), {.busyTimeout = 50ms});
    // Written before the lock is taken, so the file and its tables exist when the other connection
    // opens it without SQLITE_OPEN_CREATE.
    store.record(historyRow(0));
    store.flush();

    {
        SqliteDatabase other(path, SQLITE_OPEN_READWRITE);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first statement
        // that needs it.
        other.execute("BEGIN IMMEDIATE");
        for (int i = 1; i <= 3; ++i) {
            store.record(historyRow(i));
            // A flush per row makes three batches that each fail, yet a single report is expected.
            store.flush();
        }
        other.execute("ROLLBACK");
    }
    EXPECT_EQ(log.reports(), 1);
    EXPECT_NE(log.last.find("locked"), std::string::npos) << log.last;

    store.record(historyRow(4));
    store.flush();
    std::vector<std::string> names;
    for (const HistoryRow& row : allRows(path))
        names.push_back(row.entry.name);
    // Rows 1 to 3 are gone for good, not retried. file0 and file4 have the same start time, so the
    // later id puts file4 first.
    EXPECT_EQ(names, (std::vector<std::string>{"file4.txt", "file0.txt"}));
    EXPECT_EQ(log.reports(), 1);
}

// Stores that cannot be opened: said once, whatever is recorded afterwards, and left as found.
TEST(HistoryStoreTest, UnusableStoreIsReportedOnceAndLeftAlone)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"not a database", [](const std::string& path) { writeFile(path, std::string(8192, 'x')); },
         "not a database"},
        {"written by a newer version",
         [](const std::string& path) {
             SqliteDatabase db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
             db.execute(
                 "CREATE TABLE transfers (id INTEGER PRIMARY KEY); PRAGMA user_version = 99");
         },
         "newer version"},
        {"folder in the way",
         [](const std::string& path) {
             writeFile(std::filesystem::path(path).parent_path(), "a file, not a folder");
         },
         "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = (dir / "vantrope/history.sqlite").string();
        // In that case the parent path has to become a regular file, which a folder of that name
        // would prevent.
        if (std::string(c.what) != "folder in the way")
            std::filesystem::create_directory(dir / "vantrope");
        c.make(path);
        // With a file as its parent the path does not exist, so the text stays empty and the
        // comparison at the end is skipped.
        const auto before = std::filesystem::exists(path) ? readFile(path) : std::string();
        UnusableLog log;
        {
            HistoryStore store(path, log.hooks());
            for (int i = 0; i < 5; ++i) {
                store.record(historyRow(i));
                store.flush();
            }
        }
        EXPECT_EQ(log.reports(), 1);
        EXPECT_NE(log.last.find(c.reason), std::string::npos) << log.last;
        EXPECT_NE(log.last.find(path), std::string::npos) << log.last;
        if (std::filesystem::exists(path)) {
            // EXPECT_TRUE keeps the bytes of both files out of the failure message.
            EXPECT_TRUE(readFile(path) == before) << "the store was changed";
        }
    }
}

// The store keeps the newest rows up to the count, and none older than the age, whichever
// leaves fewer.
TEST(HistoryStoreTest, KeepsTheNewestRowsWithinCountAndAge)
{
    struct Case
    {
        const char* what;
        std::vector<int> ageInDays; // of each row recorded, oldest first
        std::size_t maxRows;
        std::vector<std::string> kept;
    };
    // The age limit is left at its default, which these cases place between 179 and 181 days. In
    // "age", 200 and 181 days are dropped though 100 rows would fit; in "count leaves fewer than
    // age", all three are young enough but only the newest stays.
    const std::vector<Case> cases{
        {"count", {0, 0, 0, 0, 0}, 3, {"file4.txt", "file3.txt", "file2.txt"}},
        {"age", {200, 181, 179, 1}, 100, {"file3.txt", "file2.txt"}},
        {"age leaves fewer than count", {300, 200, 1}, 2, {"file2.txt"}},
        {"count leaves fewer than age", {10, 5, 1}, 1, {"file2.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = (dir / "history.sqlite").string();
        {
            HistoryStore store(path, {}, {.maxRows = c.maxRows});
            for (std::size_t i = 0; i < c.ageInDays.size(); ++i) {
                HistoryEntry entry = historyRow(static_cast<int>(i));
                // The i seconds keep rows of equal age in recording order. endedAt is left at
                // yesterday for every row, so only startedAt can make a row too old.
                entry.startedAt = std::chrono::system_clock::now() -
                                  std::chrono::hours(24 * c.ageInDays[i]) + std::chrono::seconds(i);
                entry.startedAt = std::chrono::floor<std::chrono::milliseconds>(entry.startedAt);
                store.record(entry);
                // Separate batches: the count is kept with every batch, not only per batch.
                store.flush();
            }
        }
        std::vector<std::string> names;
        for (const HistoryRow& row : allRows(path))
            names.push_back(row.entry.name);
        EXPECT_EQ(names, c.kept);
    }
}

} // namespace

namespace {

// A store deleted while the program runs, the file alone with its WAL beside it, or its whole
// folder: the next rows make it again instead of vanishing into the deleted file.
TEST(HistoryStoreTest, DeletedStoreIsMadeAgainForTheNextRows)
{
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>>
        cases{
            {"the store",
             [](const std::filesystem::path& store) { std::filesystem::remove(store); }},
            {"the store and its WAL files",
             [](const std::filesystem::path& store) {
                 for (const char* suffix : {"", "-wal", "-shm"})
                     std::filesystem::remove(store.string() + suffix);
             }},
            {"its folder",
             [](const std::filesystem::path& store) {
                 std::filesystem::remove_all(store.parent_path());
             }},
            // The store stays, but the rows would go into the WAL no other program sees.
            {"its WAL files alone",
             [](const std::filesystem::path& store) {
                 for (const char* suffix : {"-wal", "-shm"})
                     std::filesystem::remove(store.string() + suffix);
             }},
        };
    for (const auto& [what, remove] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        const auto path = dir / "state/vantrope/history.sqlite";
        UnusableLog log;
        HistoryStore store(path.string(), log.hooks());
        store.record(historyRow(1));
        store.flush();
        ASSERT_EQ(allRows(path.string()).size(), 1u);
        remove(path);
        store.record(historyRow(2));
        store.flush();
        const std::vector<HistoryRow> rows = allRows(path.string());
        // The first row went with what was removed, unless the store itself stayed.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].entry, historyRow(2));
        if (std::string(what) != "its WAL files alone") {
            EXPECT_EQ(rows.size(), 1u);
        }
        EXPECT_EQ(log.reports(), 0) << log.last;
    }
}

// The writer found the store where it opened it, then the store went while the batch was being
// written: SQLite would write on into the deleted files and call it done. The batch is not
// committed and the failure says why, so that the store is made again and takes it.
TEST(HistoryWriterTest, ABatchForAStoreRemovedSinceItOpenedIsNotCommitted)
{
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>>
        cases{
            {"its folder",
             [](const std::filesystem::path& store) {
                 std::filesystem::remove_all(store.parent_path());
             }},
            {"the store alone",
             [](const std::filesystem::path& store) { std::filesystem::remove(store); }},
            {"the shared-memory index alone",
             [](const std::filesystem::path& store) {
                 std::filesystem::remove(store.string() + "-shm");
             }},
            {"replaced by another store",
             [](const std::filesystem::path& store) {
                 const auto other = store.parent_path() / "other.sqlite";
                 {
                     HistoryWriter(other.string(), {}).write({historyRow(9)});
                 }
                 std::filesystem::rename(other, store);
             }},
        };
    for (const auto& [what, remove] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        const auto path = dir / "vantrope/history.sqlite";
        HistoryWriter writer(path.string(), {});
        writer.write({historyRow(1)});
        ASSERT_TRUE(writer.stillAtPath());
        remove(path);
        EXPECT_FALSE(writer.stillAtPath());
        try {
            writer.write({historyRow(2)});
            ADD_FAILURE() << "written into a store that is gone";
        } catch (const SqliteError& e) {
            EXPECT_EQ(e.code(), SQLITE_READONLY_DBMOVED) << e.what();
        }
    }
}

// A store that cannot be made is said, and every later batch tries again: once the obstacle
// is gone the rows are written, and a new loss after that is said again.
TEST(HistoryStoreTest, AStoreThatCannotBeMadeIsTriedAgainForEveryBatch)
{
    TempDir dir;
    const auto folder = dir / "vantrope";
    const std::string path = (folder / "history.sqlite").string();
    UnusableLog log;
    HistoryStore store(path, log.hooks());
    auto recordAndFlush = [&](int index) {
        store.record(historyRow(index));
        store.flush();
    };
    auto block = [&] {
        std::filesystem::remove_all(folder);
        writeFile(folder, "a file, not a folder");
    };

    // The store is made as it starts; the obstacle comes once that is over.
    recordAndFlush(0);
    block();
    recordAndFlush(1);
    EXPECT_EQ(log.reports(), 1);
    EXPECT_NE(log.last.find("folder"), std::string::npos) << log.last;

    std::filesystem::remove(folder);
    recordAndFlush(2);
    recordAndFlush(3);
    std::vector<std::string> names;
    for (const HistoryRow& row : allRows(path))
        names.push_back(row.entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"file3.txt", "file2.txt"}));
    EXPECT_EQ(log.reports(), 1);

    block();
    recordAndFlush(4);
    recordAndFlush(5);
    EXPECT_EQ(log.reports(), 2);
}

} // namespace

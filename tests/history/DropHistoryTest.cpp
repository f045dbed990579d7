/*
 * Checks how a drop's history rows are put together from the reports of its queue. A DropHistory
 * gets the dropped paths and a destination, then progress and fileSent calls by file index, and at
 * the end finished with the outcome. Files that were sent get their row from fileSent at once,
 * while finished returns rows for those skipped, failed or cancelled. Times are passed in, so no
 * test depends on the clock.
 */
#include "history/DropHistory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using namespace vantrope;
using Result = HistoryEntry::Result;
using namespace std::chrono_literals;

namespace {

const HistoryEntry::Time kEnd = std::chrono::system_clock::from_time_t(1'800'000'000);

std::exception_ptr sendError(SendError::Kind kind, const std::string& path)
{
    // The errno is the same for every kind, so the differing results in the cases below come from
    // the kind alone.
    return std::make_exception_ptr(SendError(kind, path, "peer:6000", ECONNRESET, {}));
}

std::exception_ptr unopened(const std::string& path)
{
    return std::make_exception_ptr(FileOpenError(path, ENOENT));
}

FileTransfer sent(const std::string& name)
{
    FileTransfer file;
    file.name = name;
    file.bytes = file.size = 3;
    return file;
}

struct Row
{
    std::string path;
    Result result;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rowsOf(const std::vector<HistoryEntry>& entries)
{
    std::vector<Row> rows;
    for (const HistoryEntry& entry : entries)
        rows.push_back({entry.storedPath, entry.result});
    return rows;
}

// The queue's reports of one drop of /out/a, /out/b, /out/a, /out/c: the same file dropped twice
// is two files, told apart by their index alone.
TEST(DropHistoryTest, EachOutcomeGivesTheRowsOfTheFilesItNames)
{
    // Indexes 0 and 2 share a path, so a lookup by path could not tell which of the two was
    // skipped or stopped.
    const std::vector<std::string> paths{"/out/a", "/out/b", "/out/a", "/out/c"};
    struct Case
    {
        const char* what;
        std::vector<std::size_t> sent;
        DropOutcome outcome;
        std::vector<Row> rows; // of finished(), in this order
    };
    // The count matches the four paths. An untriedFrom of 4 therefore means that no file was left
    // untried, and 3 leaves only /out/c.
    auto outcome = [](DropOutcome::Result result, std::vector<SkippedFile> skipped,
                      std::exception_ptr error, std::size_t stoppedAt, std::size_t untriedFrom) {
        DropOutcome o;
        o.result = result;
        o.count = 4;
        o.skipped = std::move(skipped);
        o.error = std::move(error);
        o.stoppedAt = stoppedAt;
        o.untriedFrom = untriedFrom;
        return o;
    };
    using R = DropOutcome::Result;
    using Kind = SendError::Kind;
    // In the second case file 0 is sent, file 1 is refused and file 2 fails, so /out/c at index 3
    // gets no row. A cancel with an error gives stoppedAt a row and then each file from
    // untriedFrom on. Without an error only the untried files count, so stoppedAt 3 and
    // untriedFrom 3 give /out/c one row, not two.
    const std::vector<Case> cases{
        {"the second copy skipped",
         {0, 1, 3},
         outcome(R::Sent, {{"/out/a", unopened("/out/a"), 2}}, nullptr, 3, 4),
         {{"/out/a", Result::Failed}}},
        {"a failure leaves the rest without rows",
         {0},
         outcome(R::Failed, {{"/out/b", sendError(Kind::NameRefused, "/out/b"), 1}},
                 sendError(Kind::NameConnect, "/out/a"), 2, 3),
         {{"/out/b", Result::Refused}, {"/out/a", Result::Failed}}},
        {"a failure before the first file is the first file's",
         {},
         outcome(R::Failed, {}, std::make_exception_ptr(std::runtime_error("no port")), 0, 1),
         {{"/out/a", Result::Failed}}},
        {"a cancel gives the file in flight and every untried file a row",
         {0},
         outcome(R::Cancelled, {}, sendError(Kind::Cancelled, "/out/b"), 1, 2),
         {{"/out/b", Result::Cancelled},
          {"/out/a", Result::Cancelled},
          {"/out/c", Result::Cancelled}}},
        {"a cancel between files",
         {0, 1, 2},
         outcome(R::Cancelled, {}, nullptr, 3, 3),
         {{"/out/c", Result::Cancelled}}},
        {"cancelled before it started",
         {},
         outcome(R::Cancelled, {}, nullptr, 0, 0),
         {{"/out/a", Result::Cancelled},
          {"/out/b", Result::Cancelled},
          {"/out/a", Result::Cancelled},
          {"/out/c", Result::Cancelled}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropHistory drop(paths);
        drop.setDestination("peer", "6000");
        for (std::size_t index : c.sent) {
            // The transfer's own name is "x" each time, so the stored path can only come from the
            // index.
            const auto entry = drop.fileSent(sent("x"), index, kEnd);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->storedPath, paths[index]);
            EXPECT_EQ(entry->result, Result::Complete);
        }
        EXPECT_EQ(rowsOf(drop.finished(c.outcome, kEnd)), c.rows);
    }
}

TEST(DropHistoryTest, RowsTellTheDestinationTheAbsolutePathAndWhenEachFileStarted)
{
    DropHistory drop({"rel/a.txt", "/out/./b.txt"});
    drop.setDestination("peer.example", "6000");
    SendProgress progress;
    progress.index = 1;
    drop.progress(progress, kEnd - 5s);
    // Only the first report of a file is its start.
    drop.progress(progress, kEnd - 1s);
    // An index past the two files must be ignored by progress and gives no entry from fileSent.
    progress.index = 7; // no file of the drop
    drop.progress(progress, kEnd - 1s);
    EXPECT_FALSE(drop.fileSent(sent("c.txt"), 7, kEnd));

    const auto entry = drop.fileSent(sent("b.txt"), 1, kEnd);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->storedPath, "/out/b.txt");
    EXPECT_EQ(entry->peerAddress, "peer.example");
    EXPECT_EQ(entry->peerPort, 6000);
    EXPECT_EQ(entry->startedAt, kEnd - 5s);

    DropOutcome cancelled;
    cancelled.result = DropOutcome::Result::Cancelled;
    // Everything from index 0 counts as untried, so both files get a row, although the second was
    // reported as sent above.
    cancelled.untriedFrom = 0;
    // The destination is replaced after a file was sent, and the rows made from here on carry the
    // new one.
    drop.setDestination("peer.example", "no port");
    const std::vector<HistoryEntry> rows = drop.finished(cancelled, kEnd);
    ASSERT_EQ(rows.size(), 2u);
    // The relative path is resolved against the working directory, so the expected value is built
    // from it as well.
    EXPECT_EQ(rows[0].storedPath,
              (std::filesystem::current_path() / "rel" / "a.txt").lexically_normal().string());
    // A file never tried starts when it ends; a port that is no port is not known.
    EXPECT_EQ(rows[0].startedAt, kEnd);
    EXPECT_EQ(rows[0].peerPort, 0);
}

} // namespace

#include "history/HistoryReader.h"

#include "history/HistoryStore.h"

#include "HistoryTestRows.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <set>

using namespace vantrope;
using namespace vantrope::test;

namespace {

std::vector<std::string> namesOf(const std::vector<HistoryRow>& rows)
{
    std::vector<std::string> names;
    for (const HistoryRow& row : rows)
        names.push_back(row.entry.name);
    return names;
}

class HistoryReaderTest : public ::testing::Test
{
protected:
    // There is no flush: the store's destruction at the end of the call is what gets the rows into
    // the file before a reader looks. A second call adds to the same file.
    void fill(const std::vector<HistoryEntry>& entries)
    {
        HistoryStore store(path_);
        for (const HistoryEntry& entry : entries)
            store.record(entry);
    }

    std::vector<std::string> names(const HistoryPageRequest& request)
    {
        HistoryReader reader(path_);
        return namesOf(reader.page(request));
    }

    TempDir dir_;
    std::string path_ = (dir_ / "history.sqlite").string();
};

TEST_F(HistoryReaderTest, NoStoreYetReadsAsEmptyAndCreatesNothing)
{
    HistoryReader reader(path_);
    EXPECT_TRUE(reader.page({}).empty());
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// Pages walk the whole store, newest first, each row once, also where many rows share a start
// time (a burst of small files within one millisecond) and a page ends in the middle of them.
TEST_F(HistoryReaderTest, PagesWalkEveryRowOnceNewestFirst)
{
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < 23; ++i)
        entries.push_back(historyRow(i, i / 5));
    fill(entries);

    HistoryReader reader(path_);
    std::vector<std::string> walked;
    HistoryPageRequest request{.limit = 4};
    for (;;) {
        const std::vector<HistoryRow> page = reader.page(request);
        if (page.empty())
            break;
        for (const std::string& name : namesOf(page))
            walked.push_back(name);
        request.olderThan = HistoryCursor{page.back().entry.startedAt, page.back().id};
    }
    std::vector<std::string> expected;
    for (int i = 22; i >= 0; --i)
        expected.push_back("file" + std::to_string(i) + ".txt");
    EXPECT_EQ(walked, expected);

    // What came after the newest row a view holds.
    const std::vector<HistoryRow> first = reader.page({.limit = 1});
    fill({historyRow(23, 10), historyRow(24, 10)});
    EXPECT_EQ(names({.newerThan = HistoryCursor{first[0].entry.startedAt, first[0].id}}),
              (std::vector<std::string>{"file24.txt", "file23.txt"}));
    // A transfer that began before those but ended after them is written last: the cursor of
    // start times passes it by, the id does not.
    const std::vector<HistoryRow> newest = reader.page({.limit = 1});
    fill({historyRow(25, 3)});
    EXPECT_TRUE(
        names({.newerThan = HistoryCursor{newest[0].entry.startedAt, newest[0].id}}).empty());
    EXPECT_EQ(names({.afterId = newest[0].id, .limit = 0}),
              (std::vector<std::string>{"file25.txt"}));
}

TEST_F(HistoryReaderTest, FilterAndSinceSelectRows)
{
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back(historyRow(i, i * 60));
    entries[0].name = "100%_done.txt";
    entries[1].name = "100x done.txt";
    entries[2].reason.code = HistoryReason::Code::Other;
    entries[2].reason.text = "connection lost: Connection reset by peer";
    entries[3].peerAddress = "10.0.0.7";
    fill(entries);

    struct Case
    {
        std::string filter;
        std::vector<std::string> names;
    };
    // % and _ are matched as themselves; ASCII letters in either case.
    const std::vector<Case> cases{
        {"%_", {"100%_done.txt"}},
        {"100", {"100x done.txt", "100%_done.txt"}},
        {"RESET", {"file2.txt"}},
        {"10.0.0", {"file3.txt"}},
        {"/home/u/in/file1", {"100x done.txt"}},
        {"nowhere", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names({.filter = c.filter, .limit = 0}), c.names) << c.filter;

    EXPECT_EQ(names({.since = entries[2].startedAt, .limit = 0}),
              (std::vector<std::string>{"file3.txt", "file2.txt"}));
    EXPECT_EQ(names({.since = entries[1].startedAt, .filter = "100", .limit = 0}),
              (std::vector<std::string>{"100x done.txt"}));
}

} // namespace

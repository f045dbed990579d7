// What a history view pays to open: a fresh reader and its first page of a store of 100,000 rows
// (the most it keeps), against the same on an empty store; also a filtered first page and a page
// deep in the store. Usage: history_bench [ROWS] (default 100000)

#include "history/HistoryReader.h"
#include "history/HistoryWriter.h"

#include "BenchSupport.h"

#include <cstdio>
#include <filesystem>

using namespace vantrope;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPage = 200;

HistoryEntry row(std::size_t i, HistoryEntry::Time start)
{
    HistoryEntry entry;
    entry.startedAt = start + std::chrono::seconds(i);
    entry.endedAt = entry.startedAt + std::chrono::milliseconds(40);
    entry.direction = i % 2 ? HistoryEntry::Direction::Sent : HistoryEntry::Direction::Received;
    entry.peerAddress = "192.168.1." + std::to_string(i % 200);
    entry.peerPort = 6000;
    entry.name = "photo-" + std::to_string(i) + ".jpg";
    entry.storedPath = "/home/user/Downloads/" + entry.name;
    entry.bytesExpected = 2'000'000 + static_cast<std::int64_t>(i);
    entry.bytesMoved = *entry.bytesExpected;
    entry.sha256 = std::string(64, 'e');
    return entry;
}

double openAndFirstPage(const std::string& path, const HistoryPageRequest& request,
                        std::size_t& rows)
{
    return bench::bestOf(5, [&] {
        HistoryReader reader(path);
        rows = reader.page(request).size();
    });
}

} // namespace

int main(int argc, char** argv)
{
    const auto count = static_cast<std::size_t>(bench::sizeArgument(argc, argv, 100000));
    const std::string dir = bench::makeTempDir();
    const std::string empty = dir + "/empty.sqlite";
    const std::string full = dir + "/full.sqlite";
    HistoryWriter(empty, {}).write({});
    {
        HistoryWriter writer(full, {.maxRows = count});
        const auto start = std::chrono::system_clock::now() - std::chrono::seconds(count);
        std::vector<HistoryEntry> batch;
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(row(i, start));
            if (batch.size() == 10000 || i + 1 == count) {
                writer.write(batch);
                batch.clear();
            }
        }
    }

    std::size_t rows = 0;
    const double baseline = openAndFirstPage(empty, {.limit = kPage}, rows);
    std::printf("open + first page, empty store:             %8.3f ms\n", baseline * 1000);
    const double first = openAndFirstPage(full, {.limit = kPage}, rows);
    std::printf("open + first page of %zu, %zu rows:       %8.3f ms   ratio to empty %.2f\n", rows,
                count, first * 1000, first / baseline);
    const double filtered = openAndFirstPage(full, {.filter = "99", .limit = kPage}, rows);
    std::printf("open + first filtered page (%zu rows):      %8.3f ms   ratio to empty %.2f\n",
                rows, filtered * 1000, filtered / baseline);

    // The last page, reached the way a view scrolls: after the row before it.
    HistoryReader reader(full);
    const auto deep = reader.page({.limit = count - kPage});
    const HistoryCursor cursor{deep.back().entry.startedAt, deep.back().id};
    const double last =
        bench::bestOf(5, [&] { rows = reader.page({.olderThan = cursor, .limit = kPage}).size(); });
    std::printf("a page at the end (%zu rows):               %8.3f ms   ratio to empty %.2f\n",
                rows, last * 1000, last / baseline);
    fs::remove_all(dir);
    return 0;
}

// What a history view pays to open: a fresh reader and its first page of a store of 100,000 rows
// (the most it keeps), against the same on an empty store; also a filtered first page and a page
// deep in the store. Usage: history_bench [ROWS] (default 100000)

#include "history/HistoryReader.h"
#include "history/HistoryWriter.h"

#include "BenchSupport.h"
#include "SampleHistory.h"

#include <cstdio>
#include <filesystem>

using namespace vantrope;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPage = 200;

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
    bench::writeSampleHistory(full, count);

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

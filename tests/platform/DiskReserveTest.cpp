#include "platform/DiskReserve.h"

#include "SmallFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <numeric>
#include <unistd.h>
#include <vector>

using namespace vantrope;
using namespace vantrope::test;

namespace {

constexpr std::uint64_t kMiB = DiskReserve::kMiB;

// A file system whose free space the test sets, counting every measure.
struct FakeDisk
{
    std::uint64_t free = 0;
    std::uint64_t size = 100 * 1024 * kMiB;
    int measures = 0;

    DiskReserve::Measure measure()
    {
        // The lambda holds a pointer to this FakeDisk, so the disk must outlive the DiskReserve it
        // is handed to and must stay at its address. Declaring the disk before the reserve gives
        // that order.
        return [this](int) -> std::optional<DiskReserve::Space> {
            ++measures;
            return DiskReserve::Space{free, size, 1};
        };
    }
};

// Writes want bytes through budget onto disk in pieces of piece: how many went.
std::uint64_t writeThrough(DiskReserve::Budget& budget, FakeDisk& disk, std::uint64_t want,
                           std::size_t piece)
{
    std::uint64_t written = 0;
    while (written < want) {
        // The minimum is taken in 64 bits before narrowing, and it trims the last piece so that no
        // more than want is asked for.
        const std::size_t step = budget.available(
            static_cast<std::size_t>(std::min<std::uint64_t>(piece, want - written)));
        // A grant of 0 means the reserve is reached, so the return value can be less than want.
        if (step == 0)
            break;
        budget.spent(step);
        disk.free -= step;
        written += step;
    }
    return written;
}

TEST(DiskReserveTest, TheDefaultIs512MiBOrFivePercentWhereThatIsLess)
{
    EXPECT_EQ(DiskReserve::defaultReserveBytes(1024 * 1024 * kMiB), 512 * kMiB);
    EXPECT_EQ(DiskReserve::defaultReserveBytes(10240 * kMiB), 512 * kMiB);
    // 10240 MiB / 20 is exactly 512 MiB, the point where both rules meet; 8 GiB / 20 is about 410
    // MiB, so here the percentage wins.
    EXPECT_EQ(DiskReserve::defaultReserveBytes(8 * 1024 * kMiB), 8 * 1024 * kMiB / 20);
    EXPECT_EQ(DiskReserve::defaultReserveBytes(16 * kMiB), 16 * kMiB / 20);
    DiskReserve reserve;
    EXPECT_EQ(reserve.reserveBytes(4 * 1024 * kMiB), 4 * 1024 * kMiB / 20);
    reserve.setReserveMiB(100);
    EXPECT_EQ(reserve.reserveBytes(4 * 1024 * kMiB), 100 * kMiB);
}

TEST(DiskReserveTest, WritesUpToTheReserveExactlyMeasuringOncePer64MiBAtMost)
{
    FakeDisk disk{.free = 1000 * kMiB + 12345};
    DiskReserve reserve(800, disk.measure());
    DiskReserve::Budget budget(reserve, -1);
    const std::uint64_t written = writeThrough(budget, disk, 1000 * kMiB, 1 << 20);
    // 1000 MiB + 12345 bytes free less the 800 MiB reserve. The odd 12345 shows that the limit
    // holds to the byte and is not rounded to a piece.
    EXPECT_EQ(written, 200 * kMiB + 12345);
    EXPECT_EQ(disk.free, 800 * kMiB);
    EXPECT_EQ(budget.reserveBytes(), 800 * kMiB);
    // 64 + 64 + 64 + 8 MiB and a last measure that finds nothing left: no call per block.
    EXPECT_EQ(disk.measures, 5);
}

TEST(DiskReserveTest, SpaceTakenByOthersMeanwhileIsSeenAtTheNextMeasure)
{
    FakeDisk disk{.free = 600 * kMiB};
    DiskReserve reserve(512, disk.measure());
    DiskReserve::Budget budget(reserve, -1);
    EXPECT_EQ(budget.available(10 * kMiB), 10 * kMiB);
    budget.spent(10 * kMiB);
    disk.free -= 10 * kMiB;
    // Another program takes 80 MiB. What was measured (64 MiB at most) is still written...
    disk.free -= 80 * kMiB;
    // 88 MiB lay above the reserve, of which one measure hands out at most 64; less the 10 already
    // spent, 54 remain.
    EXPECT_EQ(budget.available(100 * kMiB), 54 * kMiB);
    budget.spent(54 * kMiB);
    disk.free -= 54 * kMiB;
    // ...and the next measure finds the reserve reached.
    EXPECT_EQ(budget.available(1), 0u);
    EXPECT_EQ(disk.measures, 2);
}

TEST(DiskReserveTest, WritersAtOnceWhoseFilesFitAllFitAndNoneGoesPastTheReserve)
{
    // Files written side by side in pieces, as peers send them: what fits is never refused
    // for a grant another file did not need, and what does not fit stops at the reserve.
    const struct
    {
        int writers;
        std::uint64_t fileBytes;
        std::uint64_t headroom;
    } cases[] = {
        {4, 4 * kMiB, 48 * kMiB},    // far from the reserve
        {4, 12 * kMiB, 48 * kMiB},   // exactly up to it
        {8, 5 * kMiB, 40 * kMiB},    // exactly, with many
        {3, 100 * kMiB, 48 * kMiB},  // more than fits
        {2, 700 * kMiB, 1000 * kMiB} // more than fits, past a grant's size
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.writers) + " writers of " +
                     std::to_string(test.fileBytes / kMiB) + " MiB into " +
                     std::to_string(test.headroom / kMiB) + " MiB");
        FakeDisk disk{.free = 16 * kMiB + test.headroom};
        DiskReserve reserve(16, disk.measure());
        std::vector<std::unique_ptr<DiskReserve::Budget>> budgets;
        std::vector<std::uint64_t> written(static_cast<std::size_t>(test.writers));
        std::vector<bool> stopped(written.size());
        for (int i = 0; i < test.writers; ++i)
            budgets.push_back(std::make_unique<DiskReserve::Budget>(reserve, -1));
        for (bool anyWrote = true; anyWrote;) {
            anyWrote = false;
            for (std::size_t i = 0; i < written.size(); ++i) {
                if (stopped[i] || written[i] == test.fileBytes)
                    continue;
                const std::uint64_t piece =
                    std::min<std::uint64_t>(256 * 1024, test.fileBytes - written[i]);
                const std::uint64_t wrote = writeThrough(*budgets[i], disk, piece, 64 * 1024);
                written[i] += wrote;
                stopped[i] = wrote < piece;
                anyWrote = anyWrote || wrote > 0;
            }
        }
        const std::uint64_t total =
            std::accumulate(written.begin(), written.end(), std::uint64_t{0});
        EXPECT_GE(disk.free, 16 * kMiB);
        if (test.fileBytes * static_cast<std::uint64_t>(test.writers) <= test.headroom) {
            for (const std::uint64_t bytes : written)
                EXPECT_EQ(bytes, test.fileBytes);
        } else {
            // Up to the reserve, but for the last few bytes of the even shares.
            EXPECT_GT(total + static_cast<std::uint64_t>(test.writers), test.headroom);
        }
    }
}

TEST(DiskReserveTest, AGrantLeftUnusedGoesToAWriterThatNeedsItAndNothingIsGivenTwice)
{
    FakeDisk disk{.free = 520 * kMiB};
    DiskReserve reserve(512, disk.measure());
    DiskReserve::Budget first(reserve, -1);
    DiskReserve::Budget second(reserve, -1);
    // The first is granted all 8 MiB, and its peer then goes quiet after one piece.
    EXPECT_EQ(writeThrough(first, disk, 1 * kMiB, 64 * 1024), 1 * kMiB);
    // The second needs all that is left: it shrinks the first's grant step by step.
    EXPECT_EQ(writeThrough(second, disk, 7 * kMiB, 64 * 1024), 7 * kMiB);
    EXPECT_EQ(disk.free, 512 * kMiB);
    // What the first still held of its grant was given away, not written twice.
    EXPECT_EQ(first.available(64 * 1024), 0u);
    EXPECT_EQ(second.available(1), 0u);
}

TEST(DiskReserveTest, WhatAWriterWasGivenForAWriteUnderWayIsNeverTakenFromIt)
{
    FakeDisk disk{.free = 520 * kMiB};
    DiskReserve reserve(512, disk.measure());
    DiskReserve::Budget first(reserve, -1);
    DiskReserve::Budget second(reserve, -1);
    EXPECT_EQ(first.available(6 * kMiB), 6 * kMiB);
    // Those 6 MiB are being written: the second shares only the 2 MiB nobody has begun on.
    EXPECT_EQ(writeThrough(second, disk, 8 * kMiB, 64 * 1024), 2 * kMiB);
    first.spent(6 * kMiB);
    disk.free -= 6 * kMiB;
    EXPECT_EQ(disk.free, 512 * kMiB);
    EXPECT_EQ(first.available(1), 0u);
}

TEST(DiskReserveTest, NoReserveMeasuresNothing)
{
    FakeDisk disk{.free = 0};
    DiskReserve reserve(0, disk.measure());
    DiskReserve::Budget budget(reserve, -1);
    EXPECT_EQ(writeThrough(budget, disk, 5 * kMiB, 4096), 5 * kMiB);
    std::uint64_t bytes = 1;
    EXPECT_EQ(reserve.below(-1, bytes), DiskReserve::Shortage::None);
    EXPECT_EQ(disk.measures, 0);
}

TEST(DiskReserveTest, BelowTheReserve)
{
    FakeDisk disk{.free = 100 * kMiB};
    DiskReserve reserve(100, disk.measure());
    std::uint64_t bytes = 0;
    EXPECT_EQ(reserve.below(-1, bytes), DiskReserve::Shortage::None);
    EXPECT_EQ(bytes, 100 * kMiB);
    disk.free -= 1;
    EXPECT_EQ(reserve.below(-1, bytes), DiskReserve::Shortage::Space);
    EXPECT_EQ(bytes, 100 * kMiB);
}

TEST(DiskReserveTest, BelowTheInodeReserve)
{
    // 10000 inodes, or 5 % where that is less; a file system without a count has no reserve.
    EXPECT_EQ(DiskReserve::reserveInodes(6'000'000), 10000u);
    EXPECT_EQ(DiskReserve::reserveInodes(1000), 50u);
    const struct
    {
        std::uint64_t inodes, freeInodes;
        std::optional<std::uint64_t> reserveMiB;
        DiskReserve::Shortage expected;
    } cases[] = {
        {1000, 50, std::nullopt, DiskReserve::Shortage::None},
        {1000, 49, std::nullopt, DiskReserve::Shortage::Inodes},
        {1000, 49, 100, DiskReserve::Shortage::Inodes},
        {1000, 0, 0, DiskReserve::Shortage::None},
        {0, 0, std::nullopt, DiskReserve::Shortage::None},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.freeInodes) + " of " + std::to_string(test.inodes));
        DiskReserve reserve(test.reserveMiB, [&](int) -> std::optional<DiskReserve::Space> {
            return DiskReserve::Space{.free = 1024 * kMiB,
                                      .size = 100 * 1024 * kMiB,
                                      .fileSystem = 1,
                                      .inodes = test.inodes,
                                      .freeInodes = test.freeInodes};
        });
        std::uint64_t kept = 0;
        EXPECT_EQ(reserve.below(-1, kept), test.expected);
        if (test.expected == DiskReserve::Shortage::Inodes) {
            EXPECT_EQ(kept, 50u);
        }
    }
}

TEST(DiskReserveTest, FstatvfsMeasuresARealFileSystem)
{
    SmallFileSystem small(4 * kMiB, 100);
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    const int fd = ::open(small.str().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const auto space = DiskReserve::measureWithFstatvfs(fd);
    ::close(fd);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->size, 4 * kMiB);
    EXPECT_EQ(space->free, 4 * kMiB);
    EXPECT_EQ(space->inodes, 100u);
    EXPECT_EQ(space->freeInodes, 99u); // the root folder takes one
}

} // namespace

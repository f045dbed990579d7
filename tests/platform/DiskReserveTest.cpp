/*
 * Drives DiskReserve and its Budget against a fake disk whose free space the tests set, and once
 * against a real small file system. A writer asks a budget how much it may write, writes that,
 * then reports it as spent; the tests lower the fake's free space by the same amount themselves.
 * The count of measures tells a fresh look at the disk from a grant that came out of an earlier
 * one.
 */
#include "platform/DiskReserve.h"

#include "SmallFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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

TEST(DiskReserveTest, WritersAtOnceShareWhatWasMeasured)
{
    FakeDisk disk{.free = 520 * kMiB};
    DiskReserve reserve(512, disk.measure());
    DiskReserve::Budget first(reserve, -1);
    DiskReserve::Budget second(reserve, -1);
    EXPECT_EQ(first.available(6 * kMiB), 6 * kMiB);
    // The first was granted all 8 MiB and has written none of it yet.
    EXPECT_EQ(second.available(6 * kMiB), 0u);
    first.spent(6 * kMiB);
    disk.free -= 6 * kMiB;
    // Of the 8 MiB granted to the first writer 6 are spent, so it gets the other 2 although it
    // asks for 6.
    EXPECT_EQ(first.available(6 * kMiB), 2 * kMiB);
}

TEST(DiskReserveTest, NoReserveMeasuresNothing)
{
    FakeDisk disk{.free = 0};
    DiskReserve reserve(0, disk.measure());
    DiskReserve::Budget budget(reserve, -1);
    // With no free space at all, a single measure would stop the write at once, so all 5 MiB going
    // through shows that the disk is not asked.
    EXPECT_EQ(writeThrough(budget, disk, 5 * kMiB, 4096), 5 * kMiB);
    std::uint64_t bytes = 1;
    EXPECT_FALSE(reserve.below(-1, bytes));
    EXPECT_EQ(disk.measures, 0);
}

TEST(DiskReserveTest, BelowTheReserve)
{
    FakeDisk disk{.free = 100 * kMiB};
    DiskReserve reserve(100, disk.measure());
    std::uint64_t bytes = 0;
    // Exactly at the reserve does not count as below it; one byte less does.
    EXPECT_FALSE(reserve.below(-1, bytes));
    EXPECT_EQ(bytes, 100 * kMiB);
    disk.free -= 1;
    EXPECT_TRUE(reserve.below(-1, bytes));
}

TEST(DiskReserveTest, FstatvfsMeasuresARealFileSystem)
{
    SmallFileSystem small(4 * kMiB);
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    const int fd = ::open(small.str().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const auto space = DiskReserve::measureWithFstatvfs(fd);
    ::close(fd);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->size, 4 * kMiB);
    EXPECT_EQ(space->free, 4 * kMiB);
}

} // namespace

#include "transfer/RefusalReports.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace vantrope;

namespace {

TEST(RefusalReportsTest, OncePerAddressAMinute)
{
    RefusalReports reports;
    const auto start = RefusalReports::Clock::time_point{} + 1h;
    const PeerAddress a = PeerAddress::fromIpv4(0x0300007F);
    const PeerAddress b = PeerAddress::fromIpv4(0x0400007F);
    EXPECT_TRUE(reports.due(a, start));
    EXPECT_FALSE(reports.due(a, start + 1s));
    EXPECT_TRUE(reports.due(b, start + 1s));
    EXPECT_FALSE(reports.due(a, start + 59s));
    EXPECT_TRUE(reports.due(a, start + 60s));
    EXPECT_FALSE(reports.due(a, start + 119s));
    EXPECT_TRUE(reports.due(b, start + 61s));
}

// A flood from many addresses neither grows without bound nor reports every one.
TEST(RefusalReportsTest, AFloodFromManyAddressesIsCut)
{
    RefusalReports reports;
    const auto start = RefusalReports::Clock::time_point{} + 1h;
    int reported = 0;
    for (std::uint32_t i = 0; i < 10000; ++i) {
        if (reports.due(PeerAddress::fromIpv4(i), start))
            ++reported;
    }
    EXPECT_EQ(reported, 4096);
    // A minute later the old ones are forgotten and new ones reported again.
    EXPECT_TRUE(reports.due(PeerAddress::fromIpv4(20000), start + 60s));
}

} // namespace

/*
 * Checks how AllowList turns a comma-separated text into a rule for admitting peers, and how an
 * address is added to such a text. Most tests parse a text with fakeResolve in place of the system
 * resolver, then ask the list about addresses built by v4 and v6. Entries that cannot be read are
 * gathered in problems rather than ending the parse. The rule that matters most is the difference
 * between a list with no entries, which admits everyone, and one whose entries are all unreadable,
 * which admits nobody.
 */
#include "platform/AllowList.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

using namespace vantrope;

namespace {

// The text must be a valid dotted address. s_addr is in network byte order and is handed on that
// way.
PeerAddress v4(const char* text)
{
    in_addr address{};
    ::inet_pton(AF_INET, text, &address);
    return PeerAddress::fromIpv4(address.s_addr);
}

PeerAddress v6(const char* text)
{
    PeerAddress address;
    in6_addr binary{};
    ::inet_pton(AF_INET6, text, &binary);
    // s6_addr is already in network order, so the 16 bytes are copied as they stand.
    std::memcpy(address.bytes.data(), binary.s6_addr, 16);
    return address;
}

// Names that tests resolve without a resolver.
std::vector<PeerAddress> fakeResolve(const std::string& host)
{
    // One name gives an address of each family, so a list must keep every address a name resolves
    // to. An empty result means the name is unknown.
    if (host == "peer.lan")
        return {v4("10.1.2.3"), v6("fd00::7")};
    return {};
}

TEST(AllowListTest, AnEmptyListAdmitsEveryone)
{
    std::vector<AllowList::Problem> problems;
    // Blanks and stray commas make no entry and no problem either.
    for (const char* text : {"", " ", " , ,"}) {
        const AllowList list = AllowList::parse(text, problems, fakeResolve);
        EXPECT_TRUE(list.admitsEveryone()) << text;
        EXPECT_TRUE(list.admits(v4("203.0.113.9")));
        EXPECT_TRUE(list.admits(v6("2001:db8::1")));
    }
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(AllowList().admits(v4("1.2.3.4")));
}

TEST(AllowListTest, AddressesRangesAndHostNamesOfBothFamilies)
{
    std::vector<AllowList::Problem> problems;
    const AllowList list =
        AllowList::parse("192.168.1.0/24, 127.0.0.2,2001:db8::/32 , ::1, peer.lan,10.0.0.0/8",
                         problems, fakeResolve);
    EXPECT_TRUE(problems.empty());
    EXPECT_FALSE(list.admitsEveryone());
    struct Case
    {
        PeerAddress address;
        bool admitted;
    };
    const Case cases[] = {
        {v4("192.168.1.0"), true},  {v4("192.168.1.255"), true}, {v4("192.168.2.1"), false},
        {v4("127.0.0.2"), true},    {v4("127.0.0.3"), false},    {v6("2001:db8:ffff::9"), true},
        {v6("2001:db9::1"), false}, {v6("::1"), true},           {v4("10.1.2.3"), true},
        {v6("fd00::7"), true},      {v6("fd00::8"), false},      {v6("::ffff:192.168.1.7"), true},
        {v4("10.255.0.1"), true},   {v4("11.0.0.1"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.admits(c.address), c.admitted) << c.address.text();
}

TEST(AllowListTest, PrefixesOfZeroAndOfTheWholeAddress)
{
    std::vector<AllowList::Problem> problems;
    // A prefix of 0 compares no bits but still holds to its family: every IPv4 address passes,
    // IPv6 does not.
    const AllowList all4 = AllowList::parse("0.0.0.0/0", problems, fakeResolve);
    EXPECT_TRUE(all4.admits(v4("8.8.8.8")));
    EXPECT_FALSE(all4.admits(v6("2001:db8::1")));
    const AllowList one = AllowList::parse("192.168.1.7/32", problems, fakeResolve);
    EXPECT_TRUE(one.admits(v4("192.168.1.7")));
    EXPECT_FALSE(one.admits(v4("192.168.1.6")));
    // A prefix that ends inside a byte: of the last one only the top bit counts, which is 0 for
    // 127 and 1 for 128.
    const AllowList odd = AllowList::parse("192.168.1.0/25", problems, fakeResolve);
    EXPECT_TRUE(odd.admits(v4("192.168.1.127")));
    EXPECT_FALSE(odd.admits(v4("192.168.1.128")));
    EXPECT_TRUE(problems.empty());
}

TEST(AllowListTest, AnEntryThatCannotBeReadIsReportedAndTheOthersStillCount)
{
    std::vector<AllowList::Problem> problems;
    const AllowList list =
        AllowList::parse("127.0.0.2, no.such.host, 10.0.0.0/33, 10.0.0.0/x, host/24, 1.2.3.4/",
                         problems, fakeResolve);
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_EQ(AllowList::describe(problems[0]),
              "no.such.host: neither an address, a range nor a host name that resolves");
    EXPECT_EQ(AllowList::describe(problems[1]),
              "10.0.0.0/33: the prefix length must be a number from 0 to 32");
    EXPECT_EQ(problems[2].entry, "10.0.0.0/x");
    EXPECT_EQ(AllowList::describe(problems[3]),
              "host/24: a range must start with an IPv4 or IPv6 address");
    EXPECT_EQ(problems[4].entry, "1.2.3.4/");
    EXPECT_TRUE(list.admits(v4("127.0.0.2")));
    EXPECT_FALSE(list.admits(v4("10.0.0.1")));
}

// A typo must never open the receiver to everyone.
TEST(AllowListTest, AListOfUnreadableEntriesAdmitsNobody)
{
    std::vector<AllowList::Problem> problems;
    const AllowList list = AllowList::parse("no.such.host", problems, fakeResolve);
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_FALSE(list.admitsEveryone());
    EXPECT_FALSE(list.admits(v4("127.0.0.1")));
}

TEST(AllowListTest, HostNamesAreResolvedWithTheSystemResolver)
{
    std::vector<AllowList::Problem> problems;
    // No resolver is passed, so the default one runs; the machine must map localhost to 127.0.0.1.
    const AllowList list = AllowList::parse("localhost", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(list.admits(v4("127.0.0.1")));
    EXPECT_FALSE(list.admits(v4("127.0.0.2")));
}

TEST(AllowListTest, AnAddressIsAddedOnceKeepingTheListAsWritten)
{
    EXPECT_EQ(AllowList::withEntry("", "10.0.0.5"), "10.0.0.5");
    EXPECT_EQ(AllowList::withEntry("  ", "10.0.0.5"), "10.0.0.5");
    EXPECT_EQ(AllowList::withEntry("pc1,192.168.1.0/24", "10.0.0.5"),
              "pc1,192.168.1.0/24, 10.0.0.5");
    // Entries are compared without the blanks around them, and a text that already has the address
    // comes back unchanged, spacing included.
    EXPECT_EQ(AllowList::withEntry("pc1, 10.0.0.5 ,x", "10.0.0.5"), "pc1, 10.0.0.5 ,x");
    // The comma at the end is used as the separator, not doubled.
    EXPECT_EQ(AllowList::withEntry("pc1,", "fd00::1"), "pc1, fd00::1");
}

TEST(AllowListTest, AddressTexts)
{
    EXPECT_EQ(v4("192.168.1.7").text(), "192.168.1.7");
    EXPECT_EQ(v6("fd00:0:0::7").text(), "fd00::7");
}

} // namespace

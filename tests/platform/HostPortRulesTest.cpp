#include "platform/HostPortRules.h"

#include "platform/Exceptions.h"
#include "platform/IntConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>

namespace vantrope {
namespace {

std::uint32_t ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return htonl(static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
                 static_cast<std::uint32_t>(c) << 8 | d);
}

TEST(HostPortRules, HostTexts)
{
    struct Case
    {
        const char* host;
        std::optional<std::uint32_t> address;
    };
    const Case cases[] = {
        {"", ipv4(0, 0, 0, 0)},
        {"0.0.0.0", ipv4(0, 0, 0, 0)},
        {"192.168.1.20", ipv4(192, 168, 1, 20)},
        // The short numeric forms that inet_aton also reads.
        {"127.1", ipv4(127, 0, 0, 1)},
        {"10.1.2", ipv4(10, 1, 0, 2)},
        {"0x7f.1", ipv4(127, 0, 0, 1)},
        {"localhost", ipv4(127, 0, 0, 1)},
        // A leading digit means a number; a name like this never reaches the resolver.
        {"1localhost", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"no-such-host.invalid", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(resolveHost(c.host), c.address);
    }
}

// The texts of either family: the IPv4 forms keep the rules above, a text with a ':' is an
// IPv6 address and nothing to look up, and a name gives its IPv4 addresses first.
TEST(HostPortRules, HostTextsOfEitherFamily)
{
    struct Case
    {
        const char* host;
        const char* first; // the first address to try; null for none
    };
    const Case cases[] = {
        {"", "0.0.0.0"},
        {"127.1", "127.0.0.1"},
        {"::1", "::1"},
        // A leading digit, yet an IPv6 address.
        {"2001:DB8::1", "2001:db8::1"},
        {"::ffff:10.0.0.1", "10.0.0.1"},
        {"localhost", "127.0.0.1"},
        {"1localhost", nullptr},
        {"1::x", nullptr},
        {"[::1]", nullptr},
        {"localhost:80", nullptr},
        {"no-such-host.invalid", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::vector<HostAddress> addresses = resolveHostAddresses(c.host);
        if (!c.first) {
            EXPECT_TRUE(addresses.empty()) << addresses.front().address.text();
            continue;
        }
        ASSERT_FALSE(addresses.empty());
        EXPECT_EQ(addresses.front().address.text(), c.first);
        // IPv4 before IPv6, whatever order the resolver gave.
        const auto firstIpv6 =
            std::find_if(addresses.begin(), addresses.end(),
                         [](const HostAddress& a) { return !a.address.isIpv4(); });
        EXPECT_TRUE(std::all_of(firstIpv6, addresses.end(),
                                [](const HostAddress& a) { return !a.address.isIpv4(); }));
    }

    // A link-local address keeps the interface it was given with.
    const std::vector<HostAddress> scoped = resolveHostAddresses("fe80::1%lo");
    ASSERT_EQ(scoped.size(), 1u);
    EXPECT_EQ(scoped.front().scope, ::if_nametoindex("lo"));
    sockaddr_storage socket{};
    ASSERT_EQ(socketAddress(scoped.front(), 5000, socket), sizeof(sockaddr_in6));
    EXPECT_EQ(reinterpret_cast<const sockaddr_in6&>(socket).sin6_scope_id, scoped.front().scope);
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in6&>(socket).sin6_port), 5000);
    ASSERT_EQ(socketAddress(resolveHostAddresses("10.0.0.1").front(), 5000, socket),
              sizeof(sockaddr_in));
    EXPECT_EQ(reinterpret_cast<const sockaddr_in&>(socket).sin_addr.s_addr, ipv4(10, 0, 0, 1));
}

TEST(HostPortRules, PortTexts)
{
    struct Case
    {
        const char* port;
        std::uint16_t number;
    };
    const Case cases[] = {
        {"", 0},      {"80", 80},  {"  80", 80}, {"+80", 80},      {"$50", 80},
        {"0x50", 80}, {"0", 0},    {"-0", 0},    {"65535", 65535}, {"$FFFF", 65535},
        {"http", 80}, {"ssh", 22}, {"www", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(resolvePort(c.port), c.number);
    }
}

TEST(HostPortRules, UnconvertiblePortRaisesWithTheText)
{
    for (const char* port : {"80 ", "??", "no-such-service", "HTTP "}) {
        SCOPED_TRACE(port);
        try {
            resolvePort(port);
            ADD_FAILURE() << "no exception";
        } catch (const InvalidNumberError& error) {
            EXPECT_EQ(error.problem(), InvalidNumberError::Problem::NotAnInteger);
            EXPECT_EQ(error.what(), "'" + std::string(port) + "' is not an integer");
        }
    }
}

// Numbers outside the port range once wrapped around (99999 went to 34463, -1 to 65535).
TEST(HostPortRules, PortNumberOutsideTheRangeRaises)
{
    for (const char* port : {"65536", "99999", "65616", "-1", "-65536", "$FFFF0050", "0x10000"}) {
        SCOPED_TRACE(port);
        try {
            resolvePort(port);
            ADD_FAILURE() << "no exception";
        } catch (const InvalidNumberError& error) {
            EXPECT_EQ(error.problem(), InvalidNumberError::Problem::PortOutOfRange);
            EXPECT_EQ(error.what(),
                      "port number '" + std::string(port) + "' is not between 0 and 65535");
        }
        EXPECT_THROW(checkPortRange(port), InvalidNumberError);
    }
    for (const char* port : {"", "0", "65535", "http", "??", "80 "})
        EXPECT_NO_THROW(checkPortRange(port)) << port;
}

// A text of digits alone is answered without the services database; the answer must be the one
// the database and then the number rules give, for every such text, and the premise must hold
// on this system: no service is named by digits alone.
TEST(HostPortRules, PlainNumberAnswersAsTheServicesAndNumberRulesDo)
{
    ::setservent(0);
    while (const servent* entry = ::getservent()) {
        for (char* const* alias = entry->s_aliases; alias != nullptr && *alias != nullptr; ++alias)
            EXPECT_NE(std::string(*alias).find_first_not_of("0123456789"), std::string::npos)
                << *alias;
        EXPECT_NE(std::string(entry->s_name).find_first_not_of("0123456789"), std::string::npos)
            << entry->s_name;
    }
    ::endservent();

    const auto byTheRules = [](const std::string& port) -> std::string {
        if (const servent* entry = ::getservbyname(port.c_str(), nullptr))
            return std::to_string(ntohs(static_cast<std::uint16_t>(entry->s_port)));
        const std::optional<std::int32_t> number = tryStrToInt(port);
        if (!number)
            return "not an integer";
        if (*number < 0 || *number > 0xFFFF)
            return "out of range";
        return std::to_string(*number);
    };
    const auto answered = [](const std::string& port) -> std::string {
        try {
            return std::to_string(resolvePort(port));
        } catch (const InvalidNumberError& error) {
            return error.problem() == InvalidNumberError::Problem::NotAnInteger ? "not an integer"
                                                                                : "out of range";
        }
    };
    for (const char* port :
         {"0", "7", "22", "80", "0080", "000000000000000080", "443", "65535", "65536", "2147483647",
          "2147483648", "4294967376", "99999999999999999999", " 80", "+80", "-80", "80 ", "8O"}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(answered(port), byTheRules(port));
    }
}

} // namespace
} // namespace vantrope

#include "platform/PeerAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantrope {
namespace {

sockaddr_storage socketAddress(const char* text)
{
    sockaddr_storage address{};
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    if (::inet_pton(AF_INET, text, &v4.sin_addr) == 1)
        v4.sin_family = AF_INET;
    else if (::inet_pton(AF_INET6, text, &v6.sin6_addr) == 1)
        v6.sin6_family = AF_INET6;
    return address;
}

// How a peer that a socket reports is shown, and that an IPv4 peer is one address whether it
// came by IPv4 or v4-mapped through a dual-stack socket.
TEST(PeerAddressTest, SocketAddressesOfEitherFamily)
{
    const struct
    {
        const char* socketAddress;
        const char* text;
        bool ipv4;
    } cases[] = {
        {"127.0.0.2", "127.0.0.2", true},
        {"::ffff:127.0.0.2", "127.0.0.2", true},
        {"::1", "::1", false},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1", false},
        {"fe80::1:0:0:1", "fe80::1:0:0:1", false},
        // IPv4-compatible is no mapping: it stays IPv6.
        {"::127.0.0.2", "::127.0.0.2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.socketAddress);
        const std::optional<PeerAddress> address =
            PeerAddress::fromSocketAddress(socketAddress(c.socketAddress));
        ASSERT_TRUE(address);
        EXPECT_EQ(address->text(), c.text);
        EXPECT_EQ(address->isIpv4(), c.ipv4);
    }
    EXPECT_EQ(PeerAddress::fromSocketAddress(socketAddress("::ffff:10.1.2.3")),
              PeerAddress::fromSocketAddress(socketAddress("10.1.2.3")));
    EXPECT_EQ(PeerAddress::fromSocketAddress(socketAddress("10.1.2.3"))->ipv4(), htonl(0x0A010203));

    sockaddr_storage local{};
    local.ss_family = AF_UNIX;
    EXPECT_FALSE(PeerAddress::fromSocketAddress(local));
}

} // namespace
} // namespace vantrope

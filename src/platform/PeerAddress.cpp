/*
 * Brings IPv4, IPv6 and socket addresses into one 16-byte form and turns that form back into text.
 * A v4-mapped address that comes in through fromIpv6 has the same bytes as the one fromIpv4
 * builds, so isIpv4 only has to compare the first 12 bytes. The bytes stay in network order
 * throughout.
 */
#include "platform/PeerAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantrope {

namespace {

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

} // namespace

PeerAddress PeerAddress::fromIpv4(std::uint32_t address)
{
    PeerAddress mapped;
    std::memcpy(mapped.bytes.data(), kMappedPrefix, sizeof kMappedPrefix);
    std::memcpy(mapped.bytes.data() + 12, &address, 4);
    return mapped;
}

PeerAddress PeerAddress::fromIpv6(const std::uint8_t* bytes)
{
    PeerAddress address;
    std::memcpy(address.bytes.data(), bytes, 16);
    return address;
}

std::optional<PeerAddress> PeerAddress::fromSocketAddress(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return fromIpv4(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
    if (address.ss_family == AF_INET6)
        return fromIpv6(reinterpret_cast<const sockaddr_in6&>(address).sin6_addr.s6_addr);
    return std::nullopt;
}

bool PeerAddress::isIpv4() const
{
    return std::memcmp(bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

std::uint32_t PeerAddress::ipv4() const
{
    std::uint32_t address;
    std::memcpy(&address, bytes.data() + 12, 4);
    return address;
}

std::string PeerAddress::text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (isIpv4())
        ::inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
    else
        ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return text;
}

std::optional<PeerAddress> PeerAddress::ofConnectedPeer(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // A socket that is not connected fails here; a connected Unix socket passes and is turned down
    // by its family below.
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    return fromSocketAddress(address);
}

} // namespace vantrope

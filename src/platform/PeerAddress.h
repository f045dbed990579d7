#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct sockaddr_storage;

namespace vantrope {

// A peer's address as 16 bytes, an IPv4 address as its v4-mapped IPv6 form (::ffff:a.b.c.d).
// An IPv4 peer that reaches a dual-stack listener shows up v4-mapped, so it is one and the same
// address whichever socket accepted it: one machine is one key for its sessions and one entry
// for the allow list.
struct PeerAddress
{
    std::array<std::uint8_t, 16> bytes{};

    // From an IPv4 address in network byte order.
    static PeerAddress fromIpv4(std::uint32_t address);
    // From the 16 bytes of an IPv6 address, as in6_addr holds them.
    static PeerAddress fromIpv6(const std::uint8_t* bytes);
    // From a socket address of either family; nullopt for any other family.
    static std::optional<PeerAddress> fromSocketAddress(const sockaddr_storage& address);
    // The peer of a connected socket; nullopt when the system cannot tell.
    static std::optional<PeerAddress> ofConnectedPeer(int socket);

    // An IPv4 address, given or v4-mapped.
    bool isIpv4() const;
    // The IPv4 address in network byte order; meaningful only when isIpv4().
    std::uint32_t ipv4() const;
    // The address in its usual text: dotted for an IPv4 one, else RFC 5952 IPv6.
    std::string text() const;

    // Written out rather than with a defaulted <=>: Qt's moc, which reads every header the
    // window's classes include, cannot parse the standard library's <compare>.
    bool operator==(const PeerAddress& other) const { return bytes == other.bytes; }
    bool operator<(const PeerAddress& other) const { return bytes < other.bytes; }
};

} // namespace vantrope

#pragma once

#include "platform/PeerAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace vantrope {

// Host text to IPv4 address (network byte order): empty gives 0.0.0.0; a text that starts with
// a decimal digit is read numerically (inet_aton forms) and never reaches the resolver; anything
// else is resolved for IPv4 and its first address used. nullopt: no usable address.
std::optional<std::uint32_t> resolveHost(const std::string& host);

// An address to bind or connect to: the address and, for a link-local IPv6 one, its scope.
struct HostAddress
{
    PeerAddress address;
    std::uint32_t scope = 0;
};

// Host text to the addresses to try, in order; empty when there is none. A text with a ':' is
// an IPv6 address (with a scope such as "%eth0" where it needs one). Every other text that is
// empty or starts with a digit follows resolveHost. A host name gives its IPv4 addresses first,
// then its IPv6 ones, each in the resolver's order: every peer that listens on IPv4 alone is
// reached at the address it always was, without first waiting on an IPv6 path to it.
std::vector<HostAddress> resolveHostAddresses(const std::string& host);

// The socket address of host at port, of the family the address belongs to; returns its
// length.
socklen_t socketAddress(const HostAddress& host, std::uint16_t port, sockaddr_storage& out);

// Port text to port number: empty gives 0; a known service name (any protocol) gives its port;
// otherwise strToInt, which must lie in 0..65535. Raises InvalidNumberError when none of these
// applies: NotAnInteger for a text that is no number, PortOutOfRange for a number outside the
// range.
std::uint16_t resolvePort(const std::string& port);

// Raises resolvePort's range error for a number outside 0..65535 and lets every other text
// pass: texts that are no number are refused only where the port is used.
void checkPortRange(const std::string& port);

} // namespace vantrope

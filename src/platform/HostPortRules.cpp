/*
 * Turns host and port texts into the binary values that socket calls take. Host text becomes
 * addresses, by numeric parsing or through getaddrinfo, and socketAddress joins one of them with a
 * port number. Port text is tried as a service name first and as a number after that;
 * checkPortRange shares that order of precedence but returns nothing. IPv4 addresses stay in
 * network byte order throughout, while ports are in host order until socketAddress converts them.
 */
#include "platform/HostPortRules.h"

#include "platform/Exceptions.h"
#include "platform/IntConvert.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace vantrope {

namespace {

struct AddrInfoDeleter
{
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

std::optional<std::uint16_t> lookUpService(const std::string& name)
{
    std::vector<char> buffer(1024);
    for (;;) {
        servent entry{};
        servent* found = nullptr;
        // A null protocol matches the service under any protocol.
        int error =
            ::getservbyname_r(name.c_str(), nullptr, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit, so the lookup is repeated with twice the room. At 1
        // MiB the same error falls through to the failure below, which ends the loop.
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr)
            return std::nullopt;
        // s_port is an int that holds the port in network byte order, so it is narrowed to 16 bits
        // before the swap.
        return ntohs(static_cast<std::uint16_t>(found->s_port));
    }
}

// A text of decimal digits alone. No service name is one (service names hold a letter), so its
// lookup, which reads and parses the whole services database, is skipped for it.
bool plainNumber(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint16_t> serviceNamed(const std::string& name)
{
    return plainNumber(name) ? std::nullopt : lookUpService(name);
}

} // namespace

std::optional<std::uint32_t> resolveHost(const std::string& host)
{
    if (host.empty())
        return htonl(INADDR_ANY);

    // inet_aton also takes short forms: "10.1" gives 10.0.0.1. A host name such as "3d.local"
    // fails here and is not looked up.
    if (host[0] >= '0' && host[0] <= '9') {
        in_addr address{};
        if (::inet_aton(host.c_str(), &address) == 0)
            return std::nullopt;
        return address.s_addr;
    }

    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0 || raw == nullptr)
        return std::nullopt;
    std::unique_ptr<addrinfo, AddrInfoDeleter> answer(raw);
    for (const addrinfo* entry = answer.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr)
            return reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
    }
    return std::nullopt;
}

std::vector<HostAddress> resolveHostAddresses(const std::string& host)
{
    std::vector<HostAddress> addresses;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    if (host.find(':') != std::string::npos) {
        // Numeric only: a text with a ':' is never a name to look up.
        hints.ai_family = AF_INET6;
        hints.ai_flags = AI_NUMERICHOST;
    } else if (host.empty() || (host[0] >= '0' && host[0] <= '9')) {
        // A text that resolveHost refuses leaves the list empty.
        if (const std::optional<std::uint32_t> address = resolveHost(host))
            addresses.push_back({PeerAddress::fromIpv4(*address)});
        return addresses;
    } else {
        hints.ai_family = AF_UNSPEC;
    }
    addrinfo* raw = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0 || raw == nullptr)
        return addresses;
    std::unique_ptr<addrinfo, AddrInfoDeleter> answer(raw);
    // IPv6 addresses wait here until the loop ends: an answer of v6 A, v4 B, v6 C is returned as
    // B, A, C.
    std::vector<HostAddress> ipv6;
    for (const addrinfo* entry = answer.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr == nullptr)
            continue;
        if (entry->ai_family == AF_INET) {
            addresses.push_back({PeerAddress::fromIpv4(
                reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr)});
        } else if (entry->ai_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            ipv6.push_back({PeerAddress::fromIpv6(v6->sin6_addr.s6_addr), v6->sin6_scope_id});
        }
    }
    addresses.insert(addresses.end(), ipv6.begin(), ipv6.end());
    return addresses;
}

socklen_t socketAddress(const HostAddress& host, std::uint16_t port, sockaddr_storage& out)
{
    // Clears the whole storage, so fields not set below, such as sin6_flowinfo, are zero.
    out = {};
    if (host.address.isIpv4()) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(out);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = host.address.ipv4();
        v4.sin_port = htons(port);
        return sizeof v4;
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
    v6.sin6_family = AF_INET6;
    std::memcpy(v6.sin6_addr.s6_addr, host.address.bytes.data(), 16);
    v6.sin6_scope_id = host.scope;
    v6.sin6_port = htons(port);
    return sizeof v6;
}

std::uint16_t resolvePort(const std::string& port)
{
    if (port.empty())
        return 0;
    // The service name has to come first, because strToInt raises for a text that is no number.
    if (auto service = serviceNamed(port))
        return *service;
    const std::int32_t number = strToInt(port);
    // Taking the low 16 bits would send 99999 to 34463: a number outside the range is refused.
    if (number < 0 || number > 0xFFFF)
        throw InvalidNumberError(InvalidNumberError::Problem::PortOutOfRange, port);
    return static_cast<std::uint16_t>(number);
}

void checkPortRange(const std::string& port)
{
    const std::optional<std::int32_t> number = tryStrToInt(port);
    // The lookup comes last, so a port within the range never costs one. "99999" is plain digits
    // and is refused without reading the services database.
    if (number && (*number < 0 || *number > 0xFFFF) && !serviceNamed(port))
        throw InvalidNumberError(InvalidNumberError::Problem::PortOutOfRange, port);
}

} // namespace vantrope

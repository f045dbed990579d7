/*
 * Turns a comma-separated text into address prefixes and checks peers against them. parse splits
 * the text, tries each entry as a range, then as a numeric address, then as a host name, and
 * stores what it can read as a base and a prefix length. IPv4 and IPv6 share one 128-bit form, so
 * admits needs a single comparison, samePrefix, for both.
 */
#include "platform/AllowList.h"

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantrope {

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Empty entries are dropped, so "a,,b," gives "a" and "b", and a text of only commas and blanks
// names nothing.
std::vector<std::string> entries(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        // Without a further comma the count is npos - start, still far beyond the text, and substr
        // cuts it at the end. After a trailing comma start equals the size, which substr accepts.
        std::string entry = trimmed(text.substr(start, comma - start));
        if (!entry.empty())
            result.push_back(std::move(entry));
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

// A numeric address, strictly: inet_pton, so "10" or "1.2.3" are no IPv4 address here.
bool numericAddress(const std::string& text, PeerAddress& address, bool& ipv4)
{
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address = PeerAddress::fromIpv4(v4.s_addr);
        ipv4 = true;
        return true;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        address = PeerAddress::fromIpv6(v6.s6_addr);
        ipv4 = false;
        return true;
    }
    return false;
}

struct AddrInfoDeleter
{
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

std::vector<PeerAddress> resolveAll(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type, or getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<PeerAddress> addresses;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    const std::unique_ptr<addrinfo, AddrInfoDeleter> owner(found);
    for (const addrinfo* at = found; at; at = at->ai_next) {
        PeerAddress address;
        if (at->ai_family == AF_INET)
            address = PeerAddress::fromIpv4(
                reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr);
        else if (at->ai_family == AF_INET6)
            address = PeerAddress::fromIpv6(
                reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr.s6_addr);
        else
            continue;
        addresses.push_back(address);
    }
    return addresses;
}

// Compares the whole bytes first, then the remaining high bits of the next one. A prefix of 116
// means 14 equal bytes and 4 bits of the fifteenth, under the mask 0xF0.
bool samePrefix(const PeerAddress& a, const PeerAddress& b, int prefix)
{
    const int whole = prefix / 8;
    if (std::memcmp(a.bytes.data(), b.bytes.data(), static_cast<std::size_t>(whole)) != 0)
        return false;
    const int bits = prefix % 8;
    // With a prefix of 128 whole is 16, one past the last byte, so the return here also keeps the
    // lines below from reading it.
    if (bits == 0)
        return true;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - bits));
    return (a.bytes[static_cast<std::size_t>(whole)] & mask) ==
           (b.bytes[static_cast<std::size_t>(whole)] & mask);
}

} // namespace

AllowList AllowList::parse(const std::string& text, std::vector<Problem>& problems,
                           const Resolver& resolve)
{
    AllowList list;
    for (const std::string& entry : entries(text)) {
        // Set before the entry is read, so that a list of nothing but unreadable entries admits
        // nobody.
        list.restricted_ = true;
        const auto slash = entry.find('/');
        const std::string host = entry.substr(0, slash);
        PeerAddress base;
        bool ipv4 = false;
        if (slash != std::string::npos) {
            if (!numericAddress(host, base, ipv4)) {
                problems.push_back({entry, "a range must start with an IPv4 or IPv6 address"});
                continue;
            }
            const std::string bits = entry.substr(slash + 1);
            const int maxBits = ipv4 ? 32 : 128;
            // Digits only, which rules out signs and blanks, and at most three, so stoi cannot
            // overflow. "/033" passes as 33.
            const bool digits = !bits.empty() && bits.size() <= 3 &&
                                bits.find_first_not_of("0123456789") == std::string::npos;
            const int prefix = digits ? std::stoi(bits) : -1;
            if (prefix < 0 || prefix > maxBits) {
                problems.push_back({entry, "the prefix length must be a number from 0 to " +
                                               std::to_string(maxBits)});
                continue;
            }
            list.ranges_.push_back({base, ipv4 ? 96 + prefix : prefix});
            continue;
        }
        if (numericAddress(entry, base, ipv4)) {
            list.ranges_.push_back({base, 128});
            continue;
        }
        // May wait on the name service when the default resolver is used.
        const std::vector<PeerAddress> resolved = resolve ? resolve(entry) : resolveAll(entry);
        if (resolved.empty()) {
            problems.push_back(
                {entry, "neither an address, a range nor a host name that resolves"});
            continue;
        }
        for (const PeerAddress& address : resolved)
            list.ranges_.push_back({address, 128});
    }
    return list;
}

std::string AllowList::describe(const Problem& problem)
{
    return problem.entry + ": " + problem.why;
}

bool AllowList::admits(const PeerAddress& address) const
{
    if (!restricted_)
        return true;
    for (const Range& range : ranges_) {
        if (samePrefix(address, range.base, range.prefix))
            return true;
    }
    return false;
}

// Compares entries as text, so two spellings of one IPv6 address count as different. Text that
// already holds the entry comes back untouched, blanks included.
std::string AllowList::withEntry(const std::string& text, const std::string& entry)
{
    for (const std::string& present : entries(text)) {
        if (present == entry)
            return text;
    }
    const std::string kept = trimmed(text);
    if (kept.empty())
        return entry;
    return kept + (kept.back() == ',' ? " " : ", ") + entry;
}

} // namespace vantrope

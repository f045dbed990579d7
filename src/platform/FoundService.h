#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantrope {

// An installation another machine announces, as resolved: hints for the user to choose from,
// never a replacement for what the user saved.
struct FoundService
{
    // The instance name, which is the other side's display name.
    std::string name;
    // Its host's mDNS name, such as "desk.local".
    std::string hostName;
    // Text forms, sorted: IPv4, IPv6, a link-local IPv6 address with "%ifname".
    std::vector<std::string> addresses;
    std::uint16_t port = 0;
    std::map<std::string, std::string> txt;
    // Announced by this very process (the daemon says so).
    bool ownService = false;

    bool operator==(const FoundService&) const = default;
};

} // namespace vantrope

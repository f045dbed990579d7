#pragma once

#include "platform/PeerAddress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrope {

// Who may send: the addresses and ranges that a comma-separated list names. An entry is an IPv4
// or IPv6 address, a CIDR range ("192.168.1.0/24", "fd00::/8") or a host name, which is
// resolved once, when the list is read, to all its addresses. A list that names nothing admits
// everyone; a list that names something admits only what it could read, so an entry that
// cannot be read (reported) never opens the receiver to everyone.
class AllowList
{
public:
    struct Problem
    {
        std::string entry;
        std::string why;
    };
    // Host name to its addresses, empty when it names none. The default uses getaddrinfo.
    using Resolver = std::function<std::vector<PeerAddress>(const std::string& host)>;

    // Admits everyone.
    AllowList() = default;
    // Reads text; each entry that cannot be read is added to problems and left out.
    static AllowList parse(const std::string& text, std::vector<Problem>& problems,
                           const Resolver& resolve = {});
    // A problem of parse, as one line: "ENTRY: WHY".
    static std::string describe(const Problem& problem);

    bool admitsEveryone() const { return !restricted_; }
    bool admits(const PeerAddress& address) const;

    // The list text with entry added unless an entry of that text is already there.
    static std::string withEntry(const std::string& text, const std::string& entry);

private:
    struct Range
    {
        PeerAddress base;
        int prefix = 128;
    };
    std::vector<Range> ranges_;
    bool restricted_ = false;
};

} // namespace vantrope

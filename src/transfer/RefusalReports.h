#pragma once

#include "platform/AllowList.h"

#include <chrono>
#include <map>
#include <mutex>

namespace vantrope {

// Which refused connections are reported: at most one per address a minute, so a peer that
// keeps trying does not flood the user; and nothing from more than a few thousand addresses a
// minute. Every member may be called from any thread.
class RefusalReports
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kInterval{60};

    // True when a refusal of address at now is to be reported, and remembers it.
    bool due(const PeerAddress& address, Clock::time_point now);

private:
    std::mutex mutex_;
    std::map<PeerAddress, Clock::time_point> lastReported_;
};

} // namespace vantrope

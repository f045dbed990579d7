#include "transfer/RefusalReports.h"

namespace vantrope {

namespace {

// Past this many addresses remembered, those whose minute is over are forgotten.
constexpr std::size_t kPruneAt = 1024;
// More addresses than this refused within a minute is a flood: the ones past it go unreported
// rather than growing the memory and the messages without bound.
constexpr std::size_t kMaxRemembered = 4096;

} // namespace

bool RefusalReports::due(const PeerAddress& address, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    const auto found = lastReported_.find(address);
    if (found != lastReported_.end() && now - found->second < kInterval)
        return false;
    if (lastReported_.size() >= kPruneAt) {
        std::erase_if(lastReported_,
                      [now](const auto& entry) { return now - entry.second >= kInterval; });
        if (lastReported_.size() >= kMaxRemembered)
            return false;
    }
    lastReported_[address] = now;
    return true;
}

} // namespace vantrope

/*
 * Lifts the process's soft RLIMIT_NOFILE as far as the hard limit allows. Both functions report by
 * reading the limit back, so callers get what is in force.
 */
#include "platform/DescriptorLimit.h"

#include <sys/resource.h>

namespace vantrope {

namespace {
// What Linux takes at most when the hard limit says unlimited (fs.nr_open's default).
constexpr rlim_t kUnlimitedStandIn = 1 << 20;
} // namespace

std::size_t raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return descriptorLimit();
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kUnlimitedStandIn : limit.rlim_max;
    // A soft limit already at or above the target is left alone, so it is not lowered here.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return descriptorLimit();
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // Read again, since the kernel may have refused the change.
    return descriptorLimit();
}

std::size_t descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return limit.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(kUnlimitedStandIn)
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace vantrope

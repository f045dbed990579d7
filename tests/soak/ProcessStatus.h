#pragma once

#include <cstddef>

namespace vantrope::soak {

// What the kernel reports about this process: resident memory now and at its peak, threads,
// open file descriptors.
struct ProcessStatus
{
    std::size_t residentKiB = 0;
    std::size_t peakResidentKiB = 0;
    std::size_t threads = 0;
    std::size_t openFds = 0;
};

ProcessStatus readProcessStatus();

} // namespace vantrope::soak

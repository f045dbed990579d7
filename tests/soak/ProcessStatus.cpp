/*
 * Takes a snapshot of this process from /proc: memory and thread count from its status lines, open
 * descriptors by counting directory entries. A status line that is absent leaves its field at 0.
 */
#include "ProcessStatus.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantrope::soak {

ProcessStatus readProcessStatus()
{
    ProcessStatus status;
    {
        // The enclosing block closes this stream before the descriptors are counted, so it is not
        // among them.
        std::ifstream in("/proc/self/status");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string key;
            std::size_t value = 0;
            fields >> key >> value;
            if (key == "VmRSS:")
                status.residentKiB = value;
            else if (key == "VmHWM:")
                status.peakResidentKiB = value;
            else if (key == "Threads:")
                status.threads = value;
        }
    }
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++status.openFds;
    // The listing's own descriptor is among them.
    --status.openFds;
    return status;
}

} // namespace vantrope::soak

#include "ListenQueue.h"

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vantrope::soak {

namespace {
constexpr unsigned kSynReceived = 0x03;
constexpr unsigned kListening = 0x0A;
} // namespace

// Reads the kernel's table of IPv4 TCP sockets: a half-open connection to the port, or a
// listening socket on it whose receive queue (its accept queue) is not empty.
bool somethingPending(std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const std::size_t colon = local.find(':');
        const std::size_t queueColon = queues.find(':');
        if (colon == std::string::npos || queueColon == std::string::npos)
            continue;
        if (std::stoul(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        const unsigned long st = std::stoul(state, nullptr, 16);
        const unsigned long accepting = std::stoul(queues.substr(queueColon + 1), nullptr, 16);
        if (st == kSynReceived || (st == kListening && accepting > 0))
            return true;
    }
    return false;
}

bool awaitNothingPending(std::uint16_t port, Clock::time_point deadline)
{
    // The kernel announces neither, so the table is read until it shows nothing pending.
    while (somethingPending(port)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace vantrope::soak

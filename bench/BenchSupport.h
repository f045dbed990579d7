#pragma once

#include "platform/UniqueFd.h"

#include "ChildProcess.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace vantrope::bench {

// The child's next line of output, waiting as long as it takes; empty at its end.
std::string readLine(test::ChildProcess& child);
// Waits for the child's end: the CPU seconds it used. Raises unless it exited 0.
double finish(test::ChildProcess& child);

// Best wall time of runs calls, in seconds. The best run is the one least disturbed by the
// rest of the machine.
inline double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

inline void printRatio(const std::string& what, double seconds, double baseline, double bytes)
{
    std::printf("%-44s %8.3f s %9.1f MiB/s   ratio to baseline %.2f\n", what.c_str(), seconds,
                bytes / seconds / (1024.0 * 1024.0), seconds / baseline);
    std::fflush(stdout);
}

// A connection to 127.0.0.1:port; raises when it cannot be made.
UniqueFd connectTo(std::uint16_t port);

// A socket listening on 127.0.0.1, port chosen by the system and returned in port; raises when
// it cannot listen.
UniqueFd listenOnLoopback(std::uint16_t& port, int backlog = 16);

// Listens on loopback, tells the parent process the port (a line on stdout), and accepts one
// connection.
UniqueFd acceptOneAnnounced();

// A fresh folder, in memory where the system offers it, so the figures measure the code and not
// the disk's write-back.
std::string makeTempDir();

inline std::uint64_t sizeArgument(int argc, char** argv, std::uint64_t fallback)
{
    return argc > 1 ? std::stoull(argv[1]) : fallback;
}

// Accepts connections one after the other and reads each to its end, as fast as it can.
class DrainingListener
{
public:
    DrainingListener();
    ~DrainingListener();
    DrainingListener(const DrainingListener&) = delete;
    DrainingListener& operator=(const DrainingListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    void drain();

    std::uint16_t port_ = 0; // before fd_, whose listening sets it
    UniqueFd fd_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A file of the given size with a fixed pattern of bytes.
void writePatternFile(const std::string& path, std::uint64_t bytes);

} // namespace vantrope::bench

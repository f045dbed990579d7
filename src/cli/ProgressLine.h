#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace vantrope::cli {

// One line on a terminal that shows how far a file has gone out (file i of n, bytes, percent,
// rate, time left), redrawn in place with "\r" and at most ten times a second. Does nothing when
// disabled (output is not a terminal). Not thread-safe.
class ProgressLine
{
public:
    ProgressLine(std::FILE* stream, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // bytes == 0 starts a new file; its rate counts from then. index counts from 0.
    void update(std::size_t index, std::size_t count, const std::string& name, long long bytes,
                long long size);
    // Removes the line, so that what is printed next starts on a clean line.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* stream_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point lastDrawn_;
};

// "512 B", "1.5 KiB", "12.3 MiB", ...
std::string humanBytes(double bytes);
// "0:07", "12:34", "1:02:03"
std::string humanDuration(double seconds);

} // namespace vantrope::cli

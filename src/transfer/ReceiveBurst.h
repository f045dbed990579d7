#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// Groups received files into bursts, so that a drop of many files opens the save folder once
// and is told once. A file that completes within the gap of the previous one, into the same
// folder, belongs to the previous one's burst. The folder opens at a burst's first file; the
// burst is told when it has been quiet for the gap, or when a file for another folder ends it.
// No Qt and no threads: the caller brings the times and keeps calls on one thread.
class ReceiveBurst
{
public:
    using Clock = std::chrono::steady_clock;

    struct Summary
    {
        std::string folder;
        std::vector<std::string> names; // in the order they completed
    };

    struct Outcome
    {
        bool openFolder = false;
        // The burst that this file ended, to be told now.
        std::optional<Summary> ended;
    };

    explicit ReceiveBurst(Clock::duration gap);

    Outcome fileReceived(const std::string& folder, const std::string& name, Clock::time_point at);

    // The current burst, once it has been quiet for the gap at `now`; it is then over.
    std::optional<Summary> takeEnded(Clock::time_point now);

    // When the current burst ends unless another file comes; empty when there is none.
    std::optional<Clock::time_point> deadline() const;

private:
    Clock::duration gap_;
    std::optional<Summary> current_;
    Clock::time_point last_{};
};

} // namespace vantrope

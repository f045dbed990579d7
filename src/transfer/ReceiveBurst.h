#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// Groups received files into bursts, one per sender, so that a drop of many files opens the
// save folder once and is told once. A file that completes within the gap of its sender's
// previous one, into the same folder, belongs to that sender's burst. The folder opens at the
// first file that finds no burst going into it; a burst is told when it has been quiet for the
// gap, or when a file of its sender for another folder ends it.
// No Qt and no threads: the caller brings the times and keeps calls on one thread.
class ReceiveBurst
{
public:
    using Clock = std::chrono::steady_clock;

    struct File
    {
        std::string folder;
        std::string name;
        std::string peer;
        long long bytes = 0;
        std::chrono::system_clock::time_point startedAt{};
    };

    struct Summary
    {
        std::string folder;
        std::string peer;
        std::vector<std::string> names; // in the order they completed
        long long bytes = 0;
        // Of the burst's earliest file.
        std::chrono::system_clock::time_point startedAt{};
    };

    struct Outcome
    {
        bool openFolder = false;
        // The bursts that this file ended, to be told now, oldest first.
        std::vector<Summary> ended;
    };

    explicit ReceiveBurst(Clock::duration gap);

    Outcome fileReceived(const File& file, Clock::time_point at);

    // The bursts that have been quiet for the gap at `now`, oldest first; they are then over.
    std::vector<Summary> takeEnded(Clock::time_point now);

    // When the next burst ends unless more files come; empty when there is none.
    std::optional<Clock::time_point> deadline() const;

private:
    struct Going
    {
        Summary summary;
        Clock::time_point last;
    };
    // Moves the bursts for which over holds into ended.
    template <typename Over> void end(Over over, std::vector<Summary>& ended);

    Clock::duration gap_;
    std::vector<Going> going_; // oldest first
};

} // namespace vantrope

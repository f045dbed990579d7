/*
 * Keeps the running bursts in one vector, in the order they began, and closes them through end(),
 * which both fileReceived() and takeEnded() call with their own condition. The caller is expected
 * to wait until deadline() and then call takeEnded().
 */
#include "transfer/ReceiveBurst.h"

#include <algorithm>
#include <utility>

namespace vantrope {

ReceiveBurst::ReceiveBurst(Clock::duration gap) : gap_(gap) {}

template <typename Over> void ReceiveBurst::end(Over over, std::vector<Summary>& ended)
{
    // The stable partition keeps both halves in order, so the summaries come out oldest first.
    const auto first = std::stable_partition(going_.begin(), going_.end(),
                                             [&](const Going& going) { return !over(going); });
    for (auto it = first; it != going_.end(); ++it)
        ended.push_back(std::move(it->summary));
    going_.erase(first, going_.end());
}

ReceiveBurst::Outcome ReceiveBurst::fileReceived(const File& file, Clock::time_point at)
{
    Outcome outcome;
    // Completions reach the caller from several threads; one that is reported a little late
    // still counts from the latest time seen.
    end(
        [&](const Going& going) {
            const bool sameSender = going.summary.peer == file.peer;
            // Quiet bursts of any sender end here, but a change of folder ends only this sender's
            // own.
            return at - going.last > gap_ || (sameSender && going.summary.folder != file.folder);
        },
        outcome.ended);
    // Asked after the ended bursts are gone and before this file's burst is added, which would
    // otherwise always match.
    outcome.openFolder = std::none_of(going_.begin(), going_.end(), [&](const Going& going) {
        return going.summary.folder == file.folder;
    });
    auto burst = std::find_if(going_.begin(), going_.end(),
                              [&](const Going& going) { return going.summary.peer == file.peer; });
    if (burst == going_.end()) {
        going_.push_back({Summary{file.folder, file.peer, {}, 0, file.startedAt}, at});
        burst = std::prev(going_.end());
    }
    Summary& summary = burst->summary;
    summary.names.push_back(file.name);
    summary.bytes += file.bytes;
    summary.startedAt = std::min(summary.startedAt, file.startedAt);
    burst->last = std::max(burst->last, at);
    return outcome;
}

std::vector<ReceiveBurst::Summary> ReceiveBurst::takeEnded(Clock::time_point now)
{
    std::vector<Summary> ended;
    // With a gap of 2 s and a last file at 10 s, deadline() gives 12 s and this ends the burst
    // exactly then.
    end([&](const Going& going) { return now - going.last >= gap_; }, ended);
    return ended;
}

std::optional<ReceiveBurst::Clock::time_point> ReceiveBurst::deadline() const
{
    if (going_.empty())
        return std::nullopt;
    // The vector is ordered by start, not by last file, so the earliest end has to be searched
    // for.
    const auto earliest =
        std::min_element(going_.begin(), going_.end(),
                         [](const Going& a, const Going& b) { return a.last < b.last; });
    return earliest->last + gap_;
}

} // namespace vantrope

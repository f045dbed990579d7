#include "transfer/ReceiveBurst.h"

#include <algorithm>
#include <utility>

namespace vantrope {

ReceiveBurst::ReceiveBurst(Clock::duration gap) : gap_(gap) {}

ReceiveBurst::Outcome ReceiveBurst::fileReceived(const std::string& folder, const std::string& name,
                                                 Clock::time_point at)
{
    Outcome outcome;
    // Completions reach the caller from several threads; one that is reported a little late
    // still counts from the latest time seen.
    if (current_ && (current_->folder != folder || at - last_ > gap_)) {
        outcome.ended = std::move(current_);
        current_.reset();
    }
    if (!current_) {
        current_ = Summary{folder, {}};
        outcome.openFolder = true;
        last_ = at;
    }
    current_->names.push_back(name);
    last_ = std::max(last_, at);
    return outcome;
}

std::optional<ReceiveBurst::Summary> ReceiveBurst::takeEnded(Clock::time_point now)
{
    if (!current_ || now - last_ < gap_)
        return std::nullopt;
    std::optional<Summary> ended = std::move(current_);
    current_.reset();
    return ended;
}

std::optional<ReceiveBurst::Clock::time_point> ReceiveBurst::deadline() const
{
    if (!current_)
        return std::nullopt;
    return last_ + gap_;
}

} // namespace vantrope

/*
 * Hands a user's answer from one thread to the session thread waiting for it, through a map
 * guarded by one mutex. open() must come first, because answer() and await() find a request by its
 * id; await() removes it, so later answers are dropped. pairingEnd() then combines that answer
 * with the session's result.
 */
#include "transfer/PairingAnswers.h"

namespace vantrope {

std::uint64_t PairingAnswers::open()
{
    std::lock_guard lock(mutex_);
    const std::uint64_t id = ++last_;
    // Creates the entry without an answer, which await() takes as still undecided.
    answers_[id];
    return id;
}

void PairingAnswers::answer(std::uint64_t id, bool codesMatch)
{
    {
        std::lock_guard lock(mutex_);
        const auto found = answers_.find(id);
        if (found == answers_.end())
            return; // answered too late: the request was declined
        found->second = codesMatch;
    }
    answered_.notify_all();
}

PairingAnswers::Answer PairingAnswers::await(std::uint64_t id, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    const auto found = answers_.find(id);
    if (found == answers_.end())
        return cancelled_ ? Answer::Cancelled : Answer::TimedOut;
    // The predicate is checked before sleeping, so an earlier answer or cancellation returns at
    // once. The mutex is released while waiting, and the map iterator survives insertions by
    // open().
    const bool answered =
        answered_.wait_for(lock, limit, [&] { return cancelled_ || found->second.has_value(); });
    const std::optional<bool> given = found->second;
    answers_.erase(found);
    // Cancellation wins even over an answer already given.
    if (cancelled_)
        return Answer::Cancelled;
    if (!answered)
        return Answer::TimedOut;
    return *given ? Answer::Match : Answer::NoMatch;
}

void PairingAnswers::cancelAll()
{
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    answered_.notify_all();
}

PairingEnd pairingEnd(const PairingResult& result, std::optional<PairingAnswers::Answer> answer)
{
    if (answer == PairingAnswers::Answer::Cancelled)
        return PairingEnd::Cancelled;
    switch (result.state) {
    case Pairing::State::Paired:
        return PairingEnd::Paired;
    case Pairing::State::Rejected:
        if (result.rejectedByPeer)
            return PairingEnd::DeclinedByPeer;
        // A timeout may have been sent to the peer as a rejection, so the state alone cannot tell
        // it from a user's refusal.
        return answer == PairingAnswers::Answer::TimedOut ? PairingEnd::TimedOut
                                                          : PairingEnd::DeclinedHere;
    default:
        return PairingEnd::Broken;
    }
}

} // namespace vantrope

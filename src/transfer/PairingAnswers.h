#pragma once

#include "transfer/PairingSession.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantrope {

// A pairing whose code waits for this side's user: the peer, and the code both users compare.
struct PairingRequest
{
    std::uint64_t id = 0;
    std::string peerName; // as it told it; empty when it told none
    std::string address;
    std::string code; // "123 456"
    // This side asked to pair, rather than the peer.
    bool outgoing = false;
};

// The pairings that wait for their user's answer, of either role: the session waits on its own
// thread while the user answers on another. Safe to use from any thread.
class PairingAnswers
{
public:
    enum class Answer { Match, NoMatch, TimedOut, Cancelled };

    // A request that waits from now on, so that an answer coming before await() is kept.
    std::uint64_t open();
    // The user's answer to request id; dropped once the request is no longer awaited.
    void answer(std::uint64_t id, bool codesMatch);
    // Waits up to limit for the answer to id, then forgets the request.
    Answer await(std::uint64_t id, std::chrono::milliseconds limit);
    // Ends every wait, those under way and those to come, with Cancelled: the program ends.
    void cancelAll();

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::map<std::uint64_t, std::optional<bool>> answers_;
    std::uint64_t last_ = 0;
    bool cancelled_ = false;
};

// How a pairing ended, for the user.
enum class PairingEnd {
    Paired,
    DeclinedByPeer,    // the peer's user did not confirm the codes
    DeclinedHere,      // this side's user did not
    TimedOut,          // this side's user did not answer in time, or the peer did not connect
    NotTakingRequests, // the peer allows no pairing now
    CannotConnect,
    Broken,    // the connection or the exchange broke off
    Cancelled, // the program ends
};

// The end of a session, given this side's answer (none when it was never asked).
PairingEnd pairingEnd(const PairingResult& result, std::optional<PairingAnswers::Answer> answer);

} // namespace vantrope

#pragma once

#include "platform/PeerAddress.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace vantrope {

// When a receiver takes pairing requests: only while the user allows it, one request at a time,
// and at most one attempt per address in kAttemptGap, so that codes cannot be tried in a row.
// Safe to use from any thread.
class PairingWindow
{
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    static constexpr std::chrono::seconds kAttemptGap{5};

    enum class Refusal {
        None,       // the request may go on; end() once it is done
        NotAllowed, // the window is closed
        Busy,       // another request is under way
        TooSoon,    // the address tried less than kAttemptGap before
    };

    // now: the clock; by default steady_clock::now.
    explicit PairingWindow(Now now = {});

    // Takes requests for duration from now on; a later call replaces the time left.
    void allow(Clock::duration duration);
    void stop();
    bool allowed() const;

    // A pairing request from address. On None the one slot is the caller's until end().
    Refusal begin(const PeerAddress& address);
    void end();

private:
    Clock::time_point now() const;

    const Now now_;
    mutable std::mutex mutex_;
    Clock::time_point until_ = Clock::time_point::min();
    bool busy_ = false;
    std::map<PeerAddress, Clock::time_point> lastAttempt_;
};

} // namespace vantrope

#pragma once

#include "platform/AbstractSocket.h"
#include "platform/UniqueFd.h"

#include <chrono>

namespace vantrope {

// How the holder of a machine-wide lock shows those who wait that it still moves. Beside the
// lock's name the holder listens on a second one; a waiter connects there and waits for one
// byte, the holder's next sign of progress, and connects again later for the one after. Every
// connection is answered once and closed, so the holder keeps nothing per waiter, and the
// listener goes with the lock from holder to holder. A waiter reads no more than a byte and
// takes nothing else from it: whoever listens there, of whatever user, can at most make a waiter
// wait on, as the holder of the lock always could.
class ProgressBeacon
{
public:
    ProgressBeacon() = default;
    explicit ProgressBeacon(UniqueFd listener) : listener_(std::move(listener)) {}

    // A listener bound to address, or an invalid one when the name is taken or cannot be had.
    static UniqueFd listen(const AbstractAddress& address);

    // Gives every waiter that asks a sign; at most once in a short while, since the holder calls
    // it at every step of its work.
    void beat();

    int fd() const { return listener_.get(); }

private:
    using Clock = std::chrono::steady_clock;

    UniqueFd listener_;
    Clock::time_point lastBeat_{};
    bool beaten_ = false;
};

// A waiter's view of the holder: when it last showed progress, and whether that is longer ago
// than the waiter is willing to wait.
class ProgressWatch
{
public:
    using Milliseconds = std::chrono::milliseconds;

    // limit: the longest time without a sign; negative waits for ever.
    ProgressWatch(const AbstractAddress& beacon, Milliseconds limit);

    // The connection a sign comes on, to be watched for reading; -1 while there is none.
    int fd() const { return connection_.get(); }
    // Takes what came on fd(): a sign, or the end of a connection the holder let go of.
    void read();
    // Asks again for a sign when it is time to.
    void refresh();
    bool overdue() const;
    // Milliseconds until refresh() or overdue() may change their answer; -1 for never.
    int nextMs() const;
    // Since the wait began.
    Milliseconds waited() const;

private:
    using Clock = std::chrono::steady_clock;

    AbstractAddress beacon_;
    Milliseconds limit_;
    Clock::time_point started_;
    Clock::time_point lastSign_;
    Clock::time_point askAt_; // when to connect again, while not connected
    UniqueFd connection_;
};

} // namespace vantrope

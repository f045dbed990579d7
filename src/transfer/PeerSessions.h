#pragma once

#include "platform/PeerAddress.h"
#include "transfer/PeerSession.h"
#include "transfer/ReceiveProblem.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vantrope {

// The receiver's sessions, one per peer address: which connection of a peer is in service,
// how many wait for their turn, and when a pending name runs out. A thread of its own drops a
// name whose content did not come in time, so it is reported without waiting for another
// connection. A session is checked out for each connection and checked in after it; while
// checked out it is that connection's alone.
class PeerSessions
{
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(const ReceiveProblem& problem)>;

    // pendingName is what a dropped name reports as its wait; report is called without a lock
    // held, on the thread that checks out or on the expiring thread.
    PeerSessions(std::chrono::milliseconds pendingName, Report report);
    ~PeerSessions();
    PeerSessions(const PeerSessions&) = delete;
    PeerSessions& operator=(const PeerSessions&) = delete;

    // A connection from address was accepted; until its turn, no name of the peer expires.
    void accepted(const PeerAddress& address);
    // count accepted connections from address will have no turn.
    void unserved(const PeerAddress& address, int count);
    // The connection's turn: waits while another connection holds the session. A pending name
    // whose deadline passed before acceptedAt is dropped first.
    PeerSession& checkOut(const PeerAddress& address, Clock::time_point acceptedAt);
    // The session checked out for address.
    PeerSession& checkedOut(const PeerAddress& address);
    // The connection is done with the session; a new deadline in it starts counting.
    void checkIn(const PeerAddress& address);

    // Whether the next connection from address is taken as content; waits while a connection
    // from there is being served.
    bool awaitingContent(const PeerAddress& address) const;

private:
    // With mutex_ held: a pending name past its deadline is dropped, and its problem noted.
    void dropIfExpired(const PeerAddress& address, PeerSession& session, Clock::time_point now,
                       std::vector<ReceiveProblem>& dropped);
    void expireLoop();

    const std::chrono::milliseconds pendingName_;
    const Report report_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<PeerAddress, PeerSession> sessions_;
    bool stopping_ = false;
    std::thread expirer_; // last: it starts once everything above exists
};

} // namespace vantrope

/*
 * Keeps one session per peer address and lends it to one connection at a time. A connection is
 * counted by accepted, borrows the session with checkOut and returns it with checkIn; unserved
 * takes back the count of those that never got a turn. A background thread drops names whose
 * content did not come in time. All share mutex_, and changed_ is notified whenever a session may
 * have become free or able to expire. Reports are made with the mutex released.
 */
#include "transfer/PeerSessions.h"

#include <algorithm>
#include <vector>

namespace vantrope {

// The thread may enter expireLoop before this constructor returns, so the members it uses must be
// declared ahead of expirer_.
PeerSessions::PeerSessions(std::chrono::milliseconds pendingName, Report report)
    : pendingName_(pendingName), report_(std::move(report)),
      expirer_(&PeerSessions::expireLoop, this)
{}

PeerSessions::~PeerSessions()
{
    {
        // Set under the mutex so that the loop cannot miss it between testing stopping_ and
        // starting to wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    expirer_.join();
}

void PeerSessions::accepted(const PeerAddress& address)
{
    std::lock_guard lock(mutex_);
    ++sessions_[address].queued;
}

void PeerSessions::unserved(const PeerAddress& address, int count)
{
    {
        std::lock_guard lock(mutex_);
        const auto found = sessions_.find(address);
        if (found != sessions_.end()) {
            // Clamped so the count never goes negative: 2 queued less 3 leaves 0.
            found->second.queued -= std::min(found->second.queued, count);
            if (found->second.idle())
                sessions_.erase(found);
        }
    }
    // A pending name of the peer may expire now.
    changed_.notify_all();
}

// Blocks while another connection of the peer is in service. The reference stays valid after the
// lock is dropped, because map elements do not move and a session in service is not idle, hence
// not erased, until checkIn.
PeerSession& PeerSessions::checkOut(const PeerAddress& address, Clock::time_point acceptedAt)
{
    std::vector<ReceiveProblem> dropped;
    PeerSession* session;
    {
        std::unique_lock lock(mutex_);
        // Looked up again after every wait: an idle session may have been removed meanwhile.
        changed_.wait(lock, [&] {
            session = &sessions_[address];
            return !session->inService;
        });
        session->inService = true;
        if (session->queued > 0)
            --session->queued;
        // A content connection accepted in time counts, however long it waited for its turn.
        dropIfExpired(address, *session, acceptedAt, dropped);
    }
    for (const ReceiveProblem& problem : dropped)
        report_(problem);
    return *session;
}

PeerSession& PeerSessions::checkedOut(const PeerAddress& address)
{
    std::lock_guard lock(mutex_);
    return sessions_.at(address);
}

void PeerSessions::checkIn(const PeerAddress& address)
{
    {
        std::lock_guard lock(mutex_);
        PeerSession& session = sessions_.at(address);
        session.inService = false;
        // From here on the reference handed out by checkOut may dangle.
        if (session.idle())
            sessions_.erase(address);
    }
    changed_.notify_all();
}

bool PeerSessions::awaitingContent(const PeerAddress& address) const
{
    std::unique_lock lock(mutex_);
    std::map<PeerAddress, PeerSession>::const_iterator found;
    changed_.wait(lock, [&] {
        found = sessions_.find(address);
        return found == sessions_.end() || !found->second.inService;
    });
    return found != sessions_.end() && found->second.awaitingContent();
}

void PeerSessions::dropIfExpired(const PeerAddress& address, PeerSession& session,
                                 Clock::time_point now, std::vector<ReceiveProblem>& dropped)
{
    // The deadline itself still counts as in time. checkOut passes the accept time as now: with a
    // deadline at 10 s, a connection accepted at 9 s and served at 15 s keeps its name.
    if (!session.awaitingContent() || now <= session.deadline)
        return;
    // Only an accepted name is reported; the wait after a refused one ends silently. Seconds are
    // rounded up, so 1500 ms reads as 2.
    if (session.expect == PeerSession::Expect::Content) {
        dropped.push_back({.kind = ReceiveProblem::Kind::NameDropped,
                           .reason = ReceiveProblem::Reason::NoContent,
                           .peer = address.text(),
                           .name = session.name,
                           .seconds = static_cast<int>(
                               std::chrono::ceil<std::chrono::seconds>(pendingName_).count())});
    }
    // Releases the claim, which locks the ledger's mutex while mutex_ is held; taking the two in
    // the opposite order elsewhere could deadlock.
    session.reset();
}

void PeerSessions::expireLoop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        std::vector<ReceiveProblem> dropped;
        // Stays at max when no name is pending, and the loop then waits without a time limit.
        // Otherwise it wakes 1 ms past the earliest deadline, since a session expires only
        // strictly after it.
        Clock::time_point next = Clock::time_point::max();
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            PeerSession& session = it->second;
            // A session in service, or with a connection waiting for its turn, is judged at
            // that turn.
            if (!session.inService && session.queued == 0) {
                dropIfExpired(it->first, session, now, dropped);
                if (session.idle()) {
                    it = sessions_.erase(it);
                    continue;
                }
                next = std::min(next, session.deadline);
            }
            ++it;
        }
        if (!dropped.empty()) {
            lock.unlock();
            for (const ReceiveProblem& problem : dropped)
                report_(problem);
            lock.lock();
            // Sessions may have changed while the mutex was free, so next is stale and the scan
            // starts over.
            continue;
        }
        // A session checked in with a new deadline wakes this wait.
        if (next == Clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, next + std::chrono::milliseconds(1));
    }
}

} // namespace vantrope

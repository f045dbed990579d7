/*
 * Runs TLS connections on threads of their own, from the handshake through to the link or pairing
 * session. start() counts a connection and launches run(), which checks the peer's certificate,
 * frees the counted place and lets serve() pick the hook. A thread's last act is to list its id in
 * finished_, and the next start() joins the threads listed there. mutex_ guards the thread map,
 * the finished ids and the count, and is not held while a hook runs or a thread is joined.
 */
#include "transfer/TlsSessions.h"

#include "platform/TlsError.h"

#include <algorithm>
#include <sys/socket.h>
#include <utility>

namespace vantrope {

namespace {

using Kind = ReceiveProblem::Kind;
using Reason = ReceiveProblem::Reason;
using Refusal = PairingWindow::Refusal;

// The result points into the list, so the caller must keep the list alive while using it. A null
// list holds no peers.
const PairedPeer* findPeer(const PairedPeerList& peers, const std::string& fingerprint)
{
    if (!peers)
        return nullptr;
    const auto found = std::find_if(peers->begin(), peers->end(), [&](const PairedPeer& peer) {
        return peer.fingerprint == fingerprint;
    });
    return found == peers->end() ? nullptr : &*found;
}

void resetAndClose(UniqueFd socket)
{
    // Lingering for zero seconds makes the close send a reset and drop unsent data, instead of
    // ending the connection in the normal way.
    const linger reset{1, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

Reason refusalReason(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Busy:
        return Reason::PairingBusy;
    case Refusal::TooSoon:
        return Reason::PairingTooSoon;
    case Refusal::None:
    case Refusal::NotAllowed:
        break;
    }
    return Reason::NotPaired;
}

} // namespace

TlsSessions::TlsSessions(Setup setup) : setup_(std::move(setup)) {}

TlsSessions::~TlsSessions()
{
    stop();
}

void TlsSessions::start(UniqueFd socket, const PeerAddress& address)
{
    reapFinished();
    std::unique_lock lock(mutex_);
    // With the default limit of 8, a ninth connection is reset while eight are still in their
    // handshakes, and the report gives 8. Without an identity no handshake is possible, so the
    // socket is reset with no report.
    if (!setup_.identity || unauthenticated_ >= setup_.maxUnauthenticated) {
        // Copied under the lock, because the count may change once it is released. The report hook
        // then runs unlocked and cannot hold up other connections.
        const int underWay = unauthenticated_;
        lock.unlock();
        resetAndClose(std::move(socket));
        if (setup_.report && setup_.identity)
            setup_.report({.kind = Kind::ConnectionRefused,
                           .reason = Reason::TooManyHandshakes,
                           .peer = address.text(),
                           .connections = underWay});
        return;
    }
    const std::uint64_t id = nextId_++;
    // Counted before the thread exists, so a burst of connections cannot slip past the limit. The
    // lock is held until the thread is in the map, so even a very short run() finds its entry
    // there when it lists its id.
    ++unauthenticated_;
    try {
        threads_[id] = std::thread(&TlsSessions::run, this, id, std::move(socket), address);
    } catch (...) {
        // No thread to be had: the connection is lost, as a reset tells the peer.
        threads_.erase(id);
        --unauthenticated_;
    }
}

void TlsSessions::run(std::uint64_t id, UniqueFd socket, PeerAddress address)
{
    // True while this connection still takes up an unauthenticated place; authenticated() clears
    // it.
    bool counted = true;
    bool triedPairing = false;
    Refusal pairing = Refusal::NotAllowed;
    try {
        // One list serves both the handshake and serve(), so a peer accepted from it is found
        // again even if the pairings change meanwhile.
        const PairedPeerList peers = setup_.pairedPeers ? setup_.pairedPeers() : nullptr;
        // Asked during the handshake and once more after it, for the same certificate.
        const auto check = TlsPeerCheck::acceptedBy([&](const std::string& fingerprint) {
            if (findPeer(peers, fingerprint) != nullptr)
                return true;
            // begin() is asked once per connection. The second check reuses the stored answer,
            // rather than asking for a slot this connection may already hold.
            if (!triedPairing && setup_.pairing != nullptr && setup_.pairingSession) {
                triedPairing = true;
                pairing = setup_.pairing->begin(address);
            }
            return pairing == Refusal::None;
        });
        TlsOptions options;
        options.handshakeTimeout = setup_.handshakeTime;
        options.cancel = &cancel_;
        // A pairing waits on both users, who have a minute each to compare the codes.
        if (setup_.pairingSession && setup_.pairing != nullptr && setup_.pairing->allowed())
            options.stallTimeout = std::chrono::seconds(90);
        TlsConnection connection =
            TlsConnection::accept(std::move(socket), *setup_.identity, check, options);
        authenticated(counted);
        serve(connection, peers, pairing);
    } catch (const TlsError& error) {
        // The place is free before the report: whoever hears of it may try again at once.
        const bool handshaking = counted;
        authenticated(counted);
        if (handshaking && error.kind() != TlsError::Kind::Cancelled && setup_.report) {
            ReceiveProblem problem{.kind = Kind::ConnectionRefused,
                                   .reason = Reason::TlsFailed,
                                   .peer = address.text(),
                                   .detail = error.what()};
            // An unknown certificate is reported with the reason pairing was refused; other
            // handshake failures keep TlsFailed.
            if (error.kind() == TlsError::Kind::UnexpectedPeer && pairing != Refusal::None) {
                problem.reason = refusalReason(pairing);
                problem.seconds = static_cast<int>(PairingWindow::kAttemptGap.count());
            }
            setup_.report(problem);
        }
    } catch (...) {
        // The session's failure ends its connection, not the receiver.
    }
    // Covers exceptions other than TlsError; after the earlier calls it does nothing. Likewise
    // endPairing() gives the slot back if the handshake or session failed while holding it.
    authenticated(counted);
    endPairing(pairing);
    // Must stay the last step: once the id is listed, start() may wait for this thread to end.
    std::lock_guard lock(mutex_);
    finished_.push_back(id);
}

void TlsSessions::serve(TlsConnection& connection, const PairedPeerList& peers, Refusal& pairing)
{
    if (const PairedPeer* peer = findPeer(peers, connection.peerFingerprint())) {
        if (setup_.linkSession)
            setup_.linkSession(connection, *peer);
    } else if (pairing == Refusal::None) {
        setup_.pairingSession(connection);
        // Before the connection closes: a peer that saw the end may try again at once.
        endPairing(pairing);
    }
}

void TlsSessions::endPairing(Refusal& pairing)
{
    if (pairing == Refusal::None)
        setup_.pairing->end();
    // Marks the slot as given back, so the second call from run() cannot end a pairing that
    // another connection has begun since.
    pairing = Refusal::NotAllowed;
}

void TlsSessions::authenticated(bool& counted)
{
    if (!counted)
        return;
    counted = false;
    std::lock_guard lock(mutex_);
    --unauthenticated_;
}

void TlsSessions::reapFinished()
{
    std::vector<std::thread> done;
    {
        std::lock_guard lock(mutex_);
        // An id whose thread stop() has already taken out of the map is skipped.
        for (const std::uint64_t id : std::exchange(finished_, {})) {
            if (const auto found = threads_.find(id); found != threads_.end()) {
                done.push_back(std::move(found->second));
                threads_.erase(found);
            }
        }
    }
    for (std::thread& thread : done)
        thread.join();
}

// Must not be called from a session hook, as the thread would then try to join itself.
void TlsSessions::stop()
{
    cancel_ = true;
    std::map<std::uint64_t, std::thread> running;
    {
        std::lock_guard lock(mutex_);
        // The threads are moved out and joined without the lock, because run() needs it to finish;
        // joining under it would deadlock.
        running.swap(threads_);
    }
    for (auto& [id, thread] : running)
        thread.join();
    {
        std::lock_guard lock(mutex_);
        finished_.clear();
    }
    // Reset only after the joins, since running connections watch this flag through their options.
    cancel_ = false;
}

} // namespace vantrope

#pragma once

#include "platform/PeerAddress.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"
#include "platform/UniqueFd.h"
#include "transfer/PairedPeer.h"
#include "transfer/PairingWindow.h"
#include "transfer/ReceiveProblem.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrope {

// The receiver's TLS connections, each on a thread of its own: the handshake, then the
// session the owner's hook runs. A connection counts as unauthenticated until its handshake
// ends; past maxUnauthenticated of them a new one is reset at once, so that silent clients
// cannot take a thread each without bound.
class TlsSessions
{
public:
    struct Setup
    {
        std::shared_ptr<const TlsIdentity> identity;
        // The peers whose certificates are taken; asked once per connection.
        std::function<PairedPeerList()> pairedPeers;
        // Both on the connection's own thread; they return when the session is done, and the
        // connection is closed after. Empty: the connection is closed once authenticated.
        std::function<void(TlsConnection& connection, const PairedPeer& peer)> linkSession;
        std::function<void(TlsConnection& connection)> pairingSession;
        std::function<void(const ReceiveProblem& problem)> report;
        PairingWindow* pairing = nullptr;
        int maxUnauthenticated = 8;
        std::chrono::milliseconds handshakeTime{10000};
    };

    explicit TlsSessions(Setup setup);
    // stop().
    ~TlsSessions();
    TlsSessions(const TlsSessions&) = delete;
    TlsSessions& operator=(const TlsSessions&) = delete;

    // Takes the socket of a connection that opened with a ClientHello.
    void start(UniqueFd socket, const PeerAddress& address);
    // Cancels every handshake and session and joins their threads; new connections are taken
    // again afterwards.
    void stop();

private:
    void run(std::uint64_t id, UniqueFd socket, PeerAddress address);
    void serve(TlsConnection& connection, const PairedPeerList& peers,
               PairingWindow::Refusal& pairing);
    // Gives the pairing slot back, if the connection holds it.
    void endPairing(PairingWindow::Refusal& pairing);
    void authenticated(bool& counted);
    void reapFinished();

    const Setup setup_;
    std::atomic<bool> cancel_ = false;
    std::mutex mutex_;
    std::map<std::uint64_t, std::thread> threads_;
    std::vector<std::uint64_t> finished_;
    std::uint64_t nextId_ = 0;
    int unauthenticated_ = 0;
};

} // namespace vantrope

#pragma once

#include "platform/TlsIdentity.h"
#include "transfer/PairingAnswers.h"
#include "transfer/PairingConnect.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vantrope {

// How a pairing this side asked for ended. peerName: as the pin names the peer, or as the
// caller named it where the peer was never reached.
struct OutgoingPairingEnd
{
    std::uint64_t id = 0; // the request's, once its code was asked about; else 0
    PairingEnd end = PairingEnd::Broken;
    std::string peerName;
    std::string detail; // in English; empty where the end says it all
};

// Pairs with another installation as the side that connects, one pairing at a time, each on a
// worker thread of its own. The user's answer comes through answers; the pin is kept only when
// both users confirmed. The destructor (or stop()) cancels the connection's waits and joins.
class OutgoingPairing
{
public:
    struct Hooks
    {
        // The code is known: ask the user, who answers through answers with request.id.
        std::function<void(const PairingRequest& request)> ask;
        std::function<void(const OutgoingPairingEnd& end)> ended;
    };

    OutgoingPairing(PairingAnswers& answers, Hooks hooks,
                    std::chrono::milliseconds answerTime = kPairingConfirmTime);
    ~OutgoingPairing();
    OutgoingPairing(const OutgoingPairing&) = delete;
    OutgoingPairing& operator=(const OutgoingPairing&) = delete;

    // Starts pairing with host:port (name: what the user calls it). False, and nothing
    // started, while another pairing runs.
    bool start(const std::string& host, const std::string& port, const std::string& name,
               std::shared_ptr<const TlsIdentity> identity);
    bool running() const { return running_; }
    // Cancels a pairing under way and waits for its thread. Later starts are refused.
    void stop();

private:
    OutgoingPairingEnd run(const std::string& host, const std::string& port,
                           const std::string& name, const TlsIdentity& identity);

    PairingAnswers& answers_;
    const Hooks hooks_;
    const std::chrono::milliseconds answerTime_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
    std::thread worker_;
};

} // namespace vantrope

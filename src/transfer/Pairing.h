#pragma once

#include "transfer/LinkChannel.h"
#include "transfer/LinkFrame.h"
#include "transfer/LinkFrameIo.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrope {

// Numeric comparison with a commitment, between an initiator A and a responder B whose
// certificates' fingerprints (the raw 32 bytes of their SHA-256) both sides know from the
// connection:
//   B sends H(nB); A sends nA; B reveals nB and A checks it against H(nB);
//   both show code = SHA-256("vantrope-sas-v1" || fA || fB || nA || nB) mod 10^6.
// B commits before it sees nA and A sends nA before it sees nB, so neither side, nor a man in
// the middle with certificates of its own, can steer the code: a wrong guess shows the users
// different codes. Each side is paired once its own user confirmed and the other side's
// confirmation came. The nonces are 32 random bytes. This class only decides; the frames go
// through whoever drives it (runPairing).
class Pairing
{
public:
    enum class Role { Initiator, Responder };
    enum class State {
        Exchanging,   // the commitment and nonces are on their way
        AwaitingUser, // code() is known; answer() takes the user's decision
        AwaitingPeer, // the user confirmed; the other side's decision is awaited
        Paired,
        Rejected, // by either user: nothing may be stored
        Failed,   // the exchange broke: failure() says how
    };

    static constexpr std::size_t kNonceBytes = 32;

    // nonce: this side's own, random unless a test gives one.
    Pairing(Role role, std::string fingerprintA, std::string fingerprintB,
            std::optional<std::string> nonce = std::nullopt);

    // The frames this side opens with.
    std::vector<Frame> start();
    // A frame from the other side; the frames that answer it.
    std::vector<Frame> receive(const Frame& frame);
    // The own user's decision, once the code is shown; the frame that tells the other side.
    std::vector<Frame> answer(bool confirmed);

    State state() const { return state_; }
    // "123 456", once known.
    const std::optional<std::string>& code() const { return code_; }
    const std::string& failure() const { return failure_; }
    // Whether the other side's user rejected (as opposed to this side's).
    bool rejectedByPeer() const { return rejectedByPeer_; }

    // The code's text from the hash input's parts, all raw bytes.
    static std::string codeFor(const std::string& fingerprintA, const std::string& fingerprintB,
                               const std::string& nonceA, const std::string& nonceB);

private:
    std::vector<Frame> fail(std::string why);
    void settle();

    Role role_;
    std::string fingerprintA_;
    std::string fingerprintB_;
    std::string nonce_;
    std::string commitment_; // A: B's commitment, as hex
    std::string peerNonce_;
    std::optional<std::string> code_;
    State state_ = State::Exchanging;
    bool confirmed_ = false;
    bool peerConfirmed_ = false;
    bool rejectedByPeer_ = false;
    std::string failure_;
};

// The bytes of lower-case hex text (a fingerprint, a nonce); nullopt for anything else.
std::optional<std::string> fromHex(const std::string& text);

// Runs a pairing over the channel: confirm is shown the code and returns the user's decision
// (it may take as long as the user does); storePin is called only when both users confirmed.
// Returns the end state: Paired, Rejected or Failed (a broken channel fails too).
struct PairingResult
{
    Pairing::State state = Pairing::State::Failed;
    std::string code;
    std::string failure;
    bool rejectedByPeer = false;
};
PairingResult runPairing(LinkChannel& channel, Pairing::Role role, const std::string& fingerprintA,
                         const std::string& fingerprintB,
                         const std::function<bool(const std::string& code)>& confirm,
                         const std::function<void()>& storePin);
// The same over frames read through reader, which may hold frames that came before.
PairingResult runPairing(LinkChannel& channel, FrameReader& reader, Pairing::Role role,
                         const std::string& fingerprintA, const std::string& fingerprintB,
                         const std::function<bool(const std::string& code)>& confirm,
                         const std::function<void()>& storePin);

} // namespace vantrope

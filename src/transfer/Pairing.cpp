/*
 * Turns the pairing exchange into a state machine that takes one frame at a time and returns the
 * frames to send back, while runPairing moves those frames over the channel and blocks for the
 * user's decision. The responder opens with a hash of its nonce, the initiator answers with its
 * own nonce, and the reveal that follows lets both sides compute the same code. After that, one
 * flag per user must be set before the state becomes Paired. A frame that breaks the order ends
 * the pairing in Failed, and an ended pairing ignores whatever else arrives.
 */
#include "transfer/Pairing.h"

#include "platform/SecureRandom.h"
#include "platform/Sha256.h"
#include "transfer/LinkFrameIo.h"
#include "transfer/LinkMessages.h"

#include <cstdio>

namespace vantrope {

namespace {

// Hashed ahead of the fingerprints and nonces, without its terminating zero. Both sides must use
// the same text, or their codes differ.
constexpr char kCodeLabel[] = "vantrope-sas-v1";

std::string toHex(const std::string& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        // The cast keeps bytes of 0x80 and above from becoming negative indexes where char is
        // signed: 0xAF gives "a" (10), then "f" (15).
        text += kHex[static_cast<unsigned char>(c) >> 4];
        text += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return text;
}

std::string sha256Hex(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hexDigest();
}

// The nonce a frame carries: exactly kNonceBytes, as hex.
std::optional<std::string> nonceIn(const Frame& frame)
{
    const std::optional<PairValueMessage> value = parsePairValue(frame);
    if (!value)
        return std::nullopt;
    // fromHex takes text of any even length, the empty one included, so the size has to be checked
    // separately.
    std::optional<std::string> nonce = fromHex(value->value);
    if (!nonce || nonce->size() != Pairing::kNonceBytes)
        return std::nullopt;
    return nonce;
}

Frame emptyFrame(FrameType type)
{
    return {type, "{}"};
}

} // namespace

std::optional<std::string> fromHex(const std::string& text)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    // Two digits make one byte, so an odd length is refused; "1f" becomes 1 * 16 + 15 = 31.
    // Upper-case digits are refused as well.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

Pairing::Pairing(Role role, std::string fingerprintA, std::string fingerprintB,
                 std::optional<std::string> nonce)
    : role_(role), fingerprintA_(std::move(fingerprintA)), fingerprintB_(std::move(fingerprintB)),
      nonce_(nonce ? std::move(*nonce) : secureRandomBytes(kNonceBytes))
{}

std::string Pairing::codeFor(const std::string& fingerprintA, const std::string& fingerprintB,
                             const std::string& nonceA, const std::string& nonceB)
{
    // The order of the parts is fixed as A before B, whichever side computes it, so each caller
    // must pass its own nonce in the slot of its role.
    const std::optional<std::string> digest =
        fromHex(sha256Hex(kCodeLabel + fingerprintA + fingerprintB + nonceA + nonceB));
    // The digest as one big-endian number, mod 10^6.
    unsigned long remainder = 0;
    // Reducing at each byte gives the same result as reducing the whole number, and keeps the
    // intermediate value below 256,000,000, which fits a 32-bit unsigned long.
    for (const char byte : *digest)
        remainder = (remainder * 256 + static_cast<unsigned char>(byte)) % 1000000;
    // Three digits, a space, three digits and the terminating zero fill the 8 bytes exactly.
    // Leading zeros are kept: 7042 is shown as "007 042".
    char text[8];
    std::snprintf(text, sizeof text, "%03lu %03lu", remainder / 1000, remainder % 1000);
    return text;
}

std::vector<Frame> Pairing::start()
{
    // Only the responder speaks first; the initiator has to hold this hash before it gives its own
    // nonce away.
    if (role_ == Role::Responder)
        return {encode(FrameType::PairCommit, PairValueMessage{sha256Hex(nonce_)})};
    return {};
}

std::vector<Frame> Pairing::receive(const Frame& frame)
{
    if (state_ == State::Failed || state_ == State::Rejected || state_ == State::Paired)
        return {};
    // Decisions are handled before the role-specific steps because either side may send them, but
    // they mean something only once there is a code to decide on.
    if (frame.type == FrameType::PairConfirm || frame.type == FrameType::PairReject) {
        if (!code_)
            return fail("a decision came before the code");
        if (frame.type == FrameType::PairReject) {
            rejectedByPeer_ = true;
            state_ = State::Rejected;
            return {};
        }
        // The peer may confirm before this side's user does. The flag remembers that, and settle()
        // leaves the state alone until answer() adds the own confirmation.
        peerConfirmed_ = true;
        settle();
        return {};
    }
    // The empty commitment_ lets this step happen once. A second commitment falls through to the
    // failure at the end, so the first cannot be replaced after the nonce went out.
    if (role_ == Role::Initiator && frame.type == FrameType::PairCommit && commitment_.empty()) {
        const std::optional<PairValueMessage> value = parsePairValue(frame);
        if (!value || !isSha256Hex(value->value))
            return fail("a malformed commitment");
        commitment_ = value->value;
        return {encode(FrameType::PairNonce, PairValueMessage{toHex(nonce_)})};
    }
    if (role_ == Role::Responder && frame.type == FrameType::PairNonce && !code_) {
        const std::optional<std::string> nonceA = nonceIn(frame);
        if (!nonceA)
            return fail("a malformed nonce");
        peerNonce_ = *nonceA;
        // The own nonce is revealed only now that the initiator's is fixed. The missing code_ in
        // the condition above keeps a later nonce from changing the code.
        code_ = codeFor(fingerprintA_, fingerprintB_, peerNonce_, nonce_);
        state_ = State::AwaitingUser;
        return {encode(FrameType::PairReveal, PairValueMessage{toHex(nonce_)})};
    }
    if (role_ == Role::Initiator && frame.type == FrameType::PairReveal && !commitment_.empty() &&
        !code_) {
        const std::optional<std::string> nonceB = nonceIn(frame);
        if (!nonceB)
            return fail("a malformed nonce");
        // The hash is taken over the raw nonce bytes, as in start(), not over their hex text. No
        // code exists until this check passes, so the user is never asked about a mismatched
        // nonce.
        if (sha256Hex(*nonceB) != commitment_)
            return fail("the revealed nonce does not match its commitment");
        peerNonce_ = *nonceB;
        code_ = codeFor(fingerprintA_, fingerprintB_, nonce_, peerNonce_);
        state_ = State::AwaitingUser;
        return {};
    }
    return fail("an unexpected " + std::string(frameTypeName(frame.type)) + " frame");
}

std::vector<Frame> Pairing::answer(bool confirmed)
{
    // A decision counts while the user is being asked, or after the peer has already rejected; in
    // any other state it sends nothing.
    if (state_ != State::AwaitingUser && !(state_ == State::Rejected && rejectedByPeer_))
        return {};
    if (!confirmed) {
        state_ = State::Rejected;
        return {emptyFrame(FrameType::PairReject)};
    }
    // The peer's rejection stands even if this user confirms: the frame reports the decision, but
    // the state stays Rejected.
    if (state_ == State::Rejected)
        return {emptyFrame(FrameType::PairConfirm)};
    confirmed_ = true;
    state_ = State::AwaitingPeer;
    // If the peer's confirmation came first, this moves straight to Paired, and the returned frame
    // must still be sent so that the peer can finish too.
    settle();
    return {emptyFrame(FrameType::PairConfirm)};
}

void Pairing::settle()
{
    if (confirmed_ && peerConfirmed_)
        state_ = State::Paired;
}

std::vector<Frame> Pairing::fail(std::string why)
{
    state_ = State::Failed;
    failure_ = std::move(why);
    return {};
}

PairingResult runPairing(LinkChannel& channel, Pairing::Role role, const std::string& fingerprintA,
                         const std::string& fingerprintB,
                         const std::function<bool(const std::string& code)>& confirm,
                         const std::function<void()>& storePin)
{
    // This reader lives only for this call. A caller that has already read from the channel
    // through a reader should pass that one to the other overload, since it may hold frames
    // already received.
    FrameReader reader(channel);
    return runPairing(channel, reader, role, fingerprintA, fingerprintB, confirm, storePin);
}

PairingResult runPairing(LinkChannel& channel, FrameReader& reader, Pairing::Role role,
                         const std::string& fingerprintA, const std::string& fingerprintB,
                         const std::function<bool(const std::string& code)>& confirm,
                         const std::function<void()>& storePin)
{
    Pairing pairing(role, fingerprintA, fingerprintB);
    const auto sendAll = [&](const std::vector<Frame>& frames) {
        for (const Frame& frame : frames)
            sendFrame(channel, frame);
    };
    const auto ended = [&](Pairing::State state) {
        return state == Pairing::State::Paired || state == Pairing::State::Rejected ||
               state == Pairing::State::Failed;
    };
    try {
        sendAll(pairing.start());
        // The initiator goes round twice, for the commitment and the reveal; the responder once,
        // for the nonce. A failure also leaves the loop, and then the user is not asked.
        while (pairing.state() == Pairing::State::Exchanging)
            sendAll(pairing.receive(reader.expect()));
        if (pairing.state() == Pairing::State::AwaitingUser)
            sendAll(pairing.answer(confirm(*pairing.code())));
        // Waits for the peer's decision after a local confirmation. A local rejection, or a
        // pairing that has already ended, skips the loop.
        while (!ended(pairing.state()))
            sendAll(pairing.receive(reader.expect()));
    } catch (const LinkBroken& broken) {
        // Returning here bypasses storePin, even if the pairing had reached Paired when sending
        // the last frame broke the link. The code is kept in the result if it was known.
        return {Pairing::State::Failed, pairing.code().value_or(""),
                std::string("the link broke: ") + broken.what(), false};
    }
    if (pairing.state() == Pairing::State::Paired && storePin)
        storePin();
    return {pairing.state(), pairing.code().value_or(""), pairing.failure(),
            pairing.rejectedByPeer()};
}

} // namespace vantrope

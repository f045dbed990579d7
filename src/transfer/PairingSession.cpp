/*
 * Runs one pairing from the receiver's or the connector's side: the names are exchanged first,
 * then the code comparison runs on the same channel and reader. The peer's certificate data is
 * taken from the TLS connection before anything is read, so even a failed exchange returns a
 * result that says who the peer was.
 */
#include "transfer/PairingSession.h"

#include "platform/TlsConnection.h"
#include "transfer/LinkFrameIo.h"
#include "transfer/LinkMessages.h"
#include "transfer/TlsChannel.h"

#include <algorithm>

namespace vantrope {

namespace {

constexpr char kPairCapability[] = "pair";

// Sends this side's HELLO and reads the peer's: its name.
std::string exchangeNames(LinkChannel& channel, FrameReader& reader, const std::string& ownName)
{
    // Each side sends before it reads, so two ends that both run this do not wait for each other.
    sendFrame(channel, encode(HelloMessage{kLinkVersion, {kPairCapability}, ownName}));
    const Frame frame = reader.expect();
    const std::optional<HelloMessage> hello = parseHello(frame);
    if (!hello)
        unexpectedFrame(frame);
    // A peer that has this side paired already answers as a link, not as a pairing.
    if (std::find(hello->capabilities.begin(), hello->capabilities.end(), kPairCapability) ==
        hello->capabilities.end())
        throw LinkBroken("the peer has this side paired already", 0);
    return hello->name;
}

} // namespace

PairingSessionResult runPairingSession(
    TlsConnection& connection, Pairing::Role role, const std::string& ownFingerprint,
    const std::string& ownName,
    const std::function<bool(const std::string& code, const PairingPeer& peer)>& confirm,
    const std::function<void(const PairingPeer& peer)>& storePin)
{
    PairingSessionResult outcome;
    outcome.peer.fingerprint = connection.peerFingerprint();
    outcome.peer.certificatePem = connection.peerCertificatePem();
    TlsChannel channel(connection);
    FrameReader reader(channel);
    try {
        outcome.peer.name = exchangeNames(channel, reader, ownName);
    } catch (const LinkBroken& broken) {
        outcome.result.failure = std::string("the link broke: ") + broken.what();
        return outcome;
    }
    const std::string own = fromHex(ownFingerprint).value_or("");
    const std::string peer = fromHex(outcome.peer.fingerprint).value_or("");
    const bool initiator = role == Pairing::Role::Initiator;
    // The initiator's fingerprint goes first on both sides: with initiator A and responder B, both
    // pass A, B. The callbacks refer to outcome.peer, which must be complete by now.
    outcome.result = runPairing(
        channel, reader, role, initiator ? own : peer, initiator ? peer : own,
        [&](const std::string& code) { return confirm(code, outcome.peer); },
        [&] { storePin(outcome.peer); });
    return outcome;
}

} // namespace vantrope

#pragma once

#include "transfer/Pairing.h"

#include <functional>
#include <string>

namespace vantrope {

class TlsConnection;

// The peer as a pairing over TLS learns it.
struct PairingPeer
{
    std::string name; // as it told it in its HELLO; empty when it told none
    std::string fingerprint;
    std::string certificatePem;
};

struct PairingSessionResult
{
    PairingResult result;
    PairingPeer peer;
};

// One pairing over a TLS connection that is not yet trusted: the two sides tell each other
// their names in a HELLO, then compare codes (runPairing). The initiator is the side that
// connected. confirm is shown the code and the peer; storePin is called only when both users
// confirmed.
PairingSessionResult runPairingSession(
    TlsConnection& connection, Pairing::Role role, const std::string& ownFingerprint,
    const std::string& ownName,
    const std::function<bool(const std::string& code, const PairingPeer& peer)>& confirm,
    const std::function<void(const PairingPeer& peer)>& storePin);

} // namespace vantrope

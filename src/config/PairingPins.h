#pragma once

#include "transfer/PairingSession.h"

#include <functional>
#include <string>

namespace vantrope {

class TlsIdentity;

// What both programs do with a pairing: the name this side tells its peer, the name a peer is
// kept as, and its pin in the paired peers' file.

// This machine's host name.
std::string ownPeerName();
// The name a peer is kept as: its own, or its address where it told none.
std::string peerNameOr(const PairingPeer& peer, const std::string& address);
// Keeps the pin in the paired peers' file. Raises Exception when it cannot.
void storePin(const PairingPeer& peer, const std::string& address);
// The peer's address of a connected socket, as text; empty when unknown.
std::string peerAddressText(int socket);

// Asked whether the codes match; address is the peer's.
using PairingConfirm = std::function<bool(const std::string& code, const PairingPeer& peer,
                                          const std::string& address)>;

// Answers a pairing request that came in on connection: confirm is asked whether the codes
// match, and the pin is kept only when both users confirmed.
PairingSessionResult answerPairingRequest(TlsConnection& connection, const TlsIdentity& identity,
                                          const PairingConfirm& confirm);
// The same as the side that connected (connectForPairing) and asks to pair.
PairingSessionResult requestPairing(TlsConnection& connection, const TlsIdentity& identity,
                                    const PairingConfirm& confirm);

} // namespace vantrope

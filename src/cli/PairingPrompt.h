#pragma once

#include "transfer/PairingSession.h"

#include <chrono>
#include <string>

namespace vantrope::cli {

// What pair and receive --pairing share: the name this side tells its peer, the user's answer,
// the line that says a pairing is done, and the pin kept.

// This machine's host name.
std::string ownPeerName();
// How long a user has to confirm a code.
inline constexpr std::chrono::seconds kConfirmTime{60};

// One line from standard input: true for "y" or "yes" (any case), false for anything else, for
// the end of the input and for no answer within limit (the request must not hold the
// receiver's one pairing slot for ever).
bool readYes(std::chrono::milliseconds limit = kConfirmTime);
// "paired with NAME (FINGERPRINT)", the fingerprint grouped as `identity` shows it.
std::string pairedLine(const std::string& name, const std::string& fingerprint);
// The name a peer is kept as: its own, or its address where it told none.
std::string peerNameOr(const PairingPeer& peer, const std::string& address);
// Keeps the pin in the paired peers' file. Raises Exception when it cannot.
void storePin(const PairingPeer& peer, const std::string& address);
// The peer's address of a connected socket, as text; empty when unknown.
std::string peerAddressText(int socket);
// Why a pairing did not end paired, in English.
std::string pairingFailure(const PairingResult& result);

} // namespace vantrope::cli

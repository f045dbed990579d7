#pragma once

#include "config/PairingPins.h"
#include "transfer/PairingConnect.h"
#include "transfer/PairingSession.h"

#include <chrono>
#include <string>

namespace vantrope::cli {

// What pair and receive --pairing share: the user's answer and the line that says a pairing
// is done.

// How long a user has to confirm a code.
inline constexpr std::chrono::seconds kConfirmTime = kPairingConfirmTime;

// One line from standard input: true for "y" or "yes" (any case), false for anything else, for
// the end of the input and for no answer within limit (the request must not hold the
// receiver's one pairing slot for ever).
bool readYes(std::chrono::milliseconds limit = kConfirmTime);
// "paired with NAME (FINGERPRINT)", the fingerprint grouped as `identity` shows it.
std::string pairedLine(const std::string& name, const std::string& fingerprint);
// Why a pairing did not end paired, in English.
std::string pairingFailure(const PairingResult& result);

} // namespace vantrope::cli

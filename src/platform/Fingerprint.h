#pragma once

#include <openssl/x509.h>
#include <string>
#include <string_view>

namespace vantrope {

// SHA-256 of the certificate's DER encoding, as 64 lower-case hex digits: the pin a peer is
// known by.
std::string certificateFingerprint(const X509* certificate);

// The fingerprint of a PEM certificate. Raises Exception when the text holds none.
std::string pemFingerprint(const std::string& certificatePem);

// The certificate as PEM text.
std::string certificateToPem(const X509* certificate);

// True for exactly 64 lower-case hex digits.
bool isFingerprint(std::string_view text);

// Groups of 4 hex digits separated by blanks, for people comparing it by eye.
std::string groupedFingerprint(std::string_view fingerprint);

} // namespace vantrope

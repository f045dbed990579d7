#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vantrope {

// A peer whose certificate the user confirmed at pairing.
struct PairedPeer
{
    std::string name;
    std::string fingerprint; // the pin: SHA-256 of the certificate, 64 lower-case hex digits
    std::string certificatePem;
    std::string address; // where it was last seen
};

using PairedPeerList = std::shared_ptr<const std::vector<PairedPeer>>;

} // namespace vantrope

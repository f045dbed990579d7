#include "cli/PairingPrompt.h"

#include "config/PairedPeers.h"
#include "platform/Fingerprint.h"
#include "platform/PeerAddress.h"
#include "transfer/PrintableText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace vantrope::cli {

std::string ownPeerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "vantrope";
    return name;
}

bool readYes()
{
    std::string line;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin))
        line += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line == "y" || line == "yes";
}

std::string pairedLine(const std::string& name, const std::string& fingerprint)
{
    return "paired with " + printableText(name) + " (" + groupedFingerprint(fingerprint) + ")";
}

std::string peerNameOr(const PairingPeer& peer, const std::string& address)
{
    return peer.name.empty() ? address : peer.name;
}

void storePin(const PairingPeer& peer, const std::string& address)
{
    PairedPeers(PairedPeers::defaultPath())
        .add({peerNameOr(peer, address), peer.fingerprint, peer.certificatePem, address});
}

std::string peerAddressText(int socket)
{
    const auto peer = PeerAddress::ofConnectedPeer(socket);
    return peer ? peer->text() : std::string();
}

std::string pairingFailure(const PairingResult& result)
{
    switch (result.state) {
    case Pairing::State::Rejected:
        return result.rejectedByPeer ? "the peer's user did not confirm the codes"
                                     : "the codes were not confirmed here";
    case Pairing::State::Paired:
        return {};
    default:
        return result.failure.empty() ? "the pairing broke off" : result.failure;
    }
}

} // namespace vantrope::cli

#include "cli/PairingPrompt.h"

#include "config/PairedPeers.h"
#include "platform/Fingerprint.h"
#include "platform/PeerAddress.h"
#include "transfer/PrintableText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace vantrope::cli {

std::string ownPeerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "vantrope";
    return name;
}

bool readYes(std::chrono::milliseconds limit)
{
    // Byte by byte from the descriptor: nothing of a later answer is read ahead into a buffer.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || c == '\n')
            break;
        line += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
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

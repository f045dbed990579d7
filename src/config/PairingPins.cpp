/*
 * Ties a pairing session to this machine's name, certificate and pin file. The two entry points
 * differ only in the role they give pairOn(), which runs the session with one callback that asks
 * the user and one that stores the pin. The peer's address is read from the socket once and serves
 * both callbacks, so the pin is stored under the address the user was shown.
 */
#include "config/PairingPins.h"

#include "config/PairedPeers.h"
#include "platform/PeerAddress.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"

#include <unistd.h>

namespace vantrope {

std::string ownPeerName()
{
    // The zeroed buffer and the byte held back keep the name terminated even where gethostname()
    // cuts a long one short.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "vantrope";
    return name;
}

std::string peerNameOr(const PairingPeer& peer, const std::string& address)
{
    return peer.name.empty() ? address : peer.name;
}

void storePin(const PairingPeer& peer, const std::string& address)
{
    // add() raises Exception where the certificate does not have the fingerprint, so such a pin is
    // not stored.
    PairedPeers(PairedPeers::defaultPath())
        .add({peerNameOr(peer, address), peer.fingerprint, peer.certificatePem, address});
}

std::string peerAddressText(int socket)
{
    const auto peer = PeerAddress::ofConnectedPeer(socket);
    return peer ? peer->text() : std::string();
}

namespace {

PairingSessionResult pairOn(TlsConnection& connection, Pairing::Role role,
                            const TlsIdentity& identity, const PairingConfirm& confirm)
{
    const std::string address = peerAddressText(connection.socket());
    return runPairingSession(
        connection, role, identity.fingerprint(), ownPeerName(),
        [&](const std::string& code, const PairingPeer& peer) {
            return confirm(code, peer, address);
        },
        [&](const PairingPeer& peer) { storePin(peer, address); });
}

} // namespace

PairingSessionResult answerPairingRequest(TlsConnection& connection, const TlsIdentity& identity,
                                          const PairingConfirm& confirm)
{
    return pairOn(connection, Pairing::Role::Responder, identity, confirm);
}

PairingSessionResult requestPairing(TlsConnection& connection, const TlsIdentity& identity,
                                    const PairingConfirm& confirm)
{
    return pairOn(connection, Pairing::Role::Initiator, identity, confirm);
}

} // namespace vantrope

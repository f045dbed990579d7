/*
 * Finds which paired peer a host name stands for and opens a pinned TLS link to it, turning
 * connection and handshake failures into one exception type that carries the peer's name.
 */
#include "transfer/LinkConnect.h"

#include "platform/HostPortRules.h"
#include "platform/SystemError.h"
#include "transfer/PrintableText.h"

namespace vantrope {

std::optional<PairedPeer> pairedPeerAt(const PairedPeerList& peers, const std::string& host)
{
    // Returning here also spares a name lookup when nothing is paired.
    if (!peers || peers->empty())
        return std::nullopt;
    // The resolver's order decides first and the list's order second. Addresses are compared as
    // text, so a peer's stored address must be spelled as text() gives it.
    for (const HostAddress& address : resolveHostAddresses(host)) {
        const std::string text = address.address.text();
        for (const PairedPeer& peer : *peers) {
            if (!peer.address.empty() && peer.address == text)
                return peer;
        }
    }
    return std::nullopt;
}

LinkConnectError::LinkConnectError(Kind kind, const std::string& peerName,
                                   const std::string& detail, int error, TlsError::Kind tlsKind)
    : Exception((kind == Kind::Unreachable ? "cannot reach the paired peer "
                                           : "no private link to the paired peer ") +
                printableText(peerName) + ": " + detail),
      kind_(kind), error_(error), tlsKind_(tlsKind)
{}

TlsConnection openLink(TcpClient& client, const PairedPeer& peer, const TlsIdentity& identity,
                       const TlsOptions& options)
{
    if (!client.connect())
        throw LinkConnectError(LinkConnectError::Kind::Unreachable, peer.name,
                               systemErrorText(client.lastError()), client.lastError());
    // Only TlsError is translated, with error 0 since the cause is in tlsKind; other exceptions
    // pass through unchanged.
    try {
        return TlsConnection::connect(client.takeSocket(), identity,
                                      TlsPeerCheck::pinned(peer.fingerprint), options);
    } catch (const TlsError& error) {
        throw LinkConnectError(LinkConnectError::Kind::Tls, peer.name, error.what(), 0,
                               error.kind());
    }
}

} // namespace vantrope

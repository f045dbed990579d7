#pragma once

#include "platform/Exceptions.h"
#include "platform/TcpClient.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"
#include "transfer/PairedPeer.h"

#include <optional>
#include <string>

namespace vantrope {

// The paired peer that a destination host names: the one last seen at one of the host's
// addresses. nullopt for a host that no paired peer was seen at, or that gives no address.
std::optional<PairedPeer> pairedPeerAt(const PairedPeerList& peers, const std::string& host);

// A private link that could not be opened. Nothing of the drop went out: there is no falling
// back to the plaintext wire toward a paired peer.
class LinkConnectError : public Exception
{
public:
    enum class Kind {
        Unreachable, // the TCP connection could not be made (error: errno)
        Tls,         // the TLS handshake failed (tlsKind says why)
    };

    LinkConnectError(Kind kind, const std::string& peerName, const std::string& detail,
                     int error = 0, TlsError::Kind tlsKind = TlsError::Kind::Failed);

    Kind kind() const { return kind_; }
    int error() const { return error_; }
    TlsError::Kind tlsKind() const { return tlsKind_; }

private:
    Kind kind_;
    int error_;
    TlsError::Kind tlsKind_;
};

// Connects the client (its destination set) and runs the TLS handshake pinned to the peer's
// fingerprint, within the client's connect time-out and options' limits. Raises
// LinkConnectError.
TlsConnection openLink(TcpClient& client, const PairedPeer& peer, const TlsIdentity& identity,
                       const TlsOptions& options = {});

} // namespace vantrope

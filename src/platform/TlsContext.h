#pragma once

#include "platform/OpenSslPointers.h"
#include "platform/TlsIdentity.h"

#include <string>

namespace vantrope {

class TlsPeerCheck;

// What the callbacks of one connection learn during its handshake.
struct TlsHandshakeState
{
    const TlsPeerCheck* check = nullptr;
    std::string peerFingerprint;
    bool peerRejected = false;   // this side refused the peer's certificate
    bool ticketReceived = false; // client: the server has accepted this side's certificate
};

// A context for one connection: TLS 1.3 only, the identity's key and certificate, the peer's
// certificate required and checked by fingerprint alone through state, which must outlive it.
SslCtxPtr makeTlsContext(const TlsIdentity& identity, bool server, bool kernelTls,
                         TlsHandshakeState& state);

} // namespace vantrope

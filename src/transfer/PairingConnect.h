#pragma once

#include "platform/Exceptions.h"
#include "platform/TlsConnection.h"

#include <atomic>
#include <chrono>
#include <string>

namespace vantrope {

// How long a user has to confirm a pairing's code, on either side.
inline constexpr std::chrono::seconds kPairingConfirmTime{60};

// Why the connection a pairing starts on could not be had; what() says it in English.
class PairingConnectError : public Exception
{
public:
    enum class Kind {
        CannotConnect,     // no connection to the host and port
        TimedOut,          // the connection or its handshake took too long
        NotTakingRequests, // the peer refused the unpaired certificate: it allows no pairing now
        Cancelled,         // the cancel flag was set
        Failed,            // the handshake failed otherwise
    };

    PairingConnectError(Kind kind, const std::string& what) : Exception(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The TLS connection the initiator of a pairing starts on. The peer's certificate is taken as it
// is, since the codes the users compare are what decides whether it is trusted. Its waits last
// as long as a user may take to confirm, and end early once cancel (if given) is set. A source
// address, when given, is bound before connecting. Raises PairingConnectError.
TlsConnection connectForPairing(const std::string& host, const std::string& port,
                                const TlsIdentity& identity,
                                const std::atomic<bool>* cancel = nullptr,
                                const std::string& source = {});

} // namespace vantrope

/*
 * Opens the initiator's connection in two stages, first TCP and then the TLS handshake on the same
 * socket. Failures of either stage are translated into PairingConnectError, so that the caller can
 * tell a timeout, a cancellation and a refusal apart by kind. The cancel flag is handed to both
 * stages and must outlive them.
 */
#include "transfer/PairingConnect.h"

#include "platform/SystemError.h"
#include "platform/TcpClient.h"

#include <cerrno>

namespace vantrope {

namespace {

PairingConnectError::Kind kindOf(const TlsError& error)
{
    switch (error.kind()) {
    case TlsError::Kind::RefusedByPeer:
        return PairingConnectError::Kind::NotTakingRequests;
    case TlsError::Kind::TimedOut:
        return PairingConnectError::Kind::TimedOut;
    case TlsError::Kind::Cancelled:
        return PairingConnectError::Kind::Cancelled;
    default:
        return PairingConnectError::Kind::Failed;
    }
}

// Takes an errno value from the TCP stage: ETIMEDOUT becomes TimedOut, while a refused connection
// falls to CannotConnect.
PairingConnectError::Kind kindOfConnectError(int error)
{
    switch (error) {
    case ETIMEDOUT:
        return PairingConnectError::Kind::TimedOut;
    case ECANCELED:
        return PairingConnectError::Kind::Cancelled;
    default:
        return PairingConnectError::Kind::CannotConnect;
    }
}

} // namespace

TlsConnection connectForPairing(const std::string& host, const std::string& port,
                                const TlsIdentity& identity, const std::atomic<bool>* cancel,
                                const std::string& source)
{
    TcpClient client;
    client.setLocalHost(source);
    client.setRemoteHost(host);
    client.setRemotePort(port);
    client.setCancelFlag(cancel);
    try {
        if (!client.connect())
            throw PairingConnectError(kindOfConnectError(client.lastError()),
                                      "cannot connect: " + systemErrorText(client.lastError()));
    } catch (const PairingConnectError&) {
        // PairingConnectError is itself an Exception, so without this clause the handler below
        // would catch the error thrown just above and turn a TimedOut or Cancelled into
        // CannotConnect.
        throw;
    } catch (const Exception& error) {
        // A host or port the text does not give.
        throw PairingConnectError(PairingConnectError::Kind::CannotConnect, error.what());
    }
    // The stall limit comes to 60 + 30 = 90 seconds, longer than the time a user has to confirm,
    // so a peer that is silent while its user decides does not end the connection.
    TlsOptions options;
    // The users take their time to compare the codes.
    options.stallTimeout = kPairingConfirmTime + std::chrono::seconds(30);
    options.cancel = cancel;
    try {
        return TlsConnection::connect(client.takeSocket(), identity,
                                      TlsPeerCheck::unauthenticated(), options);
    } catch (const TlsError& error) {
        const PairingConnectError::Kind kind = kindOf(error);
        // Only a refusal gets an explanation in front of the TLS text; the other kinds pass it on
        // unchanged.
        if (kind == PairingConnectError::Kind::NotTakingRequests)
            throw PairingConnectError(kind, "the peer takes no pairing request now (" +
                                                std::string(error.what()) + ")");
        throw PairingConnectError(kind, error.what());
    }
}

} // namespace vantrope

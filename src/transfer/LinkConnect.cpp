#include "transfer/LinkConnect.h"

#include "platform/SystemError.h"
#include "platform/TcpClient.h"

#include <cerrno>

namespace vantrope {

TlsConnection connectLink(const Destination& destination, const TlsIdentity& identity,
                          const TlsPeerCheck& check, const std::atomic<bool>* cancel)
{
    TcpClient client;
    client.setRemoteHost(destination.host);
    client.setRemotePort(destination.port);
    client.setLocalHost(destination.localHost);
    client.setCancelFlag(cancel);
    if (!client.connect()) {
        const int error = client.lastError();
        const auto kind = error == ETIMEDOUT   ? TlsError::Kind::TimedOut
                          : error == ECANCELED ? TlsError::Kind::Cancelled
                                               : TlsError::Kind::Failed;
        throw TlsError(kind, "cannot connect: " + systemErrorText(error));
    }
    TlsOptions options;
    options.cancel = cancel;
    return TlsConnection::connect(client.takeSocket(), identity, check, options);
}

} // namespace vantrope

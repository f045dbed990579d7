#pragma once

#include "platform/TlsConnection.h"
#include "transfer/SendQueue.h"

#include <atomic>

namespace vantrope {

// Connects to the destination over TCP and opens TLS on it as a client, the peer's certificate
// checked by check. Raises TlsError; a TCP connection that fails is Kind::Failed, with the
// system's reason (or TimedOut, Cancelled).
TlsConnection connectLink(const Destination& destination, const TlsIdentity& identity,
                          const TlsPeerCheck& check, const std::atomic<bool>* cancel = nullptr);

} // namespace vantrope

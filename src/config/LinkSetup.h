#pragma once

#include "transfer/Receiver.h"
#include "transfer/SendQueue.h"

#include <functional>

namespace vantrope {

// Gives the receiver this user's identity (made on first use), the paired peers as their file
// stands at each connection, and a folder that keeps the parts of cut-off link files across
// runs. Raises (std::exception) when the identity can be neither read nor made; the options
// are left as they were, so the receiver takes the plaintext wire only.
void useUserLink(ReceiverOptions& options);

// Sends the drops whose destination host is a paired peer over the link, with identity and
// linkDrop: peers is asked as each drop starts (worker thread).
void routePairedDrops(SendQueueHooks& hooks, std::function<PairedPeerList()> peers);

} // namespace vantrope

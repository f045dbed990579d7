/*
 * Connects the user's stored identity and paired peers to the options of a receiver and the hooks
 * of a send queue.
 */
#include "config/LinkSetup.h"

#include "config/PairedPeersSnapshot.h"
#include "platform/TlsIdentity.h"
#include "transfer/LinkConnect.h"

#include <memory>
#include <utility>

namespace vantrope {

void useUserLink(ReceiverOptions& options)
{
    // The identity is loaded before the first assignment, so a failure there leaves the options
    // untouched.
    const std::string folder = TlsIdentity::defaultFolder();
    auto identity = std::make_shared<const TlsIdentity>(TlsIdentity::loadOrCreate(folder));
    auto peers = std::make_shared<PairedPeersSnapshot>(PairedPeers::defaultPath());
    options.identity = std::move(identity);
    // Cut-off files from paired peers resume in a later run too.
    options.linkPartsFolder = folder + "/link-parts";
    // The captured shared pointer keeps the snapshot alive for as long as the options hold this
    // function.
    options.pairedPeers = [peers] { return peers->current(); };
}

void routePairedDrops(SendQueueHooks& hooks, std::function<PairedPeerList()> peers)
{
    hooks.pairedPeer = [peers = std::move(peers)](const Destination& destination) {
        return pairedPeerAt(peers(), destination.host);
    };
}

} // namespace vantrope

/*
 * Runs a paired peer's session on the calling thread, under the receiver's shared ledger, reserve
 * and rules.
 */
#include "transfer/LinkReceiverSession.h"
#include "transfer/Receiver.h"
#include "transfer/TlsChannel.h"

namespace vantrope {

void Receiver::serveLink(TlsConnection& connection, const PairedPeer& peer)
{
    std::shared_ptr<const AllowList> allowFrom;
    {
        // Held only while the pointer is copied, not during the session; the copy keeps this list
        // alive until the session ends.
        std::lock_guard lock(rulesMutex_);
        allowFrom = allowFrom_;
    }
    const LinkReceiving receiving{hooks_, ledger_, reserve_, linkParts_, collision_, *allowFrom};
    TlsChannel channel(connection);
    // If the socket yields no peer address, a default one stands in and the session still runs.
    const LinkPeer linkPeer{
        peer.fingerprint, peer.name,
        PeerAddress::ofConnectedPeer(connection.socket()).value_or(PeerAddress{})};
    LinkReceiverSession(channel, linkPeer, receiving).run();
}

} // namespace vantrope

/*
 * Serves the paired peers from memory as an immutable shared list; a reload swaps in a new one, so
 * lists already handed out stay valid.
 */
#include "config/PairedPeersSnapshot.h"

#include <utility>

namespace vantrope {

PairedPeersSnapshot::PairedPeersSnapshot(std::string path)
    : store_(std::move(path)), peers_(std::make_shared<const std::vector<PairedPeer>>())
{}

PairedPeerList PairedPeersSnapshot::current()
{
    // The stamp is taken before the read: if the file changes in between, the older stamp is kept
    // and the next call reads again.
    const FileStamp now = fileStamp(store_.path());
    std::lock_guard lock(mutex_);
    if (read_ && now == stamp_)
        return peers_;
    try {
        peers_ = std::make_shared<const std::vector<PairedPeer>>(store_.list());
        stamp_ = now;
        read_ = true;
    } catch (const std::exception&) {
        // Tried again at the next call.
    }
    return peers_;
}

} // namespace vantrope

#pragma once

#include "config/PairedPeers.h"
#include "platform/FileStamp.h"

#include <mutex>
#include <string>
#include <sys/types.h>

namespace vantrope {

// The paired peers as the receiver asks for them at every connection: read again only when
// the file changed (another program paired or unpaired), else the list read last. Safe to call
// from any thread.
class PairedPeersSnapshot
{
public:
    explicit PairedPeersSnapshot(std::string path);

    // A file that cannot be read keeps the list read before it: a half-written or damaged file
    // must not drop every pin at once.
    PairedPeerList current();

private:
    PairedPeers store_;
    std::mutex mutex_;
    bool read_ = false;
    FileStamp stamp_;
    PairedPeerList peers_;
};

} // namespace vantrope

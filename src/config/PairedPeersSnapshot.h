#pragma once

#include "config/PairedPeers.h"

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
    struct Stamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    PairedPeers store_;
    std::mutex mutex_;
    bool read_ = false;
    Stamp stamp_;
    PairedPeerList peers_;
};

} // namespace vantrope

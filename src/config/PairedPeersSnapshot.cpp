#include "config/PairedPeersSnapshot.h"

#include <sys/stat.h>
#include <utility>

namespace vantrope {

PairedPeersSnapshot::PairedPeersSnapshot(std::string path)
    : store_(std::move(path)), peers_(std::make_shared<const std::vector<PairedPeer>>())
{}

PairedPeerList PairedPeersSnapshot::current()
{
    Stamp now;
    struct stat status
    {
    };
    if (::stat(store_.path().c_str(), &status) == 0) {
        now = {true, status.st_dev, status.st_ino, status.st_size,
               static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000 +
                   status.st_mtim.tv_nsec};
    }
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

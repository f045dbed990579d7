#pragma once

#include "transfer/PairedPeer.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrope {

// The paired peers, one file shared by the window program and vantrope-cli: mode 0600 in a
// folder of 0700, replaced whole at every change so that a reader sees the old list or the new
// one, and changed under a lock so that two programs changing it at once both keep their
// change. Failures raise Exception with the path and the reason; a file that cannot be read is
// never overwritten.
class PairedPeers
{
public:
    // $XDG_DATA_HOME/vantrope/paired-peers.json (~/.local/share/vantrope/paired-peers.json).
    static std::string defaultPath();

    explicit PairedPeers(std::string path);

    // In the order they were paired; empty when there is no file yet.
    std::vector<PairedPeer> list() const;
    std::optional<PairedPeer> findByFingerprint(const std::string& fingerprint) const;
    // The peer last seen at this address.
    std::optional<PairedPeer> findByAddress(const std::string& address) const;

    // Adds the peer, or replaces the one with its fingerprint. Raises Exception for a
    // fingerprint that is not one, or that the certificate does not have.
    void add(const PairedPeer& peer);
    // Unpairs: the pin is gone. False when no peer had that fingerprint.
    bool remove(const std::string& fingerprint);

    const std::string& path() const { return path_; }

private:
    template <typename Change> auto change(Change change);

    std::string path_;
};

} // namespace vantrope

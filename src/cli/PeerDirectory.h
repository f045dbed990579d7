#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrope::cli {

// A peer as the peers command lists it and send --to looks it up: saved, found, or both.
struct PeerEntry
{
    std::string name;
    // The saved host, else the host name the peer announced.
    std::string host;
    std::string port;
    // The addresses the peer announced; empty for a peer only saved.
    std::vector<std::string> addresses;
    bool found = false;
    bool saved = false;
};

struct PeerDirectory
{
    // Saved peers first, in their order, then the others found, by name.
    std::vector<PeerEntry> peers;
    // Why finding was unavailable; nullopt when the daemon answered.
    std::optional<std::string> unavailable;
    // The settings file could not be read: why.
    std::optional<std::string> savedProblem;
};

// The saved peers of the settings file and what the daemon finds within wait. A found peer that
// announces a saved peer's host (its host name or an address) and port is that peer.
PeerDirectory lookForPeers(std::chrono::milliseconds wait);

// The address to connect to for a found peer: IPv4 first, then IPv6, a link-local one last.
std::string connectHost(const PeerEntry& peer);

// The peers that name means: the one of exactly that name (saved before found), else those whose
// name matches regardless of case. Empty for none.
std::vector<PeerEntry> peersNamed(const std::vector<PeerEntry>& peers, const std::string& name);

} // namespace vantrope::cli

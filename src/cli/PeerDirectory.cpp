/*
 * Gathers the peers the tool can reach by merging the saved ones with those announced on the
 * network. lookForPeers loads the saved list, lets browse() collect announcements for the given
 * time and joins the two; peersNamed and connectHost then work on that result to find a peer and
 * its address. An unreadable saved list or an unavailable daemon is noted in the directory, so the
 * other source still counts.
 */
#include "cli/PeerDirectory.h"

#include "config/SavedPeers.h"
#include "platform/AvahiLoop.h"
#include "platform/ServiceAnnouncement.h"
#include "platform/ServiceBrowser.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <strings.h>

namespace vantrope::cli {

namespace {

bool sameText(const std::string& a, const std::string& b)
{
    // strcasecmp compares byte by byte, so in UTF-8 names only the ASCII letters match regardless
    // of case.
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// What the daemon finds within wait, by name.
std::map<std::string, FoundService> browse(std::chrono::milliseconds wait,
                                           std::optional<std::string>& unavailable)
{
    // Declared before loop and browser, whose callbacks refer to them: locals go in reverse order,
    // so both are gone before this state is.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, FoundService> found;
    bool gone = false;
    AvahiLoop loop([&](const AvahiLoop::Status& status) {
        std::lock_guard lock(mutex);
        gone = !status.available;
        changed.notify_all();
    });
    const AvahiLoop::Status status = loop.status();
    if (!status.available) {
        unavailable = status.reason;
        return {};
    }
    ServiceBrowser browser(loop, kServiceType,
                           {[&](const FoundService& service) {
                                std::lock_guard lock(mutex);
                                found[service.name] = service;
                            },
                            [&](const std::string& name) {
                                std::lock_guard lock(mutex);
                                found.erase(name);
                            }});
    {
        std::unique_lock lock(mutex);
        // The whole wait, unless the daemon goes away meanwhile.
        changed.wait_for(lock, wait, [&] { return gone; });
    }
    // The browser is still running and may change the map, so the copy is made under the lock.
    std::lock_guard lock(mutex);
    if (gone)
        unavailable = loop.status().reason;
    // A copy: the browser reports everything lost as it stops.
    return found;
}

} // namespace

PeerDirectory lookForPeers(std::chrono::milliseconds wait)
{
    PeerDirectory directory;
    std::vector<SavedPeer> saved;
    try {
        saved = SavedPeers().load();
    } catch (const std::exception& error) {
        directory.savedProblem = error.what();
    }
    std::map<std::string, FoundService> found = browse(wait, directory.unavailable);
    for (const SavedPeer& peer : saved) {
        PeerEntry entry{peer.name, peer.host, peer.port, {}, false, true};
        for (auto it = found.begin(); it != found.end(); ++it)
            if (announces(it->second, peer)) {
                entry.addresses = it->second.addresses;
                entry.found = true;
                // A service joined to a saved peer must not be listed again below as merely found.
                // Erasing invalidates the iterator, so the loop has to end here; a second service
                // that fits the same peer stays in the map and gets its own entry.
                found.erase(it);
                break;
            }
        directory.peers.push_back(std::move(entry));
    }
    for (const auto& [name, service] : found)
        directory.peers.push_back(
            {name, service.hostName, std::to_string(service.port), service.addresses, true, false});
    return directory;
}

std::string connectHost(const PeerEntry& peer)
{
    // A saved peer is reached by its saved host even when it also announced addresses.
    if (peer.saved || peer.addresses.empty())
        return peer.host;
    // An address without a colon is IPv4 and ranks 0; IPv6 ranks 1, or 2 when a '%' names the
    // interface, as link-local addresses need.
    auto rank = [](const std::string& address) {
        if (address.find(':') == std::string::npos)
            return 0;
        return address.find('%') == std::string::npos ? 1 : 2;
    };
    // The list is not empty here, so there is an element to return. Among equal ranks the first
    // announced wins.
    return *std::min_element(
        peer.addresses.begin(), peer.addresses.end(),
        [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
}

std::vector<PeerEntry> peersNamed(const std::vector<PeerEntry>& peers, const std::string& name)
{
    // Only the first exact match is returned, so a saved "Desk" hides a found "Desk" as well as
    // any "desk".
    for (const PeerEntry& peer : peers)
        if (peer.name == name)
            return {peer};
    std::vector<PeerEntry> matches;
    std::copy_if(peers.begin(), peers.end(), std::back_inserter(matches),
                 [&](const PeerEntry& peer) { return sameText(peer.name, name); });
    return matches;
}

} // namespace vantrope::cli

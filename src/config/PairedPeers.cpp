/*
 * Keeps the paired peers as one JSON document, read in full for each lookup and rewritten in full
 * for each change. add() and remove() hand a lambda to change(), which locks, loads the list, lets
 * the lambda edit it and publishes the result. Lookups take no lock, because a change replaces the
 * file whole. An exception on the way leaves change() before it publishes, so the list on disk
 * stays as it was.
 */
#include "config/PairedPeers.h"

#include "platform/Exceptions.h"
#include "platform/Fingerprint.h"
#include "platform/PrivateFiles.h"
#include "platform/SystemError.h"
#include "platform/TlsIdentity.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <utility>

namespace vantrope {

namespace {

using nlohmann::json;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "/a/b.json" gives "/a"; a file directly under the root gives "/" and not an empty string.
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<PairedPeer> parse(const std::string& text, const std::string& path)
{
    std::vector<PairedPeer> peers;
    try {
        const json document = json::parse(text);
        // at() throws for a missing key, and one bad entry fails the whole list: skipping it would
        // lose that peer for good at the next rewrite. Only the address may be absent, and is then
        // empty.
        for (const json& entry : document.at("peers")) {
            PairedPeer peer{
                entry.at("name").get<std::string>(), entry.at("fingerprint").get<std::string>(),
                entry.at("certificate").get<std::string>(), entry.value("address", std::string())};
            if (!isFingerprint(peer.fingerprint))
                throw Exception("'" + peer.fingerprint + "' is not a fingerprint");
            peers.push_back(std::move(peer));
        }
    } catch (const std::exception& error) {
        throw Exception("cannot read the paired peers " + path + ": " + error.what());
    }
    return peers;
}

std::string serialize(const std::vector<PairedPeer>& peers)
{
    json list = json::array();
    for (const PairedPeer& peer : peers)
        list.push_back({{"name", peer.name},
                        {"fingerprint", peer.fingerprint},
                        {"certificate", peer.certificatePem},
                        {"address", peer.address}});
    return json{{"version", 1}, {"peers", std::move(list)}}.dump(2) + "\n";
}

std::vector<PairedPeer> load(const std::string& path)
{
    const std::optional<std::string> text = readPrivateFile(path);
    // No file yet counts as an empty list, which lets the first add() create it.
    return text ? parse(*text, path) : std::vector<PairedPeer>{};
}

// Held while one program reads, changes and writes the list.
UniqueFd lockList(const std::string& path)
{
    // The lock is on a file of its own, because the list's file is replaced at each change: a lock
    // on that would stay with the old file while another program locked the new one.
    const std::string lockPath = path + ".lock";
    UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        throw Exception("cannot open " + lockPath + ": " + systemErrorText(errno));
    // Waits until the other holder is done; a signal merely interrupts the wait, so it is taken up
    // again. Closing the returned descriptor releases the lock.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            throw Exception("cannot lock " + lockPath + ": " + systemErrorText(errno));
    }
    return fd;
}

} // namespace

std::string PairedPeers::defaultPath()
{
    return TlsIdentity::defaultFolder() + "/paired-peers.json";
}

PairedPeers::PairedPeers(std::string path) : path_(std::move(path)) {}

std::vector<PairedPeer> PairedPeers::list() const
{
    return load(path_);
}

std::optional<PairedPeer> PairedPeers::findByFingerprint(const std::string& fingerprint) const
{
    for (PairedPeer& peer : list()) {
        // list() returned a fresh vector that lives as long as the loop, so the peer can be moved
        // out of it.
        if (peer.fingerprint == fingerprint)
            return std::move(peer);
    }
    return std::nullopt;
}

std::optional<PairedPeer> PairedPeers::findByAddress(const std::string& address) const
{
    for (PairedPeer& peer : list()) {
        // An empty address matches nobody, or it would find a peer stored without one. Where
        // several peers share an address, the first in the file is returned.
        if (!address.empty() && peer.address == address)
            return std::move(peer);
    }
    return std::nullopt;
}

// Defined ahead of add() and remove(), which need its deduced return type. The folder comes first,
// as the lock file lies in it, and the list is loaded only under the lock, so that another
// program's change is not overwritten. The list is published even where the lambda changed
// nothing.
template <typename Change> auto PairedPeers::change(Change change)
{
    ensurePrivateFolder(folderOf(path_));
    const UniqueFd lock = lockList(path_);
    std::vector<PairedPeer> peers = load(path_);
    const auto result = change(peers);
    publishPrivateFile(path_, serialize(peers), Publish::Replace);
    return result;
}

void PairedPeers::add(const PairedPeer& peer)
{
    if (!isFingerprint(peer.fingerprint) || pemFingerprint(peer.certificatePem) != peer.fingerprint)
        throw Exception("the certificate of " + peer.name + " does not have the fingerprint " +
                        peer.fingerprint);
    change([&peer](std::vector<PairedPeer>& peers) {
        const auto same = std::find_if(peers.begin(), peers.end(), [&](const PairedPeer& known) {
            return known.fingerprint == peer.fingerprint;
        });
        // A known fingerprint keeps its place in the list and takes the new name, certificate and
        // address.
        if (same != peers.end())
            *same = peer;
        else
            peers.push_back(peer);
        return true;
    });
}

bool PairedPeers::remove(const std::string& fingerprint)
{
    return change([&fingerprint](std::vector<PairedPeer>& peers) {
        const auto before = peers.size();
        std::erase_if(peers,
                      [&](const PairedPeer& peer) { return peer.fingerprint == fingerprint; });
        return peers.size() != before;
    });
}

} // namespace vantrope

/*
 * Keeps the user's destinations as numbered keys of the settings file and edits them as a vector.
 * The changing members of SavedPeers go through editPeers(), which reads the list and lets a
 * lambda edit it and write; the free functions do the same work on a list or file the caller
 * holds. The list is written whole, since removing one peer renumbers those after it. The current
 * destination is stored apart, as host and port without a name, so renaming or removing a peer
 * leaves it as it is.
 */
#include "config/SavedPeers.h"

#include "config/SettingsLocation.h"
#include "config/SettingsStore.h"
#include "platform/HostPortRules.h"
#include "platform/IniFile.h"
#include "platform/IntConvert.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <strings.h>

namespace vantrope {

namespace {

constexpr const char* kSection = "Peers";
constexpr const char* kDestination = "TCPINF";
// More entries than anyone keeps: a Count beyond it is a damaged file, not a list.
constexpr long kMaxPeers = 1000;

// Indexes count from 0 and the file's keys from 1: key("Host", 0) is "Host1".
std::string key(const char* what, std::size_t index)
{
    return what + std::to_string(index + 1);
}

// Drops blanks and tabs only. A line break at either end stays, and checkStorable() then refuses
// the value.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void checkStorable(SavedPeerError::Problem problem, const char* what, const std::string& value)
{
    // Without the cast, the bytes of a UTF-8 name would be negative where char is signed, and so
    // count as control characters.
    const bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    // Only a matching pair around the value counts: "a" in double quotes is refused, while a
    // single quote character at one end passes.
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    if (control || quoted || value.size() > IniFile::kMaxValueBytes)
        throw SavedPeerError(problem,
                             std::string(what) +
                                 " cannot be saved: it holds a control character, is quoted or is "
                                 "too long");
}

std::size_t storedCount(const IniContent& ini)
{
    try {
        const long count = strToInt(ini.value(kSection, "Count", "0"));
        // A Count of 1000 is still read; 1001, a negative number or text that is no number makes
        // the list empty.
        return count > 0 && count <= kMaxPeers ? static_cast<std::size_t>(count) : 0;
    } catch (const InvalidNumberError&) {
        return 0;
    }
}

IniFile settingsForWriting()
{
    const SettingsLocation location = settingsLocation();
    // A portable location is used as it stands; for the other kind the folder is created first, so
    // that the first write has somewhere to go.
    if (!location.portable)
        createSettingsFolder(location.path);
    return IniFile(location.path);
}

// Reads the list, lets change edit it and writes it back, settings failures as SettingsError.
void editPeers(const std::function<void(std::vector<SavedPeer>&, IniFile&)>& change)
{
    try {
        IniFile ini = settingsForWriting();
        std::vector<SavedPeer> peers = readSavedPeers(ini);
        // The lambda edits before it writes, so an edit that raises leaves the file unwritten.
        change(peers, ini);
    } catch (const SavedPeerError&) {
        // Passed on as it is: the handler below would catch it too, and the caller would lose
        // problem().
        throw;
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

// Raises instead of returning end(), so callers may dereference or erase the result at once.
// Adding to or erasing from peers can invalidate it.
std::vector<SavedPeer>::iterator named(std::vector<SavedPeer>& peers, const std::string& name)
{
    const auto at = std::find_if(peers.begin(), peers.end(),
                                 [&](const SavedPeer& peer) { return peer.name == name; });
    if (at == peers.end())
        throw SavedPeerError(SavedPeerError::Problem::NoSuchName,
                             "no saved peer is named '" + name + "'");
    return at;
}

void checkNameFree(const std::vector<SavedPeer>& peers, const std::string& name)
{
    if (std::any_of(peers.begin(), peers.end(),
                    [&](const SavedPeer& peer) { return peer.name == name; }))
        throw SavedPeerError(SavedPeerError::Problem::NameTaken,
                             "a saved peer is already named '" + name + "'");
}

// A host name with or without its final dot, regardless of case.
bool sameHost(std::string a, std::string b)
{
    for (std::string* host : {&a, &b})
        if (!host->empty() && host->back() == '.')
            host->pop_back();
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

std::vector<SavedPeer> readSavedPeers(const IniFile& ini)
{
    return readSavedPeers(ini.read());
}

std::vector<SavedPeer> readSavedPeers(const IniContent& ini)
{
    std::vector<SavedPeer> peers;
    const std::size_t count = storedCount(ini);
    for (std::size_t index = 0; index < count; ++index) {
        SavedPeer peer{ini.value(kSection, key("Name", index), ""),
                       ini.value(kSection, key("Host", index), ""),
                       ini.value(kSection, key("Port", index), "")};
        // A skipped entry leaves no gap in the vector, so the next write numbers the peers after
        // it anew. An empty port does not drop the entry.
        if (!peer.name.empty() && !peer.host.empty())
            peers.push_back(std::move(peer));
    }
    return peers;
}

std::vector<IniEntry> savedPeerEntries(const IniContent& before,
                                       const std::vector<SavedPeer>& peers)
{
    std::vector<IniEntry> entries;
    for (std::size_t index = 0; index < peers.size(); ++index) {
        entries.push_back({kSection, key("Name", index), peers[index].name});
        entries.push_back({kSection, key("Host", index), peers[index].host});
        entries.push_back({kSection, key("Port", index), peers[index].port});
    }
    // Count after the entries it lists, as an editor reading the file expects.
    entries.push_back({kSection, "Count", std::to_string(peers.size())});
    // With five peers before and three now, indexes 3 and 4 are emptied, which are the keys ending
    // in 4 and 5. Otherwise the removed peers' values would stay in the file beyond Count.
    for (std::size_t index = peers.size(); index < storedCount(before); ++index)
        for (const char* what : {"Name", "Host", "Port"})
            entries.push_back({kSection, key(what, index), ""});
    return entries;
}

void writeSavedPeers(IniFile& ini, const std::vector<SavedPeer>& peers)
{
    // The file is read again here, because the old Count decides how many leftover keys must be
    // emptied.
    ini.writeStrings(savedPeerEntries(ini.read(), peers));
}

void writeDestination(IniFile& ini, const SavedPeer& peer)
{
    ini.writeString(kDestination, "RemotoHost", peer.host);
    ini.writeString(kDestination, "RemotoPort", peer.port);
}

std::optional<SavedPeer> currentSavedPeer(const IniFile& ini, const std::vector<SavedPeer>& peers)
{
    const std::string host = ini.readString(kDestination, "RemotoHost", "");
    const std::string port = ini.readString(kDestination, "RemotoPort", "");
    // Host and port are compared as written, without regard to case rules or service names. Where
    // two peers share both, the first one is returned.
    for (const SavedPeer& peer : peers)
        if (peer.host == host && peer.port == port)
            return peer;
    return std::nullopt;
}

SavedPeer checkedPeer(SavedPeer peer)
{
    // Trimming comes before the checks, so a name made of blanks counts as missing and the later
    // checks see the value that will be stored.
    peer.name = trimmed(peer.name);
    peer.host = trimmed(peer.host);
    peer.port = trimmed(peer.port);
    using Problem = SavedPeerError::Problem;
    if (peer.name.empty() || peer.host.empty())
        throw SavedPeerError(Problem::NameOrHostMissing, "a saved peer needs a name and a host");
    checkStorable(Problem::NameNotStorable, "the name", peer.name);
    checkStorable(Problem::HostNotStorable, "the host", peer.host);
    checkStorable(Problem::PortNotStorable, "the port", peer.port);
    const char* badPort = "the port must be a service name or a number from 1 to 65535";
    try {
        // A port that resolves to 0 and one that cannot be resolved are reported as the same
        // problem.
        if (resolvePort(peer.port) == 0)
            throw SavedPeerError(Problem::BadPort, badPort);
    } catch (const InvalidNumberError&) {
        throw SavedPeerError(Problem::BadPort, badPort);
    }
    return peer;
}

SavedPeer addPeer(std::vector<SavedPeer>& peers, const SavedPeer& peer)
{
    // The name is compared after trimming, so " office " is refused where "office" is already in
    // the list.
    const SavedPeer checked = checkedPeer(peer);
    checkNameFree(peers, checked.name);
    peers.push_back(checked);
    return checked;
}

void renamePeer(std::vector<SavedPeer>& peers, const std::string& name, const std::string& newName)
{
    auto at = named(peers, name);
    // The work is done on a copy, so a check that raises leaves the list untouched. The whole peer
    // is checked, not just its name: a stored host or port that fails the rules also stops the
    // renaming.
    SavedPeer renamed = *at;
    renamed.name = newName;
    renamed = checkedPeer(renamed);
    // The peer's own name is in the list, so the check is skipped where the name comes out
    // unchanged, as when "office" is renamed to "office ".
    if (renamed.name != name)
        checkNameFree(peers, renamed.name);
    *at = renamed;
}

void removePeer(std::vector<SavedPeer>& peers, const std::string& name)
{
    peers.erase(named(peers, name));
}

bool announces(const FoundService& service, const SavedPeer& peer)
{
    // The saved port is text, so the announced number is compared in its decimal form, 9000 as
    // "9000".
    if (std::to_string(service.port) != peer.port)
        return false;
    return sameHost(service.hostName, peer.host) ||
           std::find(service.addresses.begin(), service.addresses.end(), peer.host) !=
               service.addresses.end();
}

std::vector<SavedPeer> SavedPeers::load() const
{
    try {
        // Reading does not create the settings folder; only the changing members do that, through
        // settingsForWriting().
        return readSavedPeers(IniFile(settingsFilePath()));
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

std::optional<SavedPeer> SavedPeers::current() const
{
    try {
        const IniFile ini(settingsFilePath());
        // Destination and list are read through the same IniFile, so both come from one settings
        // file.
        return currentSavedPeer(ini, readSavedPeers(ini));
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

void SavedPeers::add(const SavedPeer& peer) const
{
    // Checked before the settings are opened, so that an invalid peer is refused without creating
    // the folder. addPeer() checks again, which changes nothing in values already trimmed.
    const SavedPeer checked = checkedPeer(peer);
    editPeers([&](std::vector<SavedPeer>& peers, IniFile& ini) {
        addPeer(peers, checked);
        writeSavedPeers(ini, peers);
    });
}

void SavedPeers::rename(const std::string& name, const std::string& newName) const
{
    editPeers([&](std::vector<SavedPeer>& peers, IniFile& ini) {
        renamePeer(peers, name, newName);
        writeSavedPeers(ini, peers);
    });
}

void SavedPeers::remove(const std::string& name) const
{
    editPeers([&](std::vector<SavedPeer>& peers, IniFile& ini) {
        removePeer(peers, name);
        writeSavedPeers(ini, peers);
    });
}

void SavedPeers::choose(const std::string& name) const
{
    editPeers([&](std::vector<SavedPeer>& peers, IniFile& ini) {
        // named() raises for an unknown name before anything is written. The list itself is not
        // written back, since choosing does not alter it.
        writeDestination(ini, *named(peers, name));
    });
}

} // namespace vantrope

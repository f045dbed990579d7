#pragma once

#include "platform/Exceptions.h"
#include "platform/FoundService.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrope {

class IniContent;
class IniFile;
struct IniEntry;

// A destination the user keeps: a display name, and the host and port files go to. The port
// stays text, as RemotoPort does.
struct SavedPeer
{
    std::string name;
    std::string host;
    std::string port;

    bool operator==(const SavedPeer&) const = default;
};

// A peer that cannot be saved as asked: a name taken or unknown, a value the file cannot hold.
// what() says which, in English.
class SavedPeerError : public Exception
{
public:
    enum class Problem {
        NameOrHostMissing,
        NameNotStorable,
        HostNotStorable,
        PortNotStorable,
        BadPort,
        NameTaken,
        NoSuchName,
    };

    SavedPeerError(Problem problem, const std::string& what) : Exception(what), problem_(problem) {}

    // For the window's own words.
    Problem problem() const { return problem_; }

private:
    Problem problem_;
};

// The saved peers of an INI file's section Peers: Count=N and, for K from 1 to N, NameK, HostK
// and PortK. A Windows installation ignores the section. An entry without a name or host is
// left out; a missing or unreadable Count means none.
std::vector<SavedPeer> readSavedPeers(const IniFile& ini);
std::vector<SavedPeer> readSavedPeers(const IniContent& ini);
// The entries that put the list in place of the one in before; the keys of entries beyond it
// are emptied.
std::vector<IniEntry> savedPeerEntries(const IniContent& before,
                                       const std::vector<SavedPeer>& peers);
// Writes savedPeerEntries() in one write. Raises vantrope::Exception as IniFile::writeStrings.
void writeSavedPeers(IniFile& ini, const std::vector<SavedPeer>& peers);
// Makes peer the current destination: RemotoHost and RemotoPort of section TCPINF.
void writeDestination(IniFile& ini, const SavedPeer& peer);
// The saved peer that RemotoHost and RemotoPort name, if one does.
std::optional<SavedPeer> currentSavedPeer(const IniFile& ini, const std::vector<SavedPeer>& peers);

// Checks peer before it is saved: blanks around each value are dropped, then a name and host
// are needed, the port must give a port from 1 to 65535, and no value may hold a control
// character, surrounding quotes or more than the file keeps of a value. Raises SavedPeerError.
SavedPeer checkedPeer(SavedPeer peer);

// Edits of a list in memory, as the file's edits make them. Raise SavedPeerError, leaving peers
// as it was.
// Adds peer (checkedPeer()) at the end; its name must not be in the list yet. Returns it as added.
SavedPeer addPeer(std::vector<SavedPeer>& peers, const SavedPeer& peer);
void renamePeer(std::vector<SavedPeer>& peers, const std::string& name, const std::string& newName);
void removePeer(std::vector<SavedPeer>& peers, const std::string& name);

// Whether the announced service is the saved peer: the same port, on the peer's host by its
// mDNS name (with or without the final dot, regardless of case) or by one of its addresses.
bool announces(const FoundService& service, const SavedPeer& peer);

// The saved peers of the settings file that settingsLocation() names, each change read from
// the file and written back at once. Raises SettingsError when the file cannot be read or
// written, SavedPeerError as each says.
class SavedPeers
{
public:
    std::vector<SavedPeer> load() const;
    // The saved peer that is the current destination, if one is.
    std::optional<SavedPeer> current() const;

    // Adds peer (checkedPeer()) at the end; its name must not be saved yet.
    void add(const SavedPeer& peer) const;
    void rename(const std::string& name, const std::string& newName) const;
    void remove(const std::string& name) const;
    // Writes the peer's host and port as the current destination.
    void choose(const std::string& name) const;
};

} // namespace vantrope

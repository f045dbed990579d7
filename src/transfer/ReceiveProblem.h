#pragma once

#include <chrono>
#include <string>

namespace vantrope {

// Something a peer sent that did not end as a complete file. The texts are raw: whoever shows
// them passes them through printableText (names through printableName).
struct ReceiveProblem
{
    enum class Kind {
        NameRefused,       // the announced name cannot be stored; its content will be discarded
        NameBroken,        // the name connection ended by an error: no name pends
        NameDropped,       // a name whose content did not come in time
        ContentDiscarded,  // the content of a refused name, read and thrown away
        Incomplete,        // content that did not end with the peer's clean close
        LeftoverRemoved,   // name: a hidden temporary file an earlier receiver left; detail: its
                           // folder; bytes: its size
        Unserved,          // connections closed before their turn came (connections: how many)
        ConnectionRefused, // a connection closed, with a reset, before anything of it was taken
    };
    enum class Reason {
        TimedOut,           // seconds: how long nothing arrived
        NameTooSlow,        // seconds: the time a name line has from the connect
        ConnectionLost,     // detail: the system's text (a reset, for example)
        Stopped,            // the receiver was stopped
        WriteFailed,        // detail: the system's text (a full disk, for example)
        CannotStore,        // detail: the system's text; the file could not take its name
        NotBareName,        // not a bare file name, or not in code page 932
        NameTooLong,        // more than the name phase takes
        CannotCreate,       // detail: the system's text
        SaveFolderUnusable, // detail: the save folder's setting
        NoContent,          // seconds: how long the name waited for its content
        RefusedName,        // a discarded content: name holds the refused name
        LeftBehind,         // a receiver ended (a crash, a power cut) before it was done with it
        BelowReserve,       // a name: the free space is already below reserveBytes
        ReserveReached,     // content: stopped where it would take the free space below
                            // reserveBytes
        BelowInodeReserve,  // a name: the free inodes are already below reserveInodes
        // Refused connections:
        PlainFromPairedAddress, // plaintext from a paired peer's address; detail: its name
        PairedOnly,             // plaintext while only paired peers may send
        NotPaired,              // a TLS peer whose certificate is not paired, pairing not accepted
        PairingBusy,            // a pairing request while another one runs
        PairingTooSoon,         // seconds: a second pairing request from the address within this
        TooManyHandshakes,      // connections: how many TLS handshakes were already under way
        TlsFailed,              // detail: why the TLS handshake failed, in English
    };

    Kind kind = Kind::Incomplete;
    Reason reason = Reason::ConnectionLost;
    std::string peer{};   // the peer's address
    int peerPort = 0;     // of the connection the problem came on; 0 where none
    std::string name{};   // the file name, or the refused wire text converted where it converts
    long long bytes = 0;  // Incomplete: bytes kept; ContentDiscarded, LeftoverRemoved: thrown away
    std::string keptAs{}; // Incomplete: the name the bytes are kept under; empty when lost
    std::string detail{};
    int error = 0; // the errno behind a detail that is the system's text
    int seconds = 0;
    int connections = 0;
    // When the content connection came; unset for a problem of no content connection.
    std::chrono::system_clock::time_point startedAt{};
    unsigned long long reserveBytes = 0;  // BelowReserve, ReserveReached: the disk reserve
    unsigned long long reserveInodes = 0; // BelowInodeReserve: the inodes kept free
};

// A disk reserve as the lines give it: "512 MiB", "0.2 MiB".
std::string reserveText(unsigned long long bytes);

// Whether a save folder setting is as long as the settings file reads a value: a LocalDir
// written longer by hand was cut there.
bool saveFolderMayBeCut(const std::string& folder);

// One line in English for logs and the command line, with peer texts escaped.
std::string describeProblem(const ReceiveProblem& problem);
// Only why, in English, without the name and the peer.
std::string describeReason(const ReceiveProblem& problem);

} // namespace vantrope

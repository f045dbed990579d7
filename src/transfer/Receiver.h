#pragma once

#include "platform/AcceptedConnection.h"
#include "platform/AllowList.h"
#include "platform/ConnectionHandler.h"
#include "platform/DiskReserve.h"
#include "transfer/Collision.h"
#include "transfer/LinkPartRecords.h"
#include "transfer/NameLedger.h"
#include "transfer/PairedPeer.h"
#include "transfer/PairingWindow.h"
#include "transfer/PeerSessions.h"
#include "transfer/ReceiveProblem.h"
#include "transfer/RefusalReports.h"
#include "transfer/TlsSessions.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantrope {

class Sha256;

struct ReceivedFile
{
    std::string name; // UTF-8, as stored: the announced name, or a numbered one beside it
    std::string path; // save folder, "/", name
    long long bytes = 0;
    std::string sha256; // lower-case hex; empty unless ReceiverOptions::sha256
    std::string peer;   // the sender's address
    int peerPort = 0;   // of its content connection
    std::chrono::system_clock::time_point startedAt{}; // when the content connection came
    std::string peerName{}; // a paired peer's name over the link; empty on the plaintext wire
};

// What the receiver needs of the program around it. Every hook may be empty. Served by a
// TcpServer, "loop thread" is the server's event loop, where a hook that waits holds up every
// peer, "content thread" the thread that serves one content connection, and "TLS thread" the
// thread of one TLS connection, from its handshake to its end.
struct ReceiverHooks
{
    // The save folder, looked up for every name (loop thread).
    std::function<std::string()> saveFolder;
    // A file is complete under its name (content thread).
    std::function<void(const ReceivedFile& file)> fileReceived;
    // Something did not end as a complete file, or a connection was refused (loop, content or
    // TLS thread, or the receiver's own thread for a name whose content did not come).
    std::function<void(const ReceiveProblem& problem)> problem;
    // A connection from an address outside the allow list was closed with a reset; at most once
    // a minute per address (loop thread). address: dotted IPv4, or IPv6 text.
    std::function<void(const std::string& address)> senderRefused;
    // A paired peer's TLS connection, authenticated by its certificate (TLS thread). Returns
    // when the session is done; the connection is closed after, and ends by itself when the
    // receiver closes (its reads and writes are cancelled). Empty: closed at once.
    std::function<void(TlsConnection& connection, const PairedPeer& peer)> linkSession;
    // A pairing request: a TLS connection whose certificate is not paired, taken while pairing
    // is allowed, one at a time (TLS thread). The hook compares the peers' codes before it
    // trusts anything; as linkSession otherwise. Empty: no pairing request is taken.
    std::function<void(TlsConnection& connection)> pairingSession;
};

struct ReceiverOptions
{
    // The pieces content is copied in where the kernel cannot move it from the socket to the
    // file (no pipe to be had), and refused content is read in.
    std::size_t bufferSize = 1000;
    bool sha256 = false;
    // What the name phase takes at most, every byte counted. No file system takes a name this
    // long, so a longer one is refused without reading on.
    std::size_t maxNameBytes = 4096;
    // A name connection whose line is not complete this long after its accept is dropped, however
    // steadily its bytes trickle in.
    std::chrono::milliseconds nameTime = std::chrono::seconds(10);
    // A content connection that brings nothing for this long ends incomplete.
    std::chrono::milliseconds contentIdle = std::chrono::seconds(60);
    // A name whose content connection is not accepted within this is dropped, and the peer's
    // next connection is a name again. A Windows sender opens its content connection a second
    // after its name has closed; should its SYN be lost on a busy network, Windows sends it
    // again after its initial retransmission time-out, 3 s by default (1 s where it was lowered,
    // which then covers two losses within 4 s). So the content is accepted 4 s after the name,
    // and 5 s leave a second for the round trips and a loaded sender. Longer only widens the
    // window in which an orphaned name takes the next transfer's name for its content.
    std::chrono::milliseconds pendingName = std::chrono::seconds(5);

    // Who may send; admits everyone by default. Changeable later by setAllowList.
    AllowList allowFrom;
    // A name taken in the save folder: replaced, or kept with the new file numbered.
    Collision collision = Collision::Replace;
    // The free space receiving leaves on the save folder's file system, in MiB: nullopt for the
    // program's default (DiskReserve), 0 for none. The receiver's own default is none, so that
    // a receiver made without options fills the disk as it always did; the program and
    // vantrope-cli pass Options::reserveMiB, whose default is nullopt.
    std::optional<std::uint64_t> reserveMiB = 0;
    // Tests measure a file system of their own making here; by default fstatvfs.
    DiskReserve::Measure measureSpace;
    // The clock that paces refusal reports and pairing attempts; by default steady_clock::now.
    std::function<std::chrono::steady_clock::time_point()> clock;

    // This side's identity for TLS connections; null: no TLS, and a ClientHello is read as any
    // other name.
    std::shared_ptr<const TlsIdentity> identity;
    // The paired peers, asked at every connection that may be a name or is TLS; empty: none.
    std::function<PairedPeerList()> pairedPeers;
    // Plaintext from the address of a paired peer is refused unless this is set (a machine that
    // also runs a Windows installation). Changeable later.
    bool plainFromPaired = false;
    // Every plaintext transfer is refused: only paired peers may send. Changeable later.
    bool requirePairing = false;
    // TLS connections whose handshake has not ended; more are reset at once.
    int maxUnauthenticatedTls = 8;
    std::chrono::milliseconds tlsHandshakeTime = std::chrono::seconds(10);
    // Where the parts of files cut off on the link are remembered across runs, so that they
    // resume; empty: for this run only.
    std::string linkPartsFolder;
};

// Whether files may be saved in the folder: an absolute path of a folder there is.
bool usableSaveFolder(const std::string& folder);

// "refused connection from ADDR: not an allowed sender"
std::string describeRefusedSender(const std::string& address);

// The receiving side of the transfer protocol. Each peer address alternates between a name
// phase, which checks the announced name and prepares its file, and a content phase, which
// fills the file and puts it under its name once the peer has closed cleanly. Peers are kept
// apart: one peer's connections never pair with another's. The server serves one connection
// per address at a time, in the order accepted; the receiver relies on that order but not on
// the exclusion, which it keeps itself.
//
// Served by a TcpServer, the receiver has the name line read in the server's loop and takes a
// thread only for content. Whether a connection is a name or content is decided when its turn
// comes, and a name's pending time is judged by when its content connection was accepted, so
// time spent waiting for the turn never counts against it.
class Receiver : public ConnectionHandler
{
public:
    explicit Receiver(ReceiverHooks hooks, ReceiverOptions options = {});
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // The receiving rules, changed while receiving; each applies from the next connection (the
    // allow list), name (the reserve's check) or publication (collision) on.
    void setAllowList(AllowList allowFrom);
    void setCollision(Collision collision);
    void setReserveMiB(std::optional<std::uint64_t> reserveMiB);
    // From the next connection on.
    void setPlainFromPaired(bool allowed);
    void setRequirePairing(bool required);

    // Takes pairing requests for duration from now on (ReceiverHooks::pairingSession), at most
    // one at a time and one per address every PairingWindow::kAttemptGap.
    void allowPairing(std::chrono::steady_clock::duration duration);
    void stopPairing();
    bool pairingAllowed() const;
    // Ends every TLS connection (handshakes and sessions) and joins their threads; the server
    // is to be stopped first, so that no new one comes meanwhile.
    void closeTlsConnections();

    bool admits(const PeerAddress& address) override;
    void accepted(const PeerAddress& address) override;
    Service serviceFor(const PeerAddress& address, Clock::time_point acceptedAt) override;
    AfterOpening opened(UniqueFd& socket, const PeerAddress& address, Clock::time_point acceptedAt,
                        Opening opening) override;
    void linesRead(AcceptedConnection& connection, const LineRequest& request) override;
    void serve(AcceptedConnection& connection) override;
    void closedUnserved(const PeerAddress& address, int count) override;

    // Whether the next connection from this address is taken as content; waits while a
    // connection from there is being served.
    bool awaitingContent(const PeerAddress& address) const;

private:
    void namePhase(AcceptedConnection& client, const LineRequest& request, PeerSession& session,
                   const std::string& folder);
    void contentPhase(AcceptedConnection& client, PeerSession& session);
    enum class ContentEnd { Closed, ReadFailed, WriteFailed, ReserveReached };
    // Into the file in the kernel, with a copy for the hash when there is one; through a
    // buffer where the kernel cannot. No more than budget allows.
    ContentEnd moveContent(AcceptedConnection& client, IncomingFile& file, Sha256* hash,
                           DiskReserve::Budget& budget, int& error);
    ContentEnd copyContent(AcceptedConnection& client, IncomingFile& file, Sha256* hash,
                           DiskReserve::Budget& budget, int& error);
    void discardPhase(AcceptedConnection& client, PeerSession& session);
    // Fills in why a read ended with an error.
    void setReadFailure(const AcceptedConnection& client, ReceiveProblem& problem,
                        std::chrono::milliseconds limit) const;
    void report(const ReceiveProblem& problem) const;
    // Why a plaintext connection from address is refused; nullopt when it is not.
    std::optional<ReceiveProblem> plaintextRefusal(const PeerAddress& address) const;
    // A paired peer's drop over its link, under the rules in force (TLS thread): what
    // ReceiverHooks::linkSession does unless the program sets it.
    void serveLink(TlsConnection& connection, const PairedPeer& peer);

    ReceiverHooks hooks_;
    ReceiverOptions options_;
    mutable std::mutex rulesMutex_;
    std::shared_ptr<const AllowList> allowFrom_;
    std::atomic<Collision> collision_;
    DiskReserve reserve_;
    RefusalReports refusals_;
    RefusalReports plainRefusals_;
    std::atomic<bool> plainFromPaired_;
    std::atomic<bool> requirePairing_;
    PairingWindow pairing_;
    // Before the sessions, whose claims it outlives.
    NameLedger ledger_;
    PeerSessions sessions_;
    LinkPartRecords linkParts_;
    // Last: its threads call the hooks and the report, and end first.
    TlsSessions tls_;
};

} // namespace vantrope

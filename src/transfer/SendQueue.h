#pragma once

#include "platform/TcpClient.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"
#include "transfer/LinkSenderSession.h"
#include "transfer/PairedPeer.h"
#include "transfer/Sender.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrope {

// Where a drop goes, taken when the drop starts.
struct Destination
{
    std::string host;
    std::string port;
    std::string localHost; // empty: the system chooses the source address
};

// How far a drop has come, for a progress display.
struct SendProgress
{
    std::uint64_t drop = 0;
    std::size_t index = 0; // of the file in flight, from 0
    std::size_t count = 0; // files in the drop
    std::string name;      // bare name, UTF-8
    long long bytes = 0;
    long long size = 0;
    double bytesPerSecond = 0; // of the file in flight so far; 0 until it is known
    // The file waits for another transfer from this machine.
    bool waiting = false;
    // Set in the one call that tells: the file goes without waiting any longer for the
    // transfer ahead of it, which showed no progress for this long.
    std::chrono::milliseconds gaveUpWaitingAfter{0};
};

// A file of a drop that did not go while the rest of the drop went on: FileOpenError,
// NameNotRepresentableError, or a SendError of a kind that skips (see SendQueue).
struct SkippedFile
{
    std::string path;
    std::exception_ptr reason;
    std::size_t index = 0; // in the drop, from 0
};

struct DropOutcome
{
    // Sent: every file was tried, and those not in skipped went out whole.
    enum class Result { Sent, Failed, Cancelled };

    std::uint64_t drop = 0;
    Result result = Result::Sent;
    std::size_t filesSent = 0;
    std::size_t count = 0;
    // What stopped the drop before its end; null for a drop cancelled before it started.
    std::exception_ptr error;
    // The file error belongs to: the one in flight, or the first when the drop failed before
    // its first file.
    std::size_t stoppedAt = 0;
    // The files from this index on were never tried; with error set, stoppedAt + 1.
    std::size_t untriedFrom = 0;
    // In drop order.
    std::vector<SkippedFile> skipped;
    // What folders that went out left out of their archives, in drop order.
    std::vector<SkippedEntry> leftOut;
    // Non-zero when the drop's files went without waiting for their turn, since the transfer
    // ahead of them showed no progress for this long.
    std::chrono::milliseconds gaveUpWaitingAfter{0};
    // Over the private link: the paired peer's name, and what it told of each file offered or
    // to be offered, in drop order (a folder's files each). Empty on the plaintext wire, which
    // learns nothing of what the receiver did.
    std::string linkPeer;
    std::vector<LinkSendOutcome> linkFiles;
};

// A drop that goes over the private link to a paired peer.
struct LinkDrop
{
    std::uint64_t number = 0;
    std::vector<std::string> paths;
    Unsendable unsendable = Unsendable::Refuse;
    // Set by SendQueue::cancel(); the link's own waits watch it too.
    const std::atomic<bool>* cancel = nullptr;
    // Takes the session's reports of each file's content: they reach the progress hook as a
    // plaintext drop's do, at most every progress interval besides a file's start and end.
    std::function<void(const LinkProgress&)> progress;
};

struct SendQueueHooks
{
    // Called on the worker thread as each drop starts; may raise (settings, ports).
    std::function<Destination()> destination;
    // The worker thread's calls, at most every progressInterval and at the start and end of
    // each file.
    std::function<void(const SendProgress&)> progress;
    // Called on the worker thread after each file that went out whole.
    std::function<void(const FileTransfer&, std::size_t index, std::size_t count)> fileSent;
    // Called on the worker thread once per drop, in drop order.
    std::function<void(const DropOutcome&)> finished;

    // The paired peer at the drop's destination (worker thread); nullopt, or empty, for the
    // plaintext wire. A drop toward a paired peer goes over the private link and nothing else:
    // where the link cannot be opened the drop fails with the reason (LinkConnectError).
    std::function<std::optional<PairedPeer>(const Destination& destination)> pairedPeer;
    // This side's identity on the link; a drop toward a paired peer fails without one.
    std::shared_ptr<const TlsIdentity> identity;
    // Sends the drop over the open link (worker thread), filling in the outcome's counts and
    // lists as a plaintext drop does; raises to end the drop as failed. Empty: a drop toward a
    // paired peer fails.
    std::function<void(TlsConnection& link, const PairedPeer& peer, const LinkDrop& drop,
                       DropOutcome& outcome)>
        linkDrop;
};

// Sends drops one after the other on a worker thread of its own: a drop made while another is
// sent waits behind it. Within a drop, a file that cannot be opened, whose name cannot go, whose
// reading fails or that changes while it is sent is skipped, and so is one whose name or content
// the receiver refuses with a reset: the peer is reachable and the next file may go. Any other
// failure (a connection that cannot be made or breaks, a port that is no port, a cancel) ends
// the drop, and its remaining files are not sent. The hooks run on the worker thread and must
// not call back into the queue's destructor.
class SendQueue
{
public:
    SendQueue(SendQueueHooks hooks, SenderOptions options = {},
              std::chrono::milliseconds progressInterval = std::chrono::milliseconds(100));
    // Cancels what is sent and waiting, and waits for the worker.
    ~SendQueue();
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Queues a drop; returns its number: 1 for the queue's first drop, then counting up.
    // Callable from any thread.
    std::uint64_t enqueue(std::vector<std::string> paths,
                          Unsendable unsendable = Unsendable::Refuse);
    // Cuts off the file in flight (its content connection is reset) and drops everything that
    // waits; each ends with Result::Cancelled. Callable from any thread.
    void cancel();
    // Something is being sent or waits to be sent.
    bool busy() const;

private:
    struct Drop
    {
        std::uint64_t number;
        std::vector<std::string> paths;
        Unsendable unsendable;
    };

    void run();
    DropOutcome send(const Drop& drop);
    // The drop's files in order, once its destination is set; raises what ends the drop.
    void sendFiles(const Drop& drop, TcpClient& client, DropOutcome& outcome);
    // The drop over the private link to peer.
    void sendOverLink(const Drop& drop, TcpClient& client, const PairedPeer& peer,
                      DropOutcome& outcome);

    SendQueueHooks hooks_;
    SenderOptions options_;
    std::chrono::milliseconds progressInterval_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Drop> waiting_;
    std::uint64_t nextNumber_ = 1;
    std::uint64_t cancelledBelow_ = 0; // drops with a smaller number are cancelled
    bool sending_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancelFlag_{false};
    std::thread worker_; // last: starts once everything above is ready
};

} // namespace vantrope

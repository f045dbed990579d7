/*
 * Runs queued drops one after the other on a worker thread and turns what happens to each into a
 * DropOutcome. enqueue() appends under the mutex and wakes run(), which takes the front drop,
 * calls send() with the mutex released and hands the outcome to the finished hook. send() takes
 * the private link when the pairedPeer hook names a peer for the destination, and the plaintext
 * wire otherwise; a failure that ends the drop reaches it as an exception and is kept in the
 * outcome. Cancelling goes by drop number under the mutex, while the atomic cancelFlag_ carries
 * the request into the transfer in flight.
 */
#include "transfer/SendQueue.h"

#include "platform/Exceptions.h"
#include "platform/TcpClient.h"
#include "transfer/LinkConnect.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vantrope {

namespace {

using Clock = std::chrono::steady_clock;

// Turns the sender's per-block calls into SendProgress, at most one per interval besides the
// start and the end of a file.
class ProgressReporter
{
public:
    ProgressReporter(const SendQueueHooks& hooks, std::chrono::milliseconds interval,
                     std::uint64_t drop, std::size_t count)
        : hooks_(hooks), interval_(interval)
    {
        progress_.drop = drop;
        progress_.count = count;
    }

    void startFile(std::size_t index, const std::string& name)
    {
        progress_.index = index;
        progress_.name = name;
        progress_.bytes = progress_.size = 0;
        progress_.bytesPerSecond = 0;
        progress_.waiting = false;
        emit();
    }

    void waiting(bool waiting)
    {
        progress_.waiting = waiting;
        emit();
    }

    void gaveUpWaiting(std::chrono::milliseconds waited)
    {
        progress_.gaveUpWaitingAfter = waited;
        emit();
        // Cleared after the call, since progress_ is reused for the later reports and would repeat
        // it.
        progress_.gaveUpWaitingAfter = {};
    }

    void update(const FileTransfer& file)
    {
        // The name that goes out: a folder's is "FOLDER.zip".
        content(file.name, file.bytes, file.size, file.bytes == 0);
    }

    // A file over the link, whose content may start at a resumed part.
    void update(const LinkProgress& link)
    {
        // Over the link startFile() is called for the first path alone, so the index of later
        // files comes from here.
        if (link.start) {
            progress_.index = link.path;
            progress_.waiting = false;
            progress_.bytesPerSecond = 0;
        }
        content(link.file->name, static_cast<long long>(link.bytes),
                static_cast<long long>(link.file->bytes), link.start);
    }

private:
    void content(const std::string& name, long long bytes, long long size, bool first)
    {
        const Clock::time_point now = Clock::now();
        // The rate counts from where this run began: a file resumed at byte 400 that stands at 700
        // after 2 s gives (700 - 400) / 2 = 150 bytes per second, not 350.
        if (first) {
            contentStart_ = now;
            startBytes_ = bytes;
        }
        const bool last = bytes >= size;
        // A report dropped here loses nothing: byte counts are totals, so the next one that passes
        // covers it.
        if (!first && !last && now - lastEmitted_ < interval_)
            return;
        progress_.name = name;
        progress_.bytes = bytes;
        progress_.size = size;
        const double seconds = std::chrono::duration<double>(now - contentStart_).count();
        if (seconds > 0 && bytes > startBytes_)
            progress_.bytesPerSecond = static_cast<double>(bytes - startBytes_) / seconds;
        emit();
    }

    void emit()
    {
        // Taken before the hook runs, so the time a slow hook needs counts toward the interval.
        lastEmitted_ = Clock::now();
        if (hooks_.progress)
            hooks_.progress(progress_);
    }

    // Refers to the queue's own hooks; a reporter lives within one call on the worker thread,
    // which is joined before they are destroyed.
    const SendQueueHooks& hooks_;
    std::chrono::milliseconds interval_;
    SendProgress progress_;
    Clock::time_point contentStart_;
    long long startBytes_ = 0; // where the content of the file in flight started
    Clock::time_point lastEmitted_;
};

// The file's own fault, or the receiver's answer to this one file: the peer was reached and
// is still there for the next.
bool skipsFile(SendError::Kind kind)
{
    using Kind = SendError::Kind;
    // Without a default, a compiler can warn when a new kind is missing here; a value outside the
    // enum ends the drop.
    switch (kind) {
    case Kind::Read:
    case Kind::Changed:
    case Kind::NameRefused:
    case Kind::NotStored:
        return true;
    case Kind::NameConnect:
    case Kind::ContentConnect:
    case Kind::NameSend:
    case Kind::ContentSend:
    case Kind::Cancelled:
        return false;
    }
    return false;
}

} // namespace

SendQueue::SendQueue(SendQueueHooks hooks, SenderOptions options,
                     std::chrono::milliseconds progressInterval)
    : hooks_(std::move(hooks)), options_(std::move(options)), progressInterval_(progressInterval),
      worker_([this] { run(); })
{}

SendQueue::~SendQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        cancelledBelow_ = nextNumber_;
        // Set even with nothing in flight, unlike in cancel(): run() returns on stopping_ before
        // it would set the flag for another drop.
        cancelFlag_ = true;
    }
    wake_.notify_all();
    // A drop in flight still gets its finished call before the join returns, as run() looks at
    // stopping_ only between drops.
    worker_.join();
}

std::uint64_t SendQueue::enqueue(std::vector<std::string> paths, Unsendable unsendable)
{
    std::uint64_t number;
    {
        std::lock_guard lock(mutex_);
        // Numbered and queued under one lock, so the queue's order is the order of the numbers.
        number = nextNumber_++;
        waiting_.push_back(Drop{number, std::move(paths), unsendable});
    }
    wake_.notify_all();
    return number;
}

void SendQueue::cancel()
{
    std::lock_guard lock(mutex_);
    // With drop 1 in flight, 2 and 3 waiting and nextNumber_ at 4, this becomes 4. Drops 2 and 3
    // stay queued until run() takes them and finds 2 < 4 and 3 < 4; a drop 4 queued afterwards
    // goes out normally.
    cancelledBelow_ = nextNumber_;
    if (sending_)
        cancelFlag_ = true;
}

bool SendQueue::busy() const
{
    std::lock_guard lock(mutex_);
    return sending_ || !waiting_.empty();
}

void SendQueue::run()
{
    for (;;) {
        Drop drop;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // What still waits when the queue goes away is not reported: its owner is going.
            if (stopping_)
                return;
            drop = std::move(waiting_.front());
            waiting_.pop_front();
            // Set under the same lock as the removal from the queue, so cancel() and busy() see
            // the drop either waiting or in flight, never neither.
            sending_ = true;
            cancelFlag_ = drop.number < cancelledBelow_;
        }
        const DropOutcome outcome = send(drop);
        {
            std::lock_guard lock(mutex_);
            // Cleared before the finished hook, where busy() then tells only of drops still
            // waiting. The mutex is free there, so the hook may call enqueue() or cancel().
            sending_ = false;
        }
        if (hooks_.finished)
            hooks_.finished(outcome);
    }
}

void SendQueue::sendOverLink(const Drop& drop, TcpClient& client, const PairedPeer& peer,
                             DropOutcome& outcome)
{
    if (!hooks_.identity || !hooks_.linkDrop)
        throw LinkConnectError(LinkConnectError::Kind::Tls, peer.name,
                               "this program cannot send over the private link");
    ProgressReporter reporter(hooks_, progressInterval_, drop.number, drop.paths.size());
    // As on the plaintext wire: the first file is on its way while the link is made.
    if (!drop.paths.empty())
        reporter.startFile(0, bareName(drop.paths[0]));
    client.setConnectTimeout(options_.connectTimeout);
    client.setCancelFlag(&cancelFlag_);
    TlsOptions options;
    options.handshakeTimeout = options_.connectTimeout;
    options.stallTimeout = options_.stallTimeout;
    // The same flag goes to the TCP client and to the TLS options, so that a cancel reaches both
    // the connect and the handshake.
    options.cancel = &cancelFlag_;
    TlsConnection link = openLink(client, peer, *hooks_.identity, options);
    const LinkDrop linkDrop{drop.number, drop.paths, drop.unsendable, &cancelFlag_,
                            [&reporter](const LinkProgress& link) { reporter.update(link); }};
    hooks_.linkDrop(link, peer, linkDrop, outcome);
}

DropOutcome SendQueue::send(const Drop& drop)
{
    DropOutcome outcome;
    outcome.drop = drop.number;
    outcome.count = drop.paths.size();
    // A drop cancelled while it waited ends here, before the destination hook is asked, with no
    // error and untriedFrom at 0.
    if (cancelFlag_) {
        outcome.result = DropOutcome::Result::Cancelled;
        return outcome;
    }
    try {
        TcpClient client;
        if (hooks_.destination) {
            const Destination destination = hooks_.destination();
            client.setRemoteHost(destination.host);
            client.setRemotePort(destination.port);
            client.setLocalHost(destination.localHost);
            if (const auto peer =
                    hooks_.pairedPeer ? hooks_.pairedPeer(destination) : std::nullopt) {
                sendOverLink(drop, client, *peer, outcome);
                return outcome;
            }
        }
        sendFiles(drop, client, outcome);
    } catch (const SendError& error) {
        outcome.result = error.kind() == SendError::Kind::Cancelled ? DropOutcome::Result::Cancelled
                                                                    : DropOutcome::Result::Failed;
        outcome.error = std::current_exception();
    } catch (const LinkConnectError& error) {
        // A cancel on the way to the link shows in one of two forms: as the TLS kind, or as
        // ECANCELED from a connect that was cut off.
        const bool cancelled =
            error.tlsKind() == TlsError::Kind::Cancelled ||
            (error.kind() == LinkConnectError::Kind::Unreachable && error.error() == ECANCELED);
        outcome.result = cancelled ? DropOutcome::Result::Cancelled : DropOutcome::Result::Failed;
        outcome.error = std::current_exception();
    } catch (...) {
        // Also takes what the destination hook raises; an exception that left the worker thread
        // would end the program.
        outcome.result = DropOutcome::Result::Failed;
        outcome.error = std::current_exception();
    }
    // Of 3 files, a failure at index 1 gives 2; the min keeps an empty drop at 0. A cancel noticed
    // between files sets no error and keeps the index sendFiles() left.
    if (outcome.error)
        outcome.untriedFrom = std::min(outcome.stoppedAt + 1, outcome.count);
    return outcome;
}

void SendQueue::sendFiles(const Drop& drop, TcpClient& client, DropOutcome& outcome)
{
    ProgressReporter reporter(hooks_, progressInterval_, drop.number, drop.paths.size());
    // A copy for this drop, because the callbacks set below refer to this call's reporter and
    // outcome.
    SenderOptions options = options_;
    options.cancel = &cancelFlag_;
    options.progress = [&reporter](const FileTransfer& file) { reporter.update(file); };
    options.waiting = [&reporter](bool waiting) { reporter.waiting(waiting); };
    options.gaveUpWaiting = [&reporter, &outcome](std::chrono::milliseconds waited) {
        outcome.gaveUpWaitingAfter = waited;
        reporter.gaveUpWaiting(waited);
    };
    // One Sender for the whole drop: once it has given up waiting for a turn, the later files do
    // not wait that long again.
    Sender sender(client, options);
    for (std::size_t i = 0; i < drop.paths.size(); ++i) {
        // Set before the file is tried, so that an exception leaves send() the right index.
        outcome.stoppedAt = outcome.untriedFrom = i;
        if (cancelFlag_) {
            outcome.result = DropOutcome::Result::Cancelled;
            return;
        }
        reporter.startFile(i, bareName(drop.paths[i]));
        try {
            const FileTransfer file = sender.sendFile(drop.paths[i], drop.unsendable);
            ++outcome.filesSent;
            outcome.leftOut.insert(outcome.leftOut.end(), file.skipped.begin(), file.skipped.end());
            if (hooks_.fileSent)
                hooks_.fileSent(file, i, drop.paths.size());
        } catch (const FileOpenError&) {
            outcome.skipped.push_back({drop.paths[i], std::current_exception(), i});
        } catch (const NameNotRepresentableError&) {
            outcome.skipped.push_back({drop.paths[i], std::current_exception(), i});
        } catch (const SendError& error) {
            // Rethrown to send(), which ends the drop; the other kinds cost only this file and the
            // loop goes on.
            if (!skipsFile(error.kind()))
                throw;
            outcome.skipped.push_back({drop.paths[i], std::current_exception(), i});
        }
    }
    // The result stays Sent even when files were skipped, since each was tried.
    outcome.untriedFrom = drop.paths.size();
}

} // namespace vantrope

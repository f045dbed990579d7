#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/HistoryRecorder.h"
#include "cli/PeerDirectory.h"
#include "cli/ProgressLine.h"
#include "cli/SendFailure.h"
#include "cli/StopSignals.h"
#include "cli/UsageError.h"
#include "config/LinkSetup.h"
#include "config/PairedPeers.h"
#include "history/DropHistory.h"
#include "platform/Exceptions.h"
#include "platform/HostPortRules.h"
#include "platform/TlsIdentity.h"
#include "transfer/ByteCount.h"
#include "transfer/LinkConnect.h"
#include "transfer/LinkSenderSession.h"
#include "transfer/PrintableText.h"
#include "transfer/SendQueue.h"
#include "transfer/Sender.h"
#include "transfer/TlsChannel.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <variant>

namespace vantrope::cli {

namespace {

std::string filesText(long long files)
{
    return std::to_string(files) + (files == 1 ? " file" : " files");
}

// A drop toward a paired peer whose link could not be opened.
bool linkNeverOpened(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const LinkConnectError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Everything the worker prints goes through here, so that the progress line and the reports do
// not mix.
class Output
{
public:
    explicit Output(bool showProgress) : progress_(stderr, showProgress) {}

    void progress(std::size_t index, std::size_t count, const SendProgress& p)
    {
        std::lock_guard lock(mutex_);
        progress_.update(index, count, printableName(p.name), p.bytes, p.size);
    }

    void line(std::FILE* stream, const std::string& text)
    {
        std::lock_guard lock(mutex_);
        progress_.clear();
        std::fprintf(stream, "%s\n", text.c_str());
        std::fflush(stream);
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        progress_.clear();
    }

private:
    std::mutex mutex_;
    ProgressLine progress_;
};

// One run of the send command: what its worker thread reports, said on the terminal and kept
// in the history.
class SendRun
{
public:
    SendRun(const Arguments& parsed, const std::string& host, const std::string& port)
        : parsed_(parsed), host_(host), port_(port), paths_(parsed.operands),
          output_(::isatty(STDERR_FILENO) == 1),
          history_(!parsed.flag("--no-history"),
                   [this](const std::string& line) {
                       output_.line(stderr, "vantrope-cli send: " + line);
                   }),
          drop_(paths_)
    {}

    // The worker's word that the drop is done is doneSignal to waiter.
    SendQueueHooks hooks(pthread_t waiter, int doneSignal);
    bool finished() const { return finished_; }
    void clear() { output_.clear(); }
    std::size_t sent() const { return sent_; }
    bool whole() const { return sent_ == paths_.size() && !skippedAny_; }

private:
    void progress(const SendProgress& p);
    void fileSent(const FileTransfer& file, std::size_t index);
    void dropFinished(const DropOutcome& outcome);
    void failed(const std::string& path, const std::exception_ptr& error);
    // The paired peer at the destination, and this side's identity toward it.
    void findPairedPeer(SendQueueHooks& hooks);
    void linkDrop(TlsConnection& link, const PairedPeer& peer, const LinkDrop& drop,
                  DropOutcome& outcome);
    void linkFileDone(const LinkSendOutcome& file, std::size_t index, const std::string& peer);

    const Arguments& parsed_;
    const std::string host_;
    const std::string port_;
    const std::vector<std::string>& paths_;
    Output output_;
    HistoryRecorder history_;
    DropHistory drop_; // the worker thread's alone
    std::atomic<bool> finished_{false};
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> skippedAny_{false};
    std::vector<bool> linkFailed_; // per path: a file of it did not get stored
};

SendQueueHooks SendRun::hooks(pthread_t waiter, int doneSignal)
{
    // The files go as one drop, as from the window: a file that cannot be sent is reported and
    // the others still go, while a peer that cannot be reached ends the run.
    SendQueueHooks hooks;
    hooks.destination = [this] {
        drop_.setDestination(host_, port_);
        return Destination{host_, port_, parsed_.option("--source").value_or("")};
    };
    hooks.progress = [this](const SendProgress& p) { progress(p); };
    hooks.fileSent = [this](const FileTransfer& file, std::size_t index, std::size_t) {
        fileSent(file, index);
    };
    findPairedPeer(hooks);
    hooks.finished = [this, waiter, doneSignal](const DropOutcome& outcome) {
        dropFinished(outcome);
        finished_ = true;
        ::pthread_kill(waiter, doneSignal);
    };
    return hooks;
}

void SendRun::findPairedPeer(SendQueueHooks& hooks)
{
    std::vector<PairedPeer> peers;
    try {
        peers = PairedPeers(PairedPeers::defaultPath()).list();
    } catch (const Exception& error) {
        // No pins known here: a paired peer's receiver refuses the plaintext wire, and says so.
        output_.line(stderr, "vantrope-cli send: warning: " + printableText(error.what(), 1000));
        return;
    }
    if (peers.empty())
        return;
    try {
        hooks.identity = std::make_shared<const TlsIdentity>(
            TlsIdentity::loadOrCreate(TlsIdentity::defaultFolder()));
    } catch (const Exception& error) {
        // The drop toward a paired peer fails for want of it; never the plaintext wire.
        output_.line(stderr, "vantrope-cli send: warning: " + printableText(error.what(), 1000));
    }
    auto list = std::make_shared<const std::vector<PairedPeer>>(std::move(peers));
    routePairedDrops(hooks, [list] { return list; });
    hooks.linkDrop = [this](TlsConnection& link, const PairedPeer& peer, const LinkDrop& drop,
                            DropOutcome& outcome) { linkDrop(link, peer, drop, outcome); };
}

void SendRun::linkDrop(TlsConnection& link, const PairedPeer& peer, const LinkDrop& drop,
                       DropOutcome& outcome)
{
    linkFailed_.assign(paths_.size(), false);
    std::vector<bool> reached(paths_.size(), false);
    std::size_t index = 0;
    TlsChannel channel(link);
    LinkSenderSession session(
        channel,
        [&](const LinkSendOutcome& file) {
            index = dropPathIndex(paths_, file.path, index);
            reached[index] = true;
            linkFileDone(file, index, peer.name);
        },
        drop.progress, drop.cancel);
    const bool whole = session.send(drop.paths);
    for (std::size_t i = 0; i < paths_.size(); ++i)
        if (reached[i] && !linkFailed_[i]) {
            ++outcome.filesSent;
            ++sent_;
        }
    if (!whole) {
        // The files the broken link never reached.
        outcome.stoppedAt = outcome.untriedFrom = index + 1;
        for (std::size_t i = index + 1; i < paths_.size(); ++i)
            if (!reached[i])
                output_.line(stderr, "vantrope-cli send: " + printableName(paths_[i]) +
                                         ": not sent: the link to " + printableName(peer.name) +
                                         " broke");
        skippedAny_ = true;
    }
}

void SendRun::linkFileDone(const LinkSendOutcome& file, std::size_t index, const std::string& peer)
{
    if (auto entry = drop_.linkFileDone(file, index, std::chrono::system_clock::now()))
        history_.record(std::move(*entry));
    LinkSendOutcome shown = file;
    shown.name = printableName(file.name);
    shown.storedAs = printableName(file.storedAs);
    shown.reason = printableText(file.reason, 1000);
    const std::string line = describeOutcome(shown, printableName(peer));
    if (file.status != LinkSendOutcome::Status::Stored) {
        linkFailed_[index] = true;
        skippedAny_ = true;
        output_.line(stderr, "vantrope-cli send: " + line);
        return;
    }
    output_.line(stdout, line + (parsed_.flag("--sha256") ? " sha256:" + file.sha256 : ""));
}

void SendRun::progress(const SendProgress& p)
{
    drop_.progress(p, std::chrono::system_clock::now());
    if (p.gaveUpWaitingAfter.count() > 0)
        output_.line(stderr, "vantrope-cli send: warning: waited " +
                                 std::to_string(p.gaveUpWaitingAfter.count() / 1000) +
                                 " s for another transfer from this machine, which made no "
                                 "progress; sending without waiting for it");
    else if (p.waiting)
        output_.line(stderr, "vantrope-cli send: waiting for another transfer from this "
                             "machine to end");
    else
        output_.progress(p.index, p.count, p);
}

void SendRun::fileSent(const FileTransfer& file, std::size_t index)
{
    if (auto entry = drop_.fileSent(file, index, std::chrono::system_clock::now()))
        history_.record(std::move(*entry));
    // A folder's line counts the archive's bytes, as the receiver's does, and its files.
    std::string line = "sent " + printableName(file.name) + " (" + byteCount(file.bytes) +
                       (file.folder ? ", " + filesText(file.files) : "") + ")";
    if (!file.sha256.empty())
        line += " sha256:" + file.sha256;
    output_.line(stdout, line);
    for (const SkippedEntry& entry : file.skipped)
        output_.line(stderr, "vantrope-cli send: " + printableName(entry.path) +
                                 ": skipped: " + printableName(skippedEntryReason(entry)));
    if (!file.skipped.empty())
        skippedAny_ = true;
    ++sent_;
}

void SendRun::failed(const std::string& path, const std::exception_ptr& error)
{
    output_.line(stderr, "vantrope-cli send: " + printableName(path) + ": " +
                             printableName(failureText(error)));
}

void SendRun::dropFinished(const DropOutcome& outcome)
{
    for (const SkippedFile& skipped : outcome.skipped)
        failed(skipped.path, skipped.reason);
    if (!outcome.skipped.empty())
        skippedAny_ = true;
    if (linkNeverOpened(outcome.error)) {
        // Nothing went: every file fails with the reason, and none went in plaintext.
        for (const std::string& path : paths_)
            failed(path, outcome.error);
    } else if (outcome.error && outcome.stoppedAt < paths_.size()) {
        failed(paths_[outcome.stoppedAt], outcome.error);
        // The files after it were not tried.
        if (outcome.result == DropOutcome::Result::Failed && outcome.count > 1)
            output_.line(stderr, "vantrope-cli send: stopped, " +
                                     std::to_string(outcome.filesSent) + " of " +
                                     std::to_string(outcome.count) + " files sent");
    }
    for (HistoryEntry& entry : drop_.finished(outcome, std::chrono::system_clock::now()))
        history_.record(std::move(entry));
}

// The port is the same for every file: a text that gives no port is a wrong argument. Returns
// the exit status for one, or nothing.
std::optional<int> refusedPort(const std::string& port)
{
    try {
        if (resolvePort(port) == 0)
            throw InvalidNumberError(InvalidNumberError::Problem::ZeroPort, port);
    } catch (const InvalidNumberError& e) {
        std::fprintf(stderr, "vantrope-cli send: %s\n", portProblem("send", e).c_str());
        return 2;
    }
    return std::nullopt;
}

} // namespace

int runSend(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed =
        parseArguments(args, {"--host", "--port", "--source", "--to"},
                       {"--sha256", "--substitute", "--no-zip", "--no-history", "--help"}, error);
    if (!parsed)
        return usageError("send", error);
    if (parsed->flag("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto chosen =
        chosenPeer(*parsed, "send", "--host and --port, or --to, and at least one FILE are needed",
                   !parsed->operands.empty());
    if (const int* status = std::get_if<int>(&chosen))
        return *status;
    const auto& [host, port] = std::get<std::pair<std::string, std::string>>(chosen);
    if (const auto status = refusedPort(port))
        return *status;

    // Before any thread starts: only the wait below sees a stop, and the worker's word that the
    // drop is done.
    sigset_t stopSignals = blockStopSignals();
    const int doneSignal = blockDoneSignal(stopSignals);

    SendRun run(*parsed, host, port);
    SenderOptions options;
    options.sha256 = parsed->flag("--sha256");
    options.zipFolders = !parsed->flag("--no-zip");
    int interrupted = 0;
    {
        SendQueue queue(run.hooks(::pthread_self(), doneSignal), options);
        queue.enqueue(parsed->operands,
                      parsed->flag("--substitute") ? Unsendable::Replace : Unsendable::Refuse);
        while (!run.finished()) {
            const int signal = sigwaitinfo(&stopSignals, nullptr);
            if (signal > 0 && signal != doneSignal && !interrupted) {
                interrupted = signal;
                queue.cancel();
            }
        }
    }
    run.clear();
    if (interrupted) {
        std::fprintf(stderr, "vantrope-cli send: interrupted, %zu of %zu files sent\n", run.sent(),
                     parsed->operands.size());
        return 128 + interrupted;
    }
    return run.whole() ? 0 : 1;
}

} // namespace vantrope::cli

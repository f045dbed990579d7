#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/HistoryRecorder.h"
#include "cli/PeerDirectory.h"
#include "cli/ProgressLine.h"
#include "cli/SendFailure.h"
#include "cli/StopSignals.h"
#include "cli/UsageError.h"
#include "history/TransferRecords.h"
#include "platform/Exceptions.h"
#include "platform/HostPortRules.h"
#include "platform/TcpClient.h"
#include "transfer/ByteCount.h"
#include "transfer/PrintableText.h"
#include "transfer/SendQueue.h"
#include "transfer/Sender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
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

// How long send --to looks for a peer that no saved one names: as long as peers does.
constexpr std::chrono::seconds kFindWait{2};

std::string candidateLines(const std::vector<PeerEntry>& peers)
{
    std::string text;
    for (const PeerEntry& peer : peers)
        text += "\n  " + printableText(peer.name) + "  " + printableText(peer.host) + ":" +
                peer.port + (peer.saved ? " (saved)" : " (found)");
    return text;
}

// The host and port that --to NAME means, or the exit status after saying why there is none.
std::variant<std::pair<std::string, std::string>, int> peerByName(const std::string& name)
{
    PeerDirectory directory = lookForPeers(kFindWait);
    const std::vector<PeerEntry> matches = peersNamed(directory.peers, name);
    if (matches.size() == 1)
        return std::pair{connectHost(matches.front()), matches.front().port};
    reportDirectoryProblems("send", directory);
    if (matches.empty())
        std::fprintf(stderr, "vantrope-cli send: no peer is named '%s'%s%s\n",
                     printableText(name).c_str(),
                     directory.peers.empty() ? "" : "; the peers known are:",
                     candidateLines(directory.peers).c_str());
    else
        std::fprintf(stderr, "vantrope-cli send: '%s' may name several peers:%s\n",
                     printableText(name).c_str(), candidateLines(matches).c_str());
    return 2;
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
    auto host = parsed->option("--host");
    auto port = parsed->option("--port");
    const auto to = parsed->option("--to");
    if (to && (host || port))
        return usageError("send", "--to names the peer: give it without --host and --port");
    if ((!to && (!host || !port)) || parsed->operands.empty())
        return usageError("send", "--host and --port, or --to, and at least one FILE are needed");
    if (to) {
        auto chosen = peerByName(*to);
        if (const int* status = std::get_if<int>(&chosen))
            return *status;
        std::tie(host, port) = std::get<std::pair<std::string, std::string>>(chosen);
    }
    // The port is the same for every file: a text that gives no port is a wrong argument.
    try {
        if (resolvePort(*port) == 0)
            throw InvalidNumberError(InvalidNumberError::Problem::ZeroPort, *port);
    } catch (const InvalidNumberError& e) {
        std::fprintf(stderr, "vantrope-cli send: %s\n", portProblem("send", e).c_str());
        return 2;
    }

    // Before any thread starts: only the wait below sees a stop, and the worker's word that the
    // drop is done.
    sigset_t stopSignals = blockStopSignals();
    const int doneSignal = blockDoneSignal(stopSignals);
    const pthread_t waiter = ::pthread_self();

    const std::vector<std::string>& paths = parsed->operands;
    Output output(::isatty(STDERR_FILENO) == 1);
    std::atomic<bool> finished{false};
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> skippedAny{false};
    HistoryRecorder history(!parsed->flag("--no-history"), [&output](const std::string& line) {
        output.line(stderr, "vantrope-cli send: " + line);
    });
    // When the file in flight began; kept by the worker thread alone.
    std::size_t startedIndex = 0;
    std::chrono::system_clock::time_point startedAt = std::chrono::system_clock::now();
    // What the rows need of the command line, worked out before the first file goes.
    const int portNumber = resolvePort(*port);
    std::vector<std::string> absolutePaths;
    for (const std::string& path : paths) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(path, error);
        absolutePaths.push_back(error ? path : absolute.lexically_normal().string());
    }
    auto attempt = [&](std::size_t index) {
        const auto now = std::chrono::system_clock::now();
        return SendAttempt{index == startedIndex ? startedAt : now, absolutePaths[index], *host,
                           portNumber};
    };
    // Which files have a row; a drop that was cancelled records the files it never tried.
    std::vector<bool> recorded(paths.size(), false);
    auto recordFailure = [&](std::size_t index, const std::exception_ptr& error) {
        history.record(sendFailureEntry(attempt(index), error, std::chrono::system_clock::now()));
        recorded[index] = true;
    };

    // The files go as one drop, as from the window: a file that cannot be sent is reported and
    // the others still go, while a peer that cannot be reached ends the run.
    SendQueueHooks hooks;
    hooks.destination = [&] {
        return Destination{*host, *port, parsed->option("--source").value_or("")};
    };
    hooks.progress = [&](const SendProgress& p) {
        if (p.index != startedIndex) {
            startedIndex = p.index;
            startedAt = std::chrono::system_clock::now();
        }
        if (p.gaveUpWaitingAfter.count() > 0)
            output.line(stderr, "vantrope-cli send: warning: waited " +
                                    std::to_string(p.gaveUpWaitingAfter.count() / 1000) +
                                    " s for another transfer from this machine, which made no "
                                    "progress; sending without waiting for it");
        else if (p.waiting)
            output.line(stderr, "vantrope-cli send: waiting for another transfer from this "
                                "machine to end");
        else
            output.progress(p.index, p.count, p);
    };
    hooks.fileSent = [&](const FileTransfer& file, std::size_t index, std::size_t) {
        history.record(sentEntry(attempt(index), file, std::chrono::system_clock::now()));
        recorded[index] = true;
        // A folder's line counts the archive's bytes, as the receiver's does, and its files.
        std::string line = "sent " + printableName(file.name) + " (" + byteCount(file.bytes) +
                           (file.folder ? ", " + filesText(file.files) : "") + ")";
        if (!file.sha256.empty())
            line += " sha256:" + file.sha256;
        output.line(stdout, line);
        for (const SkippedEntry& entry : file.skipped)
            output.line(stderr, "vantrope-cli send: " + printableName(entry.path) +
                                    ": skipped: " + printableName(skippedEntryReason(entry)));
        if (!file.skipped.empty())
            skippedAny = true;
        ++sent;
    };
    hooks.finished = [&](const DropOutcome& outcome) {
        for (const SkippedFile& skipped : outcome.skipped) {
            output.line(stderr, "vantrope-cli send: " + printableName(skipped.path) + ": " +
                                    printableName(failureText(skipped.reason)));
            const auto at = std::find(paths.begin(), paths.end(), skipped.path);
            if (at != paths.end())
                recordFailure(static_cast<std::size_t>(at - paths.begin()), skipped.reason);
        }
        if (!outcome.skipped.empty())
            skippedAny = true;
        if (outcome.error) {
            // The files before the one that ended the drop all went or were skipped.
            const std::size_t failed =
                std::min(outcome.filesSent + outcome.skipped.size(), paths.size() - 1);
            output.line(stderr, "vantrope-cli send: " + printableName(paths[failed]) + ": " +
                                    printableName(failureText(outcome.error)));
            recordFailure(failed, outcome.error);
            // The files after it were not tried.
            if (outcome.result == DropOutcome::Result::Failed && outcome.count > 1)
                output.line(stderr, "vantrope-cli send: stopped, " +
                                        std::to_string(outcome.filesSent) + " of " +
                                        std::to_string(outcome.count) + " files sent");
        }
        if (outcome.result == DropOutcome::Result::Cancelled)
            for (std::size_t index = 0; index < paths.size(); ++index)
                if (!recorded[index])
                    recordFailure(index, nullptr);
        finished = true;
        ::pthread_kill(waiter, doneSignal);
    };
    SenderOptions options;
    options.sha256 = parsed->flag("--sha256");
    options.zipFolders = !parsed->flag("--no-zip");

    int interrupted = 0;
    {
        SendQueue queue(std::move(hooks), options);
        queue.enqueue(paths,
                      parsed->flag("--substitute") ? Unsendable::Replace : Unsendable::Refuse);
        while (!finished) {
            const int signal = sigwaitinfo(&stopSignals, nullptr);
            if (signal > 0 && signal != doneSignal && !interrupted) {
                interrupted = signal;
                queue.cancel();
            }
        }
    }
    output.clear();
    if (interrupted) {
        std::fprintf(stderr, "vantrope-cli send: interrupted, %zu of %zu files sent\n", sent.load(),
                     paths.size());
        return 128 + interrupted;
    }
    return sent == paths.size() && !skippedAny ? 0 : 1;
}

} // namespace vantrope::cli

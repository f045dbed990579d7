#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/HistoryRecorder.h"
#include "cli/ProgressLine.h"
#include "cli/SendFailure.h"
#include "history/TransferRecords.h"
#include "platform/Exceptions.h"
#include "platform/HostPortRules.h"
#include "platform/TcpClient.h"
#include "transfer/PrintableText.h"
#include "transfer/SendQueue.h"
#include "transfer/Sender.h"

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

namespace vantrope::cli {

namespace {

// The exceptions' texts end in a blank meant for the window's error box.
std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Why a file did not go, in the tool's words.
std::string failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SendError& e) {
        return sendErrorReason(e);
    } catch (const FileOpenError& e) {
        return "cannot open: " + trimmed(e.what());
    } catch (const NameNotRepresentableError& e) {
        return "name cannot be sent: " + trimmed(e.what());
    } catch (const std::exception& e) {
        return trimmed(e.what());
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

} // namespace

int runSend(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed = parseArguments(args, {"--host", "--port", "--source"},
                                 {"--sha256", "--no-history", "--help"}, error);
    if (!parsed) {
        std::fprintf(stderr, "vantrope-cli send: %s\n\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (parsed->flag("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto host = parsed->option("--host");
    const auto port = parsed->option("--port");
    if (!host || !port || parsed->operands.empty()) {
        std::fprintf(stderr,
                     "vantrope-cli send: --host, --port and at least one FILE are needed\n\n%s",
                     kUsage);
        return 2;
    }
    // The port is the same for every file: a text that gives no port is a wrong argument.
    try {
        if (resolvePort(*port) == 0)
            throw InvalidNumberError(zeroPortMessage(*port));
    } catch (const InvalidNumberError& e) {
        std::fprintf(stderr, "vantrope-cli send: bad port: %s\n",
                     printableText(trimmed(e.what())).c_str());
        return 2;
    }

    // Every thread started from here on inherits the blocked signals, so only the wait below
    // sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string>& paths = parsed->operands;
    const std::string peer = *host + ":" + *port;
    Output output(::isatty(STDERR_FILENO) == 1);
    std::atomic<std::size_t> finished{0};
    std::atomic<std::size_t> sent{0};
    HistoryRecorder history(!parsed->flag("--no-history"), [&output](const std::string& line) {
        output.line(stderr, "vantrope-cli send: " + line);
    });
    // When the file of the drop in startedDrop began; both kept by the worker thread alone.
    std::uint64_t startedDrop = 0;
    std::chrono::system_clock::time_point startedAt;
    // What the rows need of the command line, worked out before the first file goes.
    const int portNumber = resolvePort(*port);
    std::vector<std::string> absolutePaths;
    for (const std::string& path : paths) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(path, error);
        absolutePaths.push_back(error ? path : absolute.lexically_normal().string());
    }
    auto attempt = [&](std::uint64_t drop) {
        const auto now = std::chrono::system_clock::now();
        return SendAttempt{drop == startedDrop ? startedAt : now, absolutePaths[drop - 1], *host,
                           portNumber};
    };

    // One drop per file, so drop n is paths[n - 1]: a file that cannot be sent is reported and
    // the others still go.
    SendQueueHooks hooks;
    hooks.destination = [&] {
        return Destination{*host, *port, parsed->option("--source").value_or("")};
    };
    hooks.progress = [&](const SendProgress& p) {
        if (p.drop != startedDrop) {
            startedDrop = p.drop;
            startedAt = std::chrono::system_clock::now();
        }
        if (p.waiting)
            output.line(stderr, "vantrope-cli send: waiting for another transfer to " +
                                    printableName(peer));
        else
            output.progress(p.drop - 1, paths.size(), p);
    };
    hooks.fileSent = [&](const FileTransfer& file, std::size_t, std::size_t) {
        history.record(sentEntry(attempt(startedDrop), file, std::chrono::system_clock::now()));
        std::string line =
            "sent " + printableName(file.name) + " (" + std::to_string(file.bytes) + " bytes)";
        if (!file.sha256.empty())
            line += " sha256:" + file.sha256;
        output.line(stdout, line);
        ++sent;
    };
    hooks.finished = [&](const DropOutcome& outcome) {
        if (outcome.result != DropOutcome::Result::Sent)
            history.record(sendFailureEntry(attempt(outcome.drop), outcome.error,
                                            outcome.error ? failureText(outcome.error)
                                                          : "cancelled before it started",
                                            std::chrono::system_clock::now()));
        if (outcome.error)
            output.line(stderr, "vantrope-cli send: " + printableName(paths[outcome.drop - 1]) +
                                    ": " + printableName(failureText(outcome.error)));
        ++finished;
    };
    SenderOptions options;
    options.sha256 = parsed->flag("--sha256");

    int interrupted = 0;
    {
        SendQueue queue(std::move(hooks), options);
        for (const std::string& path : paths)
            queue.enqueue({path});
        const timespec slice{0, 100 * 1000 * 1000};
        while (finished < paths.size()) {
            const int signal = sigtimedwait(&stopSignals, nullptr, &slice);
            if (signal > 0 && !interrupted) {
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
    return sent == paths.size() ? 0 : 1;
}

} // namespace vantrope::cli

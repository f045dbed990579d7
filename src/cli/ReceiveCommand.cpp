#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/HistoryRecorder.h"
#include "cli/PairingPrompt.h"
#include "cli/StopSignals.h"
#include "cli/UsageError.h"
#include "config/LinkSetup.h"
#include "config/Options.h"
#include "history/TransferRecords.h"
#include "platform/Exceptions.h"
#include "platform/FolderOpener.h"
#include "platform/HostName.h"
#include "platform/HostPortRules.h"
#include "platform/ServiceAnnouncement.h"
#include "platform/TlsIdentity.h"
#include "transfer/ByteCount.h"
#include "transfer/PrintableText.h"
#include "transfer/ReceiveBurst.h"
#include "transfer/ReceiveService.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <utility>

namespace vantrope::cli {

namespace {

// Content is read in larger pieces than the window's receiver uses: fewer system calls.
constexpr std::size_t kReceiveBuffer = 64 * 1024;
// Files that complete less than this apart are one burst, as in the window.
constexpr std::chrono::seconds kBurstGap{3};

std::mutex outputMutex;

void report(std::FILE* stream, const std::string& line)
{
    std::lock_guard lock(outputMutex);
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// An option value that is not allowed, as a wrong argument.
void badValue(const std::string& option, const std::string& value, const std::string& allowed)
{
    std::fprintf(stderr, "vantrope-cli receive: %s '%s': allowed is %s\n", option.c_str(),
                 printableText(value).c_str(), allowed.c_str());
}

// --allow, --collision and --reserve into options; false after reporting a value that is not
// allowed.
bool readReceivingOptions(const Arguments& parsed, ReceiverOptions& options)
{
    // As the window's default: 512 MiB, or 5 % of the file system where that is less.
    options.reserveMiB = std::nullopt;
    bool good = true;
    if (const auto allow = parsed.option("--allow")) {
        std::vector<OptionProblem> problems;
        options.allowFrom = readAllowList(*allow, problems);
        for (const OptionProblem& problem : problems)
            badValue("--allow", problem.value, problem.allowed);
        good = problems.empty();
    }
    if (const auto collision = parsed.option("--collision")) {
        if (const auto value = readCollision(*collision))
            options.collision = *value;
        else
            badValue("--collision", *collision, kCollisionAllowed), good = false;
    }
    if (const auto reserve = parsed.option("--reserve")) {
        if (const auto value = readReserveMiB(*reserve))
            options.reserveMiB = *value;
        else
            badValue("--reserve", *reserve, kReserveAllowed), good = false;
    }
    return good;
}

// The files a receive reports, said on the terminal and kept in the history; with --open, the
// folder opens at the first file of a burst, as the window does, not at every file.
class ReceiveReports
{
public:
    ReceiveReports(const Arguments& parsed, std::string folder)
        : folder_(std::move(folder)), open_(parsed.flag("--open")),
          sha256_(parsed.flag("--sha256")), pairing_(parsed.flag("--pairing")), burst_(kBurstGap),
          history_(!parsed.flag("--no-history"),
                   [](const std::string& line) { report(stderr, "vantrope-cli receive: " + line); })
    {}

    // identity: this side's, for pairing requests; null takes none.
    ReceiverHooks hooks(std::shared_ptr<const TlsIdentity> identity)
    {
        ReceiverHooks hooks;
        hooks.saveFolder = [this] { return folder_; };
        hooks.fileReceived = [this](const ReceivedFile& file) { fileReceived(file); };
        hooks.problem = [this](const ReceiveProblem& problem) {
            if (auto entry =
                    receiveProblemEntry(problem, folder_, std::chrono::system_clock::now()))
                history_.record(std::move(*entry));
            report(stderr, describeProblem(problem));
        };
        hooks.senderRefused = [this](const std::string& address) {
            history_.record(refusedSenderEntry(address, std::chrono::system_clock::now()));
            report(stderr, describeRefusedSender(address));
        };
        if (pairing_ && identity)
            hooks.pairingSession = [identity](TlsConnection& connection) {
                pairingRequest(connection, *identity);
            };
        return hooks;
    }

private:
    void fileReceived(const ReceivedFile& file)
    {
        history_.record(receivedEntry(file, std::chrono::system_clock::now()));
        if (open_) {
            std::lock_guard lock(burstMutex_);
            const ReceiveBurst::File burstFile{folder_, file.name, file.peer, file.bytes,
                                               file.startedAt};
            if (burst_.fileReceived(burstFile, ReceiveBurst::Clock::now()).openFolder)
                openFolder(folder_);
        }
        // A folder's file over the link is named by its path in the save folder.
        const std::string prefix = folder_ + "/";
        const std::string name =
            file.path.starts_with(prefix) ? file.path.substr(prefix.size()) : file.name;
        std::string line = "received " + printableName(name) + " (" + byteCount(file.bytes) + ")";
        if (!file.peerName.empty())
            line += " from " + printableName(file.peerName);
        if (sha256_ && !file.sha256.empty())
            line += " sha256:" + file.sha256;
        report(stdout, line);
    }

    // One request at a time: the receiver takes no other while this one waits for the user.
    static void pairingRequest(TlsConnection& connection, const TlsIdentity& identity)
    {
        const std::string address = peerAddressText(connection.socket());
        const PairingSessionResult outcome = answerPairingRequest(
            connection, identity,
            [&](const std::string& code, const PairingPeer& peer, const std::string&) {
                report(stdout, "pairing request from " + address + " (" +
                                   printableName(peerNameOr(peer, address)) + "): code " + code);
                return readYes();
            });
        if (outcome.result.state == Pairing::State::Paired)
            report(stdout, pairedLine(peerNameOr(outcome.peer, address), outcome.peer.fingerprint));
        else
            report(stderr, "vantrope-cli receive: not paired with " + address + ": " +
                               printableText(pairingFailure(outcome.result), 1000));
    }

    const std::string folder_;
    const bool open_;
    const bool sha256_;
    const bool pairing_;
    std::mutex burstMutex_;
    ReceiveBurst burst_;
    HistoryRecorder history_;
};

// The port, the receiving options and the save folder checked; the exit status for a wrong
// one, or nothing.
std::optional<int> refusedArguments(const Arguments& parsed, const std::string& port,
                                    const std::string& dir, ReceiverOptions& options)
{
    // A port text that gives no port is a wrong argument; one that cannot be bound is not.
    try {
        resolvePort(port);
    } catch (const InvalidNumberError& e) {
        std::fprintf(stderr, "vantrope-cli receive: %s\n", portProblem("receive", e).c_str());
        return 2;
    }
    if (!readReceivingOptions(parsed, options))
        return 2;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr,
                     "vantrope-cli receive: save folder '%s' does not exist or is not a folder\n",
                     dir.c_str());
        return 1;
    }
    return std::nullopt;
}

// Announces the receiver while it lives, saying on stdout under which name and on stderr why
// not. Withdrawn when it goes.
class Announcer
{
public:
    Announcer(const std::string& name, std::uint16_t port)
        : loop_([](const AvahiLoop::Status& status) {
              if (!status.available)
                  report(stderr, "vantrope-cli receive: announcing is unavailable (" +
                                     status.reason + "); it starts when the Avahi daemon does");
          }),
          announcement_(loop_, {[](const std::string& used) {
                                    report(stdout, "announced as " + printableText(used));
                                },
                                [](const std::string& reason) {
                                    report(stderr,
                                           "vantrope-cli receive: cannot announce: " + reason);
                                }})
    {
        announcement_.announce({name.empty() ? machineDisplayName() : name, port, {}});
    }

private:
    AvahiLoop loop_;
    ServiceAnnouncement announcement_;
};

// This user's identity and paired peers, so that paired peers' TLS connections are taken on the
// same port. Without an identity only the plaintext wire is received, which is said once.
void readLinkOptions(const Arguments& parsed, ReceiverOptions& options)
{
    options.plainFromPaired = parsed.flag("--allow-plain-from-paired");
    options.requirePairing = parsed.flag("--paired-only");
    try {
        useUserLink(options);
    } catch (const std::exception& error) {
        report(stderr, std::string("vantrope-cli receive: no TLS from paired peers: ") +
                           printableText(error.what(), 1000));
    }
}

} // namespace

int runReceive(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed = parseArguments(
        args, {"--port", "--dir", "--allow", "--collision", "--reserve", "--announce"},
        {"--open", "--sha256", "--no-history", "--pairing", "--allow-plain-from-paired",
         "--paired-only", "--help"},
        error);
    if (!parsed || !parsed->operands.empty())
        return usageError("receive", parsed ? "unexpected argument" : error);
    if (parsed->flag("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::string port = parsed->option("--port").value_or("");
    const auto dir = parsed->option("--dir");
    if (!dir)
        return usageError("receive", "--dir is required");
    ReceiverOptions options;
    if (const auto status = refusedArguments(*parsed, port, *dir, options))
        return *status;

    // Before any thread starts: only sigwait below sees a stop.
    const sigset_t stopSignals = blockStopSignals();

    // A folder given relative to where the command runs; the receiver takes absolute ones only.
    std::error_code ec;
    ReceiveReports reports(*parsed, std::filesystem::canonical(*dir, ec).string());
    options.bufferSize = kReceiveBuffer;
    options.sha256 = parsed->flag("--sha256");
    readLinkOptions(*parsed, options);

    ReceiveService service(reports.hooks(options.identity), options);
    try {
        service.listen(port);
    } catch (const InvalidNumberError& e) {
        std::fprintf(stderr, "vantrope-cli receive: %s\n", e.what());
        return 1;
    }
    if (!service.isListening()) {
        std::fprintf(stderr, "vantrope-cli receive: cannot listen on port '%s'%s\n", port.c_str(),
                     service.errorString().empty() ? "" : (": " + service.errorString()).c_str());
        return 1;
    }
    // Open while the command runs.
    if (parsed->flag("--pairing"))
        service.receiver().allowPairing(std::chrono::hours(24 * 365 * 100));
    report(stdout, "listening on 0.0.0.0:" + std::to_string(service.port()));
    std::optional<Announcer> announcer;
    if (const auto name = parsed->option("--announce"))
        announcer.emplace(*name, service.port());

    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Withdrawn first, so that nobody finds a receiver that no longer takes files.
    announcer.reset();
    // Closing ends the connections in service: a file being received is kept as NAME.part.
    service.close();
    return 0;
}

} // namespace vantrope::cli

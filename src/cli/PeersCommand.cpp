/*
 * Lists the known peers and settles which host and port another command is to connect to. runPeers
 * prints what lookForPeers returns, as JSON lines or as a table, with pairing data in the JSON
 * only. chosenPeer checks the options and hands a --to name to peerByName, which searches a fresh
 * directory and yields one peer or an exit status. Problems go to stderr, so the listing on stdout
 * stays fit for scripts.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/PeerDirectory.h"
#include "cli/UsageError.h"
#include "config/PairedPeers.h"
#include "platform/Exceptions.h"
#include "platform/IntConvert.h"
#include "transfer/PeerPin.h"
#include "transfer/PrintableText.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace vantrope::cli {

namespace {

constexpr int kDefaultWaitSeconds = 2;
// The message for a bad --wait in runPeers spells this limit out, so the two must change together.
constexpr int kMaxWaitSeconds = 3600;

std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

// An entry with neither mark would read as "saved"; lookForPeers sets at least one of them.
std::string source(const PeerEntry& peer)
{
    if (peer.found && peer.saved)
        return "found,saved";
    return peer.found ? "found" : "saved";
}

std::string jsonLine(const PeerEntry& peer, const std::vector<PairedPeer>& pins)
{
    // Null means that no pairing was matched by the host or the addresses. Both "paired" and
    // "fingerprint" come from this pointer, so they cannot disagree.
    const PairedPeer* pin = pinOf(peer.host, peer.addresses, pins);
    // This json type sorts its keys, so the printed line begins with "addresses", not with "name".
    const nlohmann::json line{{"name", peer.name},
                              {"host", peer.host},
                              {"port", peer.port},
                              {"addresses", peer.addresses},
                              {"found", peer.found},
                              {"saved", peer.saved},
                              {"paired", pin != nullptr},
                              {"fingerprint", pin ? nlohmann::json(pin->fingerprint) : nullptr}};
    // Names come from the network: what is not UTF-8 shows as U+FFFD.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// NAME, HOST:PORT, ADDRESSES and SOURCE as aligned columns, texts from the network escaped.
void printTable(const std::vector<PeerEntry>& peers)
{
    std::vector<std::vector<std::string>> rows;
    for (const PeerEntry& peer : peers) {
        // A host with a colon is an IPv6 address; the brackets keep its last group apart from the
        // port that follows.
        const std::string host =
            peer.host.find(':') == std::string::npos ? peer.host : "[" + peer.host + "]";
        rows.push_back({printableText(peer.name), printableText(host + ":" + peer.port),
                        printableText(peer.addresses.empty() ? "-" : joined(peer.addresses, ",")),
                        source(peer)});
    }
    // The widths are taken from the escaped texts, as printed. Measuring before the escaping would
    // push the columns out of line, since an escaped text can be longer.
    std::vector<std::size_t> widths(4, 0);
    for (const auto& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    for (const auto& row : rows) {
        std::string line;
        // The last column is left out, so lines do not end in blanks. The 2 is the gap after the
        // widest cell.
        for (std::size_t column = 0; column + 1 < row.size(); ++column)
            line += row[column] + std::string(widths[column] - row[column].size() + 2, ' ');
        std::printf("%s%s\n", line.c_str(), row.back().c_str());
    }
}

// How long send --to looks for a peer that no saved one names: as long as peers does.
constexpr std::chrono::seconds kFindWait{2};

// Each entry starts with its own line break, so the result can follow a message directly, and no
// peers give an empty text.
std::string candidateLines(const std::vector<PeerEntry>& peers)
{
    std::string text;
    for (const PeerEntry& peer : peers)
        text += "\n  " + printableText(peer.name) + "  " + printableText(peer.host) + ":" +
                peer.port + (peer.saved ? " (saved)" : " (found)");
    return text;
}

} // namespace

// The host and port that --to NAME means, or the exit status after saying why there is none.
std::variant<std::pair<std::string, std::string>, int> peerByName(const std::string& command,
                                                                  const std::string& name)
{
    // The search of the network comes before any name is compared, so a saved name has to wait for
    // it too.
    PeerDirectory directory = lookForPeers(kFindWait);
    const std::vector<PeerEntry> matches = peersNamed(directory.peers, name);
    // peersNamed returns more than one peer only when no name matched exactly, so typing a name in
    // its exact case settles the choice between "Desk" and "desk".
    if (matches.size() == 1)
        return std::pair{connectHost(matches.front()), matches.front().port};
    // A directory problem is told only when the lookup failed, where it may explain why; with a
    // match it would be noise.
    reportDirectoryProblems(command, directory);
    if (matches.empty())
        std::fprintf(stderr, "vantrope-cli %s: no peer is named '%s'%s%s\n", command.c_str(),
                     printableText(name).c_str(),
                     directory.peers.empty() ? "" : "; the peers known are:",
                     candidateLines(directory.peers).c_str());
    else
        std::fprintf(stderr, "vantrope-cli %s: '%s' may name several peers:%s\n", command.c_str(),
                     printableText(name).c_str(), candidateLines(matches).c_str());
    return 2;
}

std::variant<std::pair<std::string, std::string>, int> chosenPeer(const Arguments& parsed,
                                                                  const std::string& command,
                                                                  const std::string& needed,
                                                                  bool operandsGiven)
{
    const auto host = parsed.option("--host");
    const auto port = parsed.option("--port");
    const auto to = parsed.option("--to");
    // Even one of --host and --port beside --to is refused, so neither is silently ignored.
    if (to && (host || port))
        return usageError(command, "--to names the peer: give it without --host and --port");
    // Missing operands are refused here, before the lookup, so the user does not wait for the
    // network only to get a usage error.
    if ((!to && (!host || !port)) || !operandsGiven)
        return usageError(command, needed);
    if (to)
        return peerByName(command, *to);
    // Without --to the checks above let only a call with both options through, so both hold a
    // value.
    return std::pair{*host, *port};
}

// The two problems are independent and both may be told. The exit status is left to the caller.
void reportDirectoryProblems(const std::string& command, const PeerDirectory& directory)
{
    if (directory.savedProblem)
        std::fprintf(stderr, "vantrope-cli %s: cannot read the saved peers: %s\n", command.c_str(),
                     directory.savedProblem->c_str());
    if (directory.unavailable)
        std::fprintf(stderr,
                     "vantrope-cli %s: finding peers is unavailable (%s); peers can still be "
                     "reached by address\n",
                     command.c_str(), directory.unavailable->c_str());
}

int runPeers(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed = parseArguments(args, {"--wait"}, {"--json", "--help"}, error);
    if (!parsed || !parsed->operands.empty())
        return usageError("peers", parsed ? "unexpected argument" : error);
    if (parsed->flag("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int seconds = kDefaultWaitSeconds;
    if (const auto wait = parsed->option("--wait")) {
        try {
            seconds = strToInt(*wait);
        } catch (const InvalidNumberError&) {
            // A text that is no number takes the same path as one out of range: "abc" becomes -1
            // and is refused with the message that 3601 gets. Zero is allowed.
            seconds = -1;
        }
        if (seconds < 0 || seconds > kMaxWaitSeconds)
            return usageError("peers", "bad --wait '" + printableText(*wait) +
                                           "': a whole number of seconds from 0 to 3600");
    }
    const PeerDirectory directory = lookForPeers(std::chrono::seconds(seconds));
    reportDirectoryProblems("peers", directory);
    std::vector<PairedPeer> pins;
    try {
        // An unreadable pairing list does not stop the command: pins stays empty and the peers are
        // still listed.
        pins = PairedPeers(PairedPeers::defaultPath()).list();
    } catch (const Exception& failure) {
        std::fprintf(stderr, "vantrope-cli peers: cannot read the paired peers: %s\n",
                     printableText(failure.what(), 1000).c_str());
    }
    if (parsed->flag("--json"))
        for (const PeerEntry& peer : directory.peers)
            std::printf("%s\n", jsonLine(peer, pins).c_str());
    else
        printTable(directory.peers);
    // The status is 0 even when finding was unavailable or a list could not be read; only stderr
    // tells that the listing may be incomplete.
    return 0;
}

} // namespace vantrope::cli

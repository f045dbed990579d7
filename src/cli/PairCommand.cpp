/*
 * Pairs this machine with a peer: it settles which peer is meant, connects with the own identity,
 * and lets the user compare a code. runPair gets host and port from chosenPeer and passes them to
 * pair(), which gives requestPairing a callback that shows the code and returns the answer. A
 * pairing that was turned down and one that broke off with an Exception both end in status 1.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/PairingPrompt.h"
#include "cli/UsageError.h"
#include "platform/Exceptions.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"
#include "transfer/PairingConnect.h"
#include "transfer/PrintableText.h"

#include <cstdio>
#include <tuple>

namespace vantrope::cli {

namespace {

int pair(const std::string& host, const std::string& port, const std::string& source)
{
    const TlsIdentity identity = TlsIdentity::loadOrCreate(TlsIdentity::defaultFolder());
    TlsConnection connection = connectForPairing(host, port, identity, nullptr, source);
    const std::string address = peerAddressText(connection.socket());
    const PairingSessionResult outcome = requestPairing(
        connection, identity, [](const std::string& code, const PairingPeer&, const std::string&) {
            std::printf("code: %s\nDo the codes match? [y/N]\n", code.c_str());
            // readYes reads the descriptor directly, which does not flush stdout. Without this the
            // question could stay in the buffer while the time to answer runs out.
            std::fflush(stdout);
            return readYes();
        });
    if (outcome.result.state != Pairing::State::Paired) {
        std::fprintf(stderr, "vantrope-cli pair: not paired: %s\n",
                     printableText(pairingFailure(outcome.result), 1000).c_str());
        return 1;
    }
    std::printf("%s\n",
                pairedLine(peerNameOr(outcome.peer, address), outcome.peer.fingerprint).c_str());
    return 0;
}

} // namespace

int runPair(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed = parseArguments(args, {"--host", "--port", "--source", "--to"}, {"--help"}, error);
    if (!parsed || !parsed->operands.empty())
        return usageError("pair", parsed ? "unexpected argument" : error);
    if (parsed->flag("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto chosen = chosenPeer(*parsed, "pair", "--host and --port, or --to, are needed");
    // An int means that chosenPeer has already told the user what was wrong, so only its status is
    // passed on.
    if (const int* status = std::get_if<int>(&chosen))
        return *status;
    // The names refer into chosen, which outlives the call and the error message below.
    const auto& [host, port] = std::get<std::pair<std::string, std::string>>(chosen);
    try {
        return pair(host, port, parsed->option("--source").value_or(""));
    } catch (const Exception& failure) {
        std::fprintf(stderr, "vantrope-cli pair: %s:%s: %s\n", printableText(host).c_str(),
                     printableText(port).c_str(), printableText(failure.what(), 1000).c_str());
        return 1;
    }
}

} // namespace vantrope::cli

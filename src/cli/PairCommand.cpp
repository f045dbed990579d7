#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/PairingPrompt.h"
#include "cli/UsageError.h"
#include "platform/Exceptions.h"
#include "platform/SystemError.h"
#include "platform/TcpClient.h"
#include "platform/TlsConnection.h"
#include "platform/TlsIdentity.h"
#include "transfer/PrintableText.h"

#include <cstdio>
#include <tuple>

namespace vantrope::cli {

namespace {

// The TLS connection a pairing starts on: the peer's certificate is taken as it is, since the
// codes the users compare are what decides whether it is trusted.
TlsConnection connectForPairing(const std::string& host, const std::string& port,
                                const std::string& source, const TlsIdentity& identity)
{
    TcpClient client;
    client.setLocalHost(source);
    client.setRemoteHost(host);
    client.setRemotePort(port);
    if (!client.connect())
        throw Exception("cannot connect: " + systemErrorText(client.lastError()));
    TlsOptions options;
    // The users take their time to compare the codes.
    options.stallTimeout = kConfirmTime + std::chrono::seconds(30);
    return TlsConnection::connect(client.takeSocket(), identity, TlsPeerCheck::unauthenticated(),
                                  options);
}

int pair(const std::string& host, const std::string& port, const std::string& source)
{
    const TlsIdentity identity = TlsIdentity::loadOrCreate(TlsIdentity::defaultFolder());
    TlsConnection connection = [&] {
        try {
            return connectForPairing(host, port, source, identity);
        } catch (const TlsError& error) {
            if (error.kind() == TlsError::Kind::RefusedByPeer)
                throw Exception("the peer takes no pairing request now (" +
                                std::string(error.what()) + ")");
            throw;
        }
    }();
    const std::string address = peerAddressText(connection.socket());
    const PairingSessionResult outcome = runPairingSession(
        connection, Pairing::Role::Initiator, identity.fingerprint(), ownPeerName(),
        [](const std::string& code, const PairingPeer&) {
            std::printf("code: %s\nDo the codes match? [y/N]\n", code.c_str());
            std::fflush(stdout);
            return readYes();
        },
        [&](const PairingPeer& peer) { storePin(peer, address); });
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
    if (const int* status = std::get_if<int>(&chosen))
        return *status;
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

#include "Arguments.h"
#include "Commands.h"
#include "ProgressLine.h"

#include "platform/Exceptions.h"
#include "platform/TTcpClient.h"
#include "transfer/Sender.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace vantrope::cli {

namespace {

// Larger than the window's 512-byte blocks: fewer system calls for the same bytes on the wire.
constexpr std::size_t kSendBlock = 64 * 1024;

void fail(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "vantrope-cli send: %s: %s\n", path.c_str(), reason.c_str());
}

// The exceptions' texts end in a blank meant for the window's error box.
std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Says what became of a transfer that raised nothing; true when the file arrived whole.
bool report(const std::string& path, const FileTransfer& transfer, const std::string& peer)
{
    if (!transfer.nameSent) {
        fail(path, "peer " + peer + " unreachable, nothing sent");
    } else if (!transfer.contentConnected) {
        fail(path, "peer " + peer + " unreachable for the content after the name was sent");
    } else if (!transfer.contentSent) {
        fail(path, "connection reset after " + std::to_string(transfer.bytes) + " of " +
                       std::to_string(transfer.size) + " bytes");
    } else {
        std::string line =
            "sent " + transfer.name + " (" + std::to_string(transfer.bytes) + " bytes)";
        if (!transfer.sha256.empty())
            line += " sha256:" + transfer.sha256;
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        return true;
    }
    return false;
}

} // namespace

int runSend(const std::vector<std::string>& args)
{
    std::string error;
    auto parsed = parseArguments(args, {"--host", "--port"}, {"--sha256", "--help"}, error);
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
    std::signal(SIGPIPE, SIG_IGN);

    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1);
    SenderOptions options;
    options.blockSize = kSendBlock;
    options.sha256 = parsed->flag("--sha256");
    options.progress = [&progress](const FileTransfer& file) {
        progress.update(file.name, file.bytes, file.size);
    };
    TTcpClient client;
    client.SetRemoteHost(*host);
    client.SetRemotePort(*port);
    Sender sender(client, options);
    const std::string peer = *host + ":" + *port;

    bool allSent = true;
    for (const std::string& path : parsed->operands) {
        try {
            const FileTransfer transfer = sender.sendFile(path);
            progress.clear();
            allSent = report(path, transfer, peer) && allSent;
        } catch (const EConvertError& e) {
            // The port text is the same for every file, so none of them could go.
            progress.clear();
            std::fprintf(stderr, "vantrope-cli send: bad port: %s\n", trimmed(e.what()).c_str());
            return 1;
        } catch (const EFOpenError& e) {
            progress.clear();
            fail(path, "cannot open: " + trimmed(e.what()));
            allSent = false;
        } catch (const NameNotRepresentableError& e) {
            progress.clear();
            fail(path, "name cannot be sent: " + trimmed(e.what()));
            allSent = false;
        }
    }
    return allSent ? 0 : 1;
}

} // namespace vantrope::cli

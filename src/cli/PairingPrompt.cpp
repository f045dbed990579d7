/*
 * Reads a yes or no from standard input within a time limit and words the outcome of a pairing for
 * the user.
 */
#include "cli/PairingPrompt.h"

#include "platform/Fingerprint.h"
#include "transfer/PrintableText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace vantrope::cli {

// The deadline is fixed once and each poll gets only what is left of it, so slow typing or signals
// do not extend the limit. The end of the input closes the line like a newline, so a "y" without
// one still counts; a "y" left without either until the deadline does not.
bool readYes(std::chrono::milliseconds limit)
{
    // Byte by byte from the descriptor: nothing of a later answer is read ahead into a buffer.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // A negative timeout would make poll wait without end, so a passed deadline becomes 0,
        // which only looks whether input is there.
        const int ready = ::poll(&input, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || c == '\n')
            break;
        line += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A line ending in CR LF leaves the CR behind, and "yes\r" would otherwise count as no.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line == "y" || line == "yes";
}

std::string pairedLine(const std::string& name, const std::string& fingerprint)
{
    return "paired with " + printableText(name) + " (" + groupedFingerprint(fingerprint) + ")";
}

std::string pairingFailure(const PairingResult& result)
{
    switch (result.state) {
    case Pairing::State::Rejected:
        return result.rejectedByPeer ? "the peer's user did not confirm the codes"
                                     : "the codes were not confirmed here";
    case Pairing::State::Paired:
        return {};
    default:
        return result.failure.empty() ? "the pairing broke off" : result.failure;
    }
}

} // namespace vantrope::cli

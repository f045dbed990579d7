/*
 * Builds the messages for wrong arguments. usageError prints the message with the usage line that
 * usageLine picks for the command, and portProblem only returns a text, which a caller can pass on
 * as that message.
 */
#include "cli/UsageError.h"

#include "transfer/PrintableText.h"

#include <cstdio>

namespace vantrope::cli {

namespace {

// The ports each command takes, as the help says them.
constexpr const char* kReceivePorts = "PORT may be a number from 0 to 65535, a service name or "
                                      "empty (the system chooses)";
constexpr const char* kSendPorts = "PORT must be a service name or a number from 1 to 65535";

// Matches the command exactly; other text, the empty string included, gets the general line.
std::string usageLine(const std::string& command)
{
    if (command == "receive")
        return "vantrope-cli receive --port PORT --dir DIR [--open] [--sha256] [--no-history] "
               "[--allow LIST] [--collision replace|keep] [--reserve MIB] [--announce NAME]";
    if (command == "send")
        return "vantrope-cli send (--host HOST --port PORT | --to NAME) [--source ADDRESS] "
               "[--sha256] [--substitute] [--no-zip] [--no-history] FILE|DIR...";
    if (command == "history")
        return "vantrope-cli history [--json] [--limit N] [--since DATE]";
    if (command == "identity")
        return "vantrope-cli identity";
    if (command == "unpair")
        return "vantrope-cli unpair PEER";
    if (command == "peers")
        return "vantrope-cli peers [--json] [--wait SECONDS]";
    return "vantrope-cli receive|send|history|peers|identity [OPTION]...";
}

} // namespace

// The message is printed as it comes, so text typed by the user has to go through printableText
// first, as portProblem and main do.
int usageError(const std::string& command, const std::string& message)
{
    const std::string prefix = command.empty() ? "vantrope-cli" : "vantrope-cli " + command;
    std::fprintf(stderr, "%s: %s\nUsage: %s\nTry 'vantrope-cli --help' for more information.\n",
                 prefix.c_str(), message.c_str(), usageLine(command).c_str());
    return 2;
}

std::string portProblem(const std::string& command, const InvalidNumberError& error)
{
    // The parentheses around the choice are needed: + binds tighter than ?:, so without them the
    // whole joined text would become part of the condition.
    return "bad port '" + printableText(error.text()) +
           "': " + (command == "send" ? kSendPorts : kReceivePorts);
}

} // namespace vantrope::cli

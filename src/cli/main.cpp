#include "Commands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vantrope::cli {

const char* const kUsage =
    "Usage:\n"
    "  vantrope-cli receive --port PORT --dir DIR [--open] [--sha256]\n"
    "      Stores every file a peer sends into DIR. PORT may be a number, a service name or\n"
    "      empty (the system chooses). Prints \"listening on 0.0.0.0:N\" first, then one line\n"
    "      per stored file. SIGINT or SIGTERM stops it.\n"
    "  vantrope-cli send --host HOST --port PORT [--sha256] FILE...\n"
    "      Sends the files one after the other, as a drop onto the window does: per file the\n"
    "      name, a pause of one second, then the content. Prints \"sent NAME (N bytes)\" per\n"
    "      file that went out whole. A file that cannot be sent is reported on stderr and the\n"
    "      others still go; the exit status is then 1. Shows progress when stderr is a terminal.\n"
    "\n"
    "  --open     (receive) open the save folder in the file manager after each file\n"
    "  --sha256   also print the SHA-256 of each file's bytes, received or sent\n"
    "  --help     show this text\n";

} // namespace vantrope::cli

int main(int argc, char** argv)
{
    using namespace vantrope::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "receive")
        return runReceive(args);
    if (command == "send")
        return runSend(args);
    std::fprintf(stderr, "vantrope-cli: unknown command '%s'\n\n%s", command.c_str(), kUsage);
    return 2;
}

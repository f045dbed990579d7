/*
 * Chooses what the program does from its first argument and holds the help text that goes with it.
 * Help and version are answered right here; otherwise the command's name is taken off the list and
 * the rest goes to that command's run function, whose return value becomes the exit status of the
 * process. A missing or unknown command ends in usageError. Control passes through once, from top
 * to bottom, and nothing is kept between the steps.
 */
#include "cli/Commands.h"
#include "cli/UsageError.h"
#include "platform/DescriptorLimit.h"
#include "transfer/PrintableText.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vantrope::cli {

// One string, joined by the compiler from adjacent literals, so each line needs its own \n, and
// quotes and backslashes inside it are escaped. It is printed with fputs and must not become a
// printf format: it holds bare percent signs, as in "5 % of the file system's size". The unpair
// command prints it too, so the constant needs an extern declaration from a header; a const at
// namespace scope is otherwise local to its file. The short usage lines shown with errors are
// separate strings in usageLine and do not follow changes made here.
const char* const kUsage =
    "Usage:\n"
    "  vantrope-cli receive --port PORT --dir DIR [--open] [--sha256] [--no-history]\n"
    "                       [--allow LIST] [--collision replace|keep] [--reserve MIB]\n"
    "                       [--announce NAME] [--pairing] [--allow-plain-from-paired]\n"
    "                       [--paired-only]\n"
    "      Stores every file a peer sends into DIR. PORT may be a number from 0 to 65535, a\n"
    "      service name or empty (the system chooses). Prints \"listening on 0.0.0.0:N\" first,\n"
    "      then one line per stored file. SIGINT or SIGTERM stops it.\n"
    "  vantrope-cli send (--host HOST --port PORT | --to NAME) [--source ADDRESS] [--sha256]\n"
    "                   [--substitute] [--no-zip] [--no-history] FILE|DIR...\n"
    "      Sends the files one after the other, as a drop onto the window does: per file the\n"
    "      name, then, once the receiver has closed the name connection (at most a second\n"
    "      later), the content. Prints \"sent NAME (N bytes)\" per file that went out whole.\n"
    "      A file that cannot be opened, whose name cannot be sent or that the receiver\n"
    "      refuses is skipped and reported on stderr, and the others still go; a peer that\n"
    "      cannot be reached ends the run with \"stopped, N of M files sent\". The exit status\n"
    "      is then 1. A connection attempt gives up after 10 s, a send that makes no\n"
    "      progress after 30 s. A file that changes while it is sent is cut off with a reset\n"
    "      and reported. Transfers from this machine take turns, whatever their peer: while\n"
    "      another sender goes first, \"waiting for another transfer from this machine to\n"
    "      end\" is printed on stderr; one that makes no progress for 60 s is no longer\n"
    "      waited for, with a warning. SIGINT or SIGTERM cut the file in flight off with a reset "
    "(or end the wait)\n"
    "      and end the run with status 128 + the signal. Shows progress when stderr is a\n"
    "      terminal. PORT must be a service name or a number from 1 to 65535.\n"
    "      A folder DIR goes as one file, DIR.zip, built while it is sent (stored, UTF-8\n"
    "      names, Zip64 for large files), and its line is \"sent DIR.zip (N bytes, F files)\":\n"
    "      N counts the archive's bytes, as the receiver's line does, F the files in it.\n"
    "      Symbolic links that stay inside the folder are followed; links leading out of it,\n"
    "      entries whose names are not UTF-8, unreadable entries, sockets, FIFOs and devices\n"
    "      are left out, each reported on stderr as \"DIR/PATH: skipped: REASON\", and the\n"
    "      exit status is then 1. A folder whose own name is not UTF-8 goes only with\n"
    "      --substitute, and its archive's top folder is then named as the archive is.\n"
    "      Toward a paired peer (see pair) the whole drop goes over the private link, and\n"
    "      only there: the receiver answers every file, \"sent NAME (N bytes), stored as\n"
    "      STORED\" (or \"sent NAME (N bytes, resumed at M)\" where a cut-off part went on),\n"
    "      or on stderr \"NAME: refused by PEER: REASON\"; a folder goes as its files,\n"
    "      \"DIR/PATH\", and arrives as a folder. Where the link cannot be opened every file\n"
    "      fails with the reason, and nothing goes in plaintext.\n"
    "  vantrope-cli peers [--json] [--wait SECONDS]\n"
    "      Lists the peers that announce themselves on the local network (mDNS/DNS-SD through\n"
    "      the Avahi daemon) within SECONDS (default 2), and the peers saved in the window\n"
    "      program's settings file, one per line: NAME, HOST:PORT, the announced addresses\n"
    "      and whether it was found, saved or both (found,saved). Announced names and\n"
    "      addresses are hints; a saved peer's host and port always count. Without an Avahi\n"
    "      daemon one line on stderr says so and the saved peers are listed. Exit status 0,\n"
    "      also when nothing is found.\n"
    "  vantrope-cli history [--json] [--limit N] [--since DATE]\n"
    "      Prints the transfers that send and receive recorded, newest first: as aligned\n"
    "      columns, or with --json as one JSON object per line. DATE is an ISO 8601 date\n"
    "      (2026-12-31) or date-time (2026-12-31T18:30[:00]), local time unless it ends in Z\n"
    "      or an offset such as +09:00. The history is kept in\n"
    "      $XDG_STATE_HOME/vantrope/history.sqlite (~/.local/state/vantrope/history.sqlite).\n"
    "  vantrope-cli identity\n"
    "      Prints this user's identity toward paired peers: \"fingerprint: \" and the SHA-256\n"
    "      of its certificate in groups of four hex digits, then \"identity: \" and the file\n"
    "      that holds its key and certificate, $XDG_DATA_HOME/vantrope/identity.pem\n"
    "      (~/.local/share/vantrope/identity.pem, mode 0600). The first use makes it: an EC\n"
    "      P-256 key and a self-signed certificate that does not expire, shared with the\n"
    "      window program. Compare the fingerprint by eye with what a peer shows.\n"
    "  vantrope-cli pair (--host HOST --port PORT | --to NAME) [--source ADDRESS]\n"
    "      Pairs with the receiver at HOST:PORT (or the peer NAME, as send --to finds it),\n"
    "      which must run with --pairing: prints\n"
    "      \"code: 123 456\", asks \"Do the codes match? [y/N]\" and reads one line from\n"
    "      standard input. Once both users confirmed, prints \"paired with NAME (FINGERPRINT)\",\n"
    "      keeps the peer's pin in $XDG_DATA_HOME/vantrope/paired-peers.json and exits 0;\n"
    "      otherwise exits 1 with the reason. From then on send goes to that peer over the\n"
    "      private link only (TLS 1.3, both certificates pinned).\n"
    "  vantrope-cli unpair PEER\n"
    "      Removes the pin of the paired peer PEER: its fingerprint (the 64 hex digits, in\n"
    "      any case, with or without the blanks pair prints) or its name, as the paired peers\n"
    "      file or peers names it. Prints \"unpaired NAME (FINGERPRINT)\" and exits 0. From\n"
    "      then on send speaks the plaintext wire toward that peer's address again (no\n"
    "      pin); pair again to go back to the private link. No paired peer of that\n"
    "      fingerprint or name, or a paired peers file that cannot be read or written: the\n"
    "      reason (and the paired peers), exit 1; a name that several paired peers carry:\n"
    "      they are listed, exit 2 (give the fingerprint).\n"
    "\n"
    "  --open     (receive) open the save folder in the file manager once per burst of files\n"
    "  --allow    (receive) only these senders: comma-separated IPv4/IPv6 addresses, CIDR\n"
    "             ranges (192.168.1.0/24) and host names (resolved at the start); others are\n"
    "             refused with a reset and reported once a minute per address. Default: anyone\n"
    "  --collision (receive) a name that exists: replace it (default), or keep it and store the\n"
    "             new file as \"NAME (1).ext\", \"(2)\", ...\n"
    "  --reserve  (receive) MiB of free space always left on DIR's file system; a name is\n"
    "             refused below it, a content stops at it (kept as NAME.part); 0 turns it off.\n"
    "             Default: 512, or 5 % of the file system's size where that is less\n"
    "  --announce (receive) announce this receiver on the local network under NAME (empty:\n"
    "             the machine's host name) while it runs; a name another installation uses\n"
    "             becomes \"NAME #2\". Prints \"announced as NAME\" with the name in use\n"
    "  --to       (send) the peer of that name, saved or found (as peers lists them, the\n"
    "             saved one first); an unknown or ambiguous name is a wrong argument, and\n"
    "             the candidates are listed\n"
    "  --pairing  (receive) take pairing requests while it runs, one at a time, at most one\n"
    "             every 5 s from an address: each prints \"pairing request from ADDRESS (NAME):\n"
    "             code 123 456\" and reads one line from standard input, y to confirm\n"
    "  --allow-plain-from-paired  (receive) also take the plaintext wire from the address of\n"
    "             a paired peer (a machine that also runs a Windows installation); by default\n"
    "             it is refused with a reset, as an unpaired sender using that address\n"
    "  --paired-only  (receive) only paired peers may send: every plaintext transfer is\n"
    "             refused with a reset\n"
    "  --source   (send, pair) the local address to connect from, bound before connecting\n"
    "  --substitute  (send) send a name that code page 932 cannot hold, or that holds a\n"
    "             character receivers refuse (\\ / : * ? \" < > | or a control character), with\n"
    "             \"_\" for each such character, instead of skipping the file\n"
    "  --sha256   also print the SHA-256 of each file's bytes, received or sent\n"
    "  --no-zip   (send) refuse a folder, as any path that is not a regular file\n"
    "  --no-history  (send, receive) record nothing in the history\n"
    "  --json     (history, peers) one JSON object per line; for peers the keys name, host,\n"
    "             port, addresses (a list), found, saved, paired and fingerprint (the paired\n"
    "             peer's, last seen at one of its addresses; null when not paired)\n"
    "  --wait     (peers) how long to look, in whole seconds from 0 to 3600\n"
    "  --limit    (history) print at most N rows\n"
    "  --since    (history) only the transfers that started at DATE or later\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 when all went well, 1 when a file could not be sent, an entry of a folder\n"
    "was left out, the receiver could not start, the history could not be read or the identity\n"
    "could not be made or read, or a peer to unpair is not paired, 2 for wrong arguments (an\n"
    "unknown option, a missing value, a bad port, a bad date, a peer name that names no peer or\n"
    "several, a name to unpair that several paired peers carry).\n";

} // namespace vantrope::cli

// Nothing here catches exceptions, and one that left main would end the process without a proper
// exit status. A command therefore has to turn its expected failures into a message and a status
// itself, as runUnpair does for Exception. The statuses follow the last paragraph of the help: 0
// for success, 1 for a failure while working, 2 for wrong arguments, so a changed return value
// needs a look at that text as well.
int main(int argc, char** argv)
{
    using namespace vantrope::cli;
    // Stands ahead of the choice of command because each branch below returns as soon as its
    // command ends; placed later, it would not come before the work it is meant for.
    vantrope::raiseDescriptorLimit();
    // Skips the program's own name: for "vantrope-cli unpair Desk" the list is {"unpair", "Desk"}.
    // The strings are copies, so the commands can change or keep them without touching argv.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Has to come before the first use of args[0], which does not exist in an empty list. The
    // empty command name makes usageError print the plain program name and the general usage line,
    // and the status is 2.
    if (args.empty())
        return usageError("", "a command is needed");
    // Only the first argument is looked at, and whatever follows it is ignored. In "vantrope-cli
    // unpair --help" the first argument is the command, so the flag reaches runUnpair, which
    // prints the same text. Help that was asked for goes to stdout with status 0, while the usage
    // line of an error goes to stderr.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Like help, this is answered before any command is looked up. VANTROPE_VERSION has to be a
    // string, since it is printed through %s.
    if (args[0] == "--version") {
        std::printf("vantrope-cli %s\n", VANTROPE_VERSION);
        return 0;
    }
    // The name is copied before the erase, because erasing the first element moves the others down
    // and args[0] would then be the command's first option or operand. The commands rely on the
    // name being gone: runUnpair accepts exactly one operand, so a list that still began with
    // "unpair" would make "unpair Desk" fail as having an unexpected argument.
    const std::string command = args[0];
    args.erase(args.begin());
    // The names are compared whole and with their case, so "Send" or "rec" matches nothing, and
    // the order of these tests does not matter, not even for "pair" and "unpair". A new command
    // needs a branch here, its paragraph in kUsage and, for a usage line of its own, an entry in
    // usageLine.
    if (command == "receive")
        return runReceive(args);
    if (command == "send")
        return runSend(args);
    if (command == "history")
        return runHistory(args);
    if (command == "identity")
        return runIdentity(args);
    if (command == "pair")
        return runPair(args);
    if (command == "peers")
        return runPeers(args);
    if (command == "unpair")
        return runUnpair(args);
    // Reached by a misspelt command and also by an option put ahead of the command: in
    // "vantrope-cli --json peers" the first argument is "--json", which is then reported as the
    // unknown command. The text goes through printableText because it is whatever was typed and is
    // about to be shown on a terminal. usageError gets an empty command name, as there is no usage
    // line for an unknown one, and its status 2 becomes the exit status.
    return usageError("", "unknown command '" + vantrope::printableText(command) + "'");
}

/*
 * Runs the command-line program as child processes and checks what a user or script sees: exit
 * status, output lines and the files that arrive. A typical test starts a receiver with an empty
 * port, reads its "listening" line to learn the port the system chose, and only then can start a
 * sender toward it. It then waits for the sender, reads the receiver's report lines, compares the
 * saved files and ends the receiver with SIGTERM, which must give status 0. Where the connections
 * themselves matter, a RawListener stands in for the receiver, and the test accepts the name
 * connection first and the content connection after it.
 */
#include "platform/Sha256.h"

#include "ChildProcess.h"
#include "RawPeer.h"
#include "SmallFileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// Hashes the content the test itself holds, so that a printed digest is checked against the real
// bytes and not only against the digest of the other side.
std::string sha256Of(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hexDigest();
}

// The parts of a report line as printed. The byte count stays text, so it is compared with
// std::to_string of a size.
struct Reported
{
    std::string name;
    std::string bytes;
    std::string sha256;
};

// "<verb> NAME (N bytes) sha256:HEX"
std::optional<Reported> parseReport(const std::string& verb, const std::string& line)
{
    const std::string prefix = verb + " ";
    const std::string middle = " bytes) sha256:";
    // The last " (" opens the size, so a name that holds one itself stays whole: in "sent a
    // (1).txt (5 bytes) sha256:..." the name is "a (1).txt".
    const std::size_t open = line.rfind(" (");
    // Without an opening there is nothing to search from, and npos is passed on so that the one
    // check below covers both.
    const std::size_t close = open == std::string::npos ? open : line.find(middle, open);
    // The last condition guards the subtraction that follows: in "sent (5 bytes) sha256:..." the
    // opening is at 4 and the prefix is 5 long, so the length of the name would wrap around.
    if (line.rfind(prefix, 0) != 0 || close == std::string::npos || open < prefix.size())
        return std::nullopt;
    // For "sent notes.txt (24 bytes) sha256:..." the prefix is 5 long, open is 14 and close is 18:
    // the name is 9 characters from 5, the count 2 characters from 16, and the digest all that
    // follows the middle part.
    Reported reported{line.substr(prefix.size(), open - prefix.size()),
                      line.substr(open + 2, close - open - 2), line.substr(close + middle.size())};
    // A SHA-256 digest is 32 bytes, so 64 hex digits. Only the length is checked here; the digits
    // are left to the caller's comparison.
    if (reported.sha256.size() != 64)
        return std::nullopt;
    return reported;
}

// Splits at each newline and leaves it out. Text after the last newline is dropped, so an
// unfinished line does not count, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// The missing file stands between two good ones on the command line, so the files after it show
// that the run went on. The receiver's reports are read in the order of sending, which the loop
// relies on to pair them.
TEST(CliSendReceiveTest, FilesArriveByteIdenticalAndAMissingOneFailsTheRun)
{
    TempDir sendDir;
    TempDir saveDir;
    std::string binary(4u << 20, '\0');
    // Takes bits 11 to 18 of the product as the byte, so index 1 gives 0xef. The pattern repeats
    // only after 512 KiB, so a smaller block that is lost or misplaced shows up in the comparison,
    // as would a change to zeros or line ends.
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 2654435761u) >> 11);
    // Covers a CRLF next to a bare newline, a name with a space and a character outside ASCII, and
    // a file without content, which must still be reported and stored.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"notes.txt", "first line\r\nsecond line\n"},
        {"表 data.bin", binary},
        {"empty", ""},
    };
    for (const auto& [name, content] : files)
        writeFile(sendDir / name, content);
    const std::string missing = (sendDir / "missing.txt").string();

    ChildProcess receiver(
        {VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str(), "--sha256"});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string prefix = "listening on 0.0.0.0:";
    ASSERT_EQ(listening->rfind(prefix, 0), 0u) << *listening;
    const std::string port = listening->substr(prefix.size());

    ChildProcess sender({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port", port, "--sha256",
                         (sendDir / files[0].first).string(), missing,
                         (sendDir / files[1].first).string(), (sendDir / files[2].first).string()});
    // One file that cannot be opened makes the status 1 even though the other three arrive.
    EXPECT_EQ(sender.wait(60s), 1);
    EXPECT_EQ(sender.err(), "vantrope-cli send: " + missing + ": cannot open " + missing +
                                ": No such file or directory\n");
    const std::vector<std::string> sent = lines(sender.out());
    // Must hold before the loop, which indexes sent by the position in files.
    ASSERT_EQ(sent.size(), files.size()) << sender.out();

    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, content] = files[i];
        SCOPED_TRACE(name);
        const auto sentReport = parseReport("sent", sent[i]);
        const auto receivedLine = receiver.readLine(10s);
        ASSERT_TRUE(sentReport) << sent[i];
        ASSERT_TRUE(receivedLine);
        const auto receivedReport = parseReport("received", *receivedLine);
        ASSERT_TRUE(receivedReport) << *receivedLine;

        EXPECT_EQ(sentReport->name, name);
        EXPECT_EQ(receivedReport->name, name);
        EXPECT_EQ(sentReport->bytes, std::to_string(content.size()));
        EXPECT_EQ(receivedReport->bytes, sentReport->bytes);
        EXPECT_EQ(sentReport->sha256, sha256Of(content));
        EXPECT_EQ(receivedReport->sha256, sentReport->sha256);
        // Compared as a bool, so that a mismatch does not print 4 MiB of binary.
        EXPECT_TRUE(readFile(saveDir / name) == content);
    }

    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

// The receiver's one listener takes IPv6 too, and --host takes an IPv6 address.
TEST(CliSendReceiveTest, AFileGoesOverIpv6)
{
    if (!hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    TempDir sendDir;
    TempDir saveDir;
    const std::string content = "sent over ::1\r\n";
    writeFile(sendDir / "six.txt", content);
    ChildProcess receiver({VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string prefix = "listening on 0.0.0.0:";
    // The line names the IPv4 wildcard address although the same port is reached over ::1 below.
    ASSERT_EQ(listening->rfind(prefix, 0), 0u) << *listening;
    const std::string port = listening->substr(prefix.size());

    ChildProcess sender(
        {VANTROPE_CLI, "send", "--host", "::1", "--port", port, (sendDir / "six.txt").string()});
    EXPECT_EQ(sender.wait(60s), 0) << sender.err();
    const auto received = receiver.readLine(10s);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->rfind("received six.txt", 0), 0u) << *received;
    EXPECT_EQ(readFile(saveDir / "six.txt"), content);

    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

// A name that resolves to an IPv6 address alone is reached there. The receiver lets in only ::1,
// so a file that arrives came over IPv6.
TEST(CliSendReceiveTest, ANameWithOnlyAnIpv6AddressIsReached)
{
    if (!hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    TempDir dir;
    TempDir saveDir;
    // The only entry for this name is the IPv6 one, so the sender has no IPv4 address to fall back
    // on.
    writeFile(dir / "hosts", "::1 v6only.test\n");
    const std::string content = "by name over IPv6\r\n";
    writeFile(dir / "six.txt", content);
    ChildProcess receiver(
        {VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str(), "--allow", "::1"});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string prefix = "listening on 0.0.0.0:";
    ASSERT_EQ(listening->rfind(prefix, 0), 0u) << *listening;
    const std::string port = listening->substr(prefix.size());

    // The wrapper takes the hosts file and then the command to run with it.
    ChildProcess sender({WITH_HOSTS_FILE, (dir / "hosts").string(), VANTROPE_CLI, "send", "--host",
                         "v6only.test", "--port", port, (dir / "six.txt").string()});
    const int status = sender.wait(60s);
    // Status 77 is taken to mean that the wrapper could not set up its environment, with the
    // reason on stderr. It is neither of the statuses 0 and 1 that the send command gives for
    // success and failure, so it skips the test.
    if (status == 77)
        GTEST_SKIP() << sender.err();
    EXPECT_EQ(status, 0) << sender.err();
    const auto received = receiver.readLine(10s);
    ASSERT_TRUE(received) << receiver.err();
    EXPECT_EQ(received->rfind("received six.txt", 0), 0u) << *received;
    EXPECT_EQ(readFile(saveDir / "six.txt"), content);

    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

// On a system without IPv6 the receiver listens on IPv4 alone, and files arrive as ever.
TEST(CliSendReceiveTest, WithoutIpv6TheReceiverListensOnIpv4)
{
    TempDir sendDir;
    TempDir saveDir;
    const std::string content = "over IPv4 alone\r\n";
    writeFile(sendDir / "four.txt", content);
    ChildProcess receiver(
        {WITHOUT_IPV6, VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const auto listening = receiver.readLine(10s);
    // The exit status is asked for only when no line came: a receiver that listens does not end by
    // itself, so waiting for it would use up the time limit.
    if (!listening && receiver.wait(10s) == 77)
        GTEST_SKIP() << receiver.err();
    ASSERT_TRUE(listening) << receiver.err();
    const std::string prefix = "listening on 0.0.0.0:";
    ASSERT_EQ(listening->rfind(prefix, 0), 0u) << *listening;
    const std::string port = listening->substr(prefix.size());
    // Nothing takes IPv6 on that port: the listener is the IPv4 one.
    if (hasIpv6Loopback()) {
        // Checked only where ::1 works at all; elsewhere a failed connection would say nothing
        // about the listener.
        EXPECT_FALSE(rawConnectIpv6(static_cast<std::uint16_t>(std::stoi(port))));
    }

    ChildProcess sender({WITHOUT_IPV6, VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port", port,
                         (sendDir / "four.txt").string()});
    EXPECT_EQ(sender.wait(60s), 0) << sender.err();
    const auto received = receiver.readLine(10s);
    ASSERT_TRUE(received) << receiver.err();
    EXPECT_EQ(received->rfind("received four.txt", 0), 0u) << *received;
    EXPECT_EQ(readFile(saveDir / "four.txt"), content);

    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

// Wrong arguments exit with 2 and say what is wrong; a run that fails exits with 1.
std::string helpText()
{
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and so cannot stand
    // in a function that returns a string.
    ChildProcess help({VANTROPE_CLI, "--help"});
    EXPECT_EQ(help.wait(10s), 0);
    // As one line: the help wraps where a message does not.
    std::string text;
    // A run of spaces and newlines becomes one space and leading ones vanish, so "from 1 to", a
    // line break, an indent and "65535" can be found as "from 1 to 65535".
    for (const char c : help.out())
        if (c != '\n' && c != ' ')
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    return text;
}

// A wrong argument is said in one line, then the command's usage line and where the help is,
// not the whole help; a bad port says the range the help gives for that command.
TEST(CliSendReceiveTest, UsageErrorsExitWithTwoAndFailuresWithOne)
{
    // Stays open for the whole test, so the row that asks for its port finds it in use.
    RawListener busy;
    const std::string busyPort = std::to_string(busy.port());
    // What may follow the first line of stderr. Usage asks for the usage line and the hint;
    // Nothing and PortRange both ask for no more text, and PortRange also looks up the range from
    // the message in the help.
    enum class Then { Nothing, Usage, PortRange };
    const std::string sendPorts = "PORT must be a service name or a number from 1 to 65535";
    const std::string receivePorts =
        "PORT may be a number from 0 to 65535, a service name or empty (the system chooses)";
    // Rows with status 2 have arguments that are refused as such. The three with status 1 are well
    // formed and fail when used: a folder sent with --no-zip, a save folder that does not exist
    // and a port that is taken.
    const struct
    {
        std::vector<std::string> args;
        int status;
        std::string message; // the first line of stderr
        Then then;           // what follows it
    } cases[] = {
        {{"send", "--host", "127.0.0.1", "--port", "99999", "/dev/null"},
         2,
         "vantrope-cli send: bad port '99999': " + sendPorts,
         Then::PortRange},
        {{"send", "--host", "127.0.0.1", "--port", "0", "/dev/null"},
         2,
         "vantrope-cli send: bad port '0': " + sendPorts,
         Then::PortRange},
        {{"send", "--host", "127.0.0.1", "--port", "abc", "/dev/null"},
         2,
         "vantrope-cli send: bad port 'abc': " + sendPorts,
         Then::PortRange},
        {{"send", "--host", "127.0.0.1", "--port", "1", "--bogus", "/dev/null"},
         2,
         "vantrope-cli send: unknown option --bogus",
         Then::Usage},
        {{"send", "--host", "127.0.0.1", "--port", "1", "--no-zip", "/usr"},
         1,
         "vantrope-cli send: /usr: cannot open /usr: Is a directory",
         Then::Nothing},
        {{"send", "--host", "127.0.0.1", "--port", "1"},
         2,
         "vantrope-cli send: --host and --port, or --to, and at least one FILE are needed",
         Then::Usage},
        {{"send", "--host", "127.0.0.1", "/dev/null"},
         2,
         "vantrope-cli send: --host and --port, or --to, and at least one FILE are needed",
         Then::Usage},
        {{"send", "--to", "desk", "--port", "1", "/dev/null"},
         2,
         "vantrope-cli send: --to names the peer: give it without --host and --port",
         Then::Usage},
        {{"peers", "--wait", "-1"},
         2,
         "vantrope-cli peers: bad --wait '-1': a whole number of seconds from 0 to 3600",
         Then::Usage},
        {{"peers", "desk"}, 2, "vantrope-cli peers: unexpected argument", Then::Usage},
        {{"receive", "--port", "70000", "--dir", "/"},
         2,
         "vantrope-cli receive: bad port '70000': " + receivePorts,
         Then::PortRange},
        {{"receive", "--port", "-1", "--dir", "/"},
         2,
         "vantrope-cli receive: bad port '-1': " + receivePorts,
         Then::PortRange},
        {{"receive", "--dir", "/", "--port"},
         2,
         "vantrope-cli receive: option --port needs a value",
         Then::Usage},
        {{"receive", "--port", ""}, 2, "vantrope-cli receive: --dir is required", Then::Usage},
        {{"receive", "--port", "", "--dir", "/nonexistent-folder"},
         1,
         "vantrope-cli receive: save folder '/nonexistent-folder' does not exist or is not a "
         "folder",
         Then::Nothing},
        {{"receive", "--port", busyPort, "--dir", "/"},
         1,
         "vantrope-cli receive: cannot listen on port '" + busyPort + "': Address already in use",
         Then::Nothing},
        {{"history", "now"}, 2, "vantrope-cli history: unexpected argument", Then::Usage},
        {{}, 2, "vantrope-cli: a command is needed", Then::Usage},
        {{"fetch"}, 2, "vantrope-cli: unknown command 'fetch'", Then::Usage},
    };
    const std::string help = helpText();
    for (const auto& c : cases) {
        std::string shown;
        // The quotes keep an empty argument visible in the trace, as in the rows with --port ''.
        for (const std::string& arg : c.args)
            shown += " '" + arg + "'";
        SCOPED_TRACE(shown);
        std::vector<std::string> argv{VANTROPE_CLI};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess cli(argv);
        EXPECT_EQ(cli.wait(10s), c.status);
        const std::string err = cli.err();
        const auto lineEnd = err.find('\n');
        EXPECT_EQ(err.substr(0, lineEnd), c.message);
        EXPECT_EQ(cli.out(), "");
        // Without a newline, lineEnd + 1 would wrap to 0 and the message would be taken a second
        // time as the rest.
        const std::string rest = lineEnd == std::string::npos ? "" : err.substr(lineEnd + 1);
        if (c.then == Then::Usage) {
            // With no command or an unknown one there is no command to show the usage of, so only
            // the program's name is expected after "Usage: ".
            const std::string command = c.args.empty() || c.args[0] == "fetch" ? "" : c.args[0];
            EXPECT_EQ(rest.rfind("Usage: vantrope-cli " + command, 0), 0u) << rest;
            // One usage line and the hint: the help is not repeated.
            EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2) << rest;
            // The newline in front makes the hint a line of its own after the usage line.
            EXPECT_NE(rest.find("\nTry 'vantrope-cli --help' for more information.\n"),
                      std::string::npos)
                << rest;
        } else {
            EXPECT_EQ(rest, "");
        }
        if (c.then == Then::PortRange) {
            // Cuts the message after the quoted port: "vantrope-cli send: bad port '0': PORT must
            // be ..." leaves the text from "PORT" on, which has to stand in the help word for
            // word.
            const std::string range = c.message.substr(c.message.rfind("': ") + 3);
            EXPECT_NE(help.find(range), std::string::npos) << range;
        }
    }
}

// A receiver whose disk is full keeps what fit as NAME.part and says so; the sender, which may
// have sent every byte before the receiver failed, says so too instead of "sent".
TEST(CliSendReceiveTest, AFullDiskOnTheReceiverFailsBothSides)
{
    SmallFileSystem disk(64 * 1024);
    // Mounting may not be possible where the test runs, so that skips with the reason instead of
    // failing.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    TempDir sendDir;
    // The filler is as large as the file system itself, so nothing of photo.jpg fits; the report
    // expected below says 0 bytes were kept.
    writeFile(disk / "filler", std::string(64 * 1024, 'f'));
    writeFile(sendDir / "photo.jpg", std::string(100 * 1024, 'p'));
    // Without a disk reserve, which would refuse the name before the disk is full.
    ChildProcess receiver(
        {VANTROPE_CLI, "receive", "--port", "", "--dir", disk.str(), "--reserve", "0"});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string port = listening->substr(listening->rfind(':') + 1);

    ChildProcess sender({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port", port,
                         (sendDir / "photo.jpg").string()});
    EXPECT_EQ(sender.wait(30s), 1);
    EXPECT_EQ(sender.out(), "");
    const std::string err = sender.err();
    EXPECT_EQ(err.rfind("vantrope-cli send: " + (sendDir / "photo.jpg").string() + ": ", 0), 0u)
        << err;
    // Which text comes depends on timing. If all 100 KiB went out before the receiver gave up, the
    // sender reports a file not stored; if the connection failed earlier, it reports a broken
    // connection.
    EXPECT_TRUE(err.find("did not store the file") != std::string::npos ||
                err.find("connection broken") != std::string::npos)
        << err;
    receiver.signal(SIGTERM);
    // A file that could not be written does not end the receiver or change its status: it runs
    // until the signal and exits with 0.
    EXPECT_EQ(receiver.wait(10s), 0);
    EXPECT_EQ(receiver.err(), "incomplete photo.jpg: 0 bytes kept in photo.jpg.part: cannot "
                              "write: No space left on device\n");
    // The final name must stay free, so that nobody takes the fragment for the whole file.
    EXPECT_FALSE(std::filesystem::exists(disk / "photo.jpg"));
}

// Many small files against our receiver, sent from another loopback address.
TEST(CliSendReceiveTest, ManySmallFilesFromTheSourceAddress)
{
    TempDir sendDir;
    TempDir saveDir;
    ChildProcess receiver({VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string port = listening->substr(listening->rfind(':') + 1);

    std::vector<std::string> args{VANTROPE_CLI, "send", "--host",   "127.0.0.1",
                                  "--port",     port,   "--source", "127.0.0.2"};
    for (int i = 0; i < 100; ++i) {
        const std::string name = "small" + std::to_string(i);
        // The letter changes from file to file and repeats after 26, so small0 and small26 hold
        // the same bytes but neighbours differ, and content stored under the next name would be
        // noticed.
        writeFile(sendDir / name, std::string(1024, static_cast<char>('a' + i % 26)));
        args.push_back((sendDir / name).string());
    }
    ChildProcess sender(args);
    EXPECT_EQ(sender.wait(60s), 0) << sender.err();
    EXPECT_EQ(lines(sender.out()).size(), 100u);
    // All hundred reports are awaited before the saved files are read.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(receiver.readLine(10s)) << i;
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(readFile(saveDir / ("small" + std::to_string(i))),
                  std::string(1024, static_cast<char>('a' + i % 26)));

    // The source address really is the one asked for.
    RawListener peer;
    ChildProcess one({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port",
                      std::to_string(peer.port()), "--source", "127.0.0.2",
                      (sendDir / "small0").string()});
    // Filled in by accept4 with the sender's address; length has to hold the size of the structure
    // going in.
    sockaddr_in source{};
    socklen_t length = sizeof source;
    pollfd waiting{peer.fd(), POLLIN, 0};
    // The poll limits the wait to 10 s, where accept4 alone would block for good if the sender
    // never connected.
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
    UniqueFd name(::accept4(peer.fd(), reinterpret_cast<sockaddr*>(&source), &length, 0));
    EXPECT_EQ(ntohl(source.sin_addr.s_addr), 0x7f000002u);
    // Read to the sender's end before closing: a close with the name unread is a reset, which
    // tells the sender that the name was not taken.
    char sink[256];
    while (::recv(name.get(), sink, sizeof sink, 0) > 0) {
    }
    name.reset();
    std::string content;
    // The sender opens its second connection, for the content, once the name is through. It has to
    // be accepted and read to the end for the sender to finish with 0.
    ASSERT_TRUE(peer.acceptAll(content));
    EXPECT_EQ(one.wait(10s), 0);
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

// SIGTERM while a file goes out toward a receiver that does not read: the content connection
// is reset, so the receiver can tell the fragment from a file, and the run fails.
TEST(CliSendReceiveTest, InterruptedSendResetsTheContentAndFails)
{
    TempDir sendDir;
    // 64 MiB is more than the socket buffers take, so the sender is still busy with this file when
    // the signal comes.
    writeFile(sendDir / "big.bin", std::string(64u << 20, 'x'));
    writeFile(sendDir / "later.txt", "later");
    RawListener peer;
    ChildProcess sender({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port",
                         std::to_string(peer.port()), (sendDir / "big.bin").string(),
                         (sendDir / "later.txt").string()});
    std::string name;
    ASSERT_TRUE(peer.acceptAll(name));
    EXPECT_EQ(name, "big.bin\r\n");
    pollfd waiting{peer.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
    UniqueFd content(::accept4(peer.fd(), nullptr, nullptr, 0));
    char buffer[65536];
    // Bytes of the content have to arrive before the signal is sent; otherwise the sender might be
    // stopped before the content began, and the message would be another one.
    ASSERT_GT(::recv(content.get(), buffer, sizeof buffer, 0), 0);
    sender.signal(SIGTERM);

    // The shell's convention for a run ended by a signal: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(sender.wait(10s), 128 + SIGTERM);
    ssize_t count;
    // Drains what was already on its way. The loop ends with 0 after an orderly close and with -1
    // after a reset, and this difference is what the test is about.
    while ((count = ::recv(content.get(), buffer, sizeof buffer, 0)) > 0) {
    }
    EXPECT_EQ(count, -1);
    EXPECT_EQ(errno, ECONNRESET);
    // The sender has exited by now, so a connection for later.txt would already be waiting and a
    // poll without a timeout is enough.
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the next file was sent";
    const std::string path = (sendDir / "big.bin").string();
    // Only the start is compared, as the number of bytes sent before the signal varies from run to
    // run.
    EXPECT_EQ(sender.err().rfind("vantrope-cli send: " + path + ": cancelled after ", 0), 0u)
        << sender.err();
    // The count covers both files: the one cut off and the one never begun.
    EXPECT_NE(sender.err().find("vantrope-cli send: interrupted, 0 of 2 files sent\n"),
              std::string::npos)
        << sender.err();
}

} // namespace

// Two senders of one machine, each to another address of the same receiver: the receiver sees
// both come from one source address and cannot tell their connections apart, so the senders take
// one turn between them, and every file is stored whole under its own name.
TEST(CliSendReceiveTest, TwoSendersToTwoAddressesOfOneReceiverTakeTurns)
{
    TempDir sendDir;
    TempDir saveDir;
    ChildProcess receiver({VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string port = listening->substr(listening->rfind(':') + 1);

    // Four rounds with two senders of three files each make 24 files.
    constexpr int kRounds = 4;
    constexpr int kFiles = 3;
    std::vector<std::pair<std::string, std::string>> expected;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<ChildProcess>> senders;
        // The receiver listens on the wildcard address, so both of these reach it.
        for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
            std::vector<std::string> args{VANTROPE_CLI, "send", "--host", host, "--port", port};
            for (int i = 0; i < kFiles; ++i) {
                const std::string name = std::string("to-") + host + "-" + std::to_string(round) +
                                         "-" + std::to_string(i) + ".bin";
                // Sizes run from 65536 to 68538 bytes. Within a round the two senders have files
                // of equal size and letter, so these alone could not tell whose content was
                // stored.
                std::string content(64 * 1024 + round * 1000 + i, static_cast<char>('a' + i));
                // Writing the name over the start, without changing the length, makes each content
                // unique: a file saved under the other sender's name no longer matches.
                content.replace(0, name.size(), name);
                writeFile(sendDir / name, content);
                expected.emplace_back(name, content);
                args.push_back((sendDir / name).string());
            }
            // Both senders of a round are started before either is waited for, so that they
            // compete for the turn.
            senders.push_back(std::make_unique<ChildProcess>(args));
        }
        for (auto& sender : senders) {
            EXPECT_EQ(sender->wait(60s), 0) << sender->err();
            EXPECT_EQ(lines(sender->out()).size(), std::size_t{kFiles}) << sender->out();
        }
        // Six reports a round. Their text is not compared, since either sender may go first.
        for (int i = 0; i < 2 * kFiles; ++i)
            ASSERT_TRUE(receiver.readLine(10s)) << round << " " << i;
    }
    for (const auto& [name, content] : expected)
        EXPECT_EQ(readFile(saveDir / name), content) << name;
    // Counts what the folder holds: a leftover fragment or a file stored under an extra name would
    // raise it above 24, which the comparison by name would not notice.
    std::size_t stored = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(saveDir.path()))
        ++stored;
    EXPECT_EQ(stored, expected.size());
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

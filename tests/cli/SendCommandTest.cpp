#include "ChildProcess.h"
#include "RawPeer.h"
#include "RecordingPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

bool connectionWaiting(const RawListener& peer)
{
    pollfd waiting{peer.fd(), POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1;
}

// Accepts the next connection within 10 s.
UniqueFd acceptNext(const RawListener& peer)
{
    pollfd waiting{peer.fd(), POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1)
        return {};
    return UniqueFd(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

std::string readToEnd(const UniqueFd& connection)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(connection.get(), buffer, sizeof buffer, 0)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

// Lines that scripts parse carry the whole name, escaped where it would garble a terminal.
TEST(CliSendTest, NamesArePrintedWholeAndEscaped)
{
    TempDir sendDir;
    TempDir saveDir;
    std::string longName;
    for (int i = 0; i < 85; ++i)
        longName += "表";
    ASSERT_EQ(longName.size(), 255u);
    writeFile(sendDir / longName, "long");
    const std::string control = (sendDir / "a\x1b[2Jb.txt").string();
    writeFile(control, "control");

    ChildProcess receiver({VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string port = listening->substr(listening->rfind(':') + 1);
    ChildProcess sender({VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port", port, control,
                         (sendDir / longName).string()});
    EXPECT_EQ(sender.wait(30s), 1);
    EXPECT_EQ(sender.out(), "sent " + longName + " (4 bytes)\n");
    EXPECT_EQ(sender.err(), "vantrope-cli send: " + sendDir.str() +
                                "/a\\x1b[2Jb.txt: name a\\x1b[2Jb.txt cannot be sent: it holds "
                                "characters that receivers refuse\n");
    EXPECT_EQ(receiver.readLine(10s), "received " + longName + " (4 bytes)");

    // A refused name in a problem line, whole too.
    const std::string refused = std::string(300, 'x') + "/y";
    ASSERT_TRUE(rawSendConnection(static_cast<std::uint16_t>(std::stoi(port)), refused + "\r\n"));
    const auto problem = receiver.readErrLine(10s);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->rfind("refused name \"" + refused + "\" from 127.0.0.1", 0), 0u) << *problem;
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

// A file that cannot go is skipped with its reason and the others go; --substitute sends a name
// with "_" for what cannot go; a peer that cannot be reached ends the run, saying how many went.
TEST(CliSendTest, BadFilesAreSkippedAndAnUnreachablePeerEndsTheRun)
{
    TempDir sendDir;
    TempDir saveDir;
    const std::string unsendable = (sendDir / "a?b.txt").string();
    const std::string ok = (sendDir / "ok.txt").string();
    const std::string gone = (sendDir / "gone.txt").string();
    writeFile(unsendable, "ab");
    writeFile(ok, "ok");

    ChildProcess receiver({VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str()});
    const auto listening = receiver.readLine(10s);
    ASSERT_TRUE(listening);
    const std::string port = listening->substr(listening->rfind(':') + 1);
    const std::vector<std::string> send{VANTROPE_CLI, "send", "--host", "127.0.0.1", "--port"};

    std::vector<std::string> args = send;
    args.insert(args.end(), {port, unsendable, gone, ok});
    ChildProcess refusing(args);
    EXPECT_EQ(refusing.wait(30s), 1);
    EXPECT_EQ(refusing.out(), "sent ok.txt (2 bytes)\n");
    EXPECT_EQ(refusing.err(),
              "vantrope-cli send: " + unsendable +
                  ": name a?b.txt cannot be sent: it holds characters that receivers refuse\n"
                  "vantrope-cli send: " +
                  gone + ": cannot open " + gone + ": No such file or directory\n");
    EXPECT_EQ(receiver.readLine(10s), "received ok.txt (2 bytes)");

    args = send;
    args.insert(args.end(), {port, "--substitute", unsendable});
    ChildProcess substituting(args);
    EXPECT_EQ(substituting.wait(30s), 0) << substituting.err();
    EXPECT_EQ(substituting.out(), "sent a_b.txt (2 bytes)\n");
    EXPECT_EQ(receiver.readLine(10s), "received a_b.txt (2 bytes)");
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);

    BoundPort nobodyListens;
    const std::string closed = std::to_string(nobodyListens.port());
    args = send;
    args.insert(args.end(), {closed, ok, unsendable});
    ChildProcess unreachable(args);
    EXPECT_EQ(unreachable.wait(30s), 1);
    EXPECT_EQ(unreachable.out(), "");
    EXPECT_EQ(unreachable.err(), "vantrope-cli send: " + ok + ": peer 127.0.0.1:" + closed +
                                     " unreachable, nothing sent: Connection refused\n"
                                     "vantrope-cli send: stopped, 0 of 2 files sent\n");
}

// Our senders take turns across the machine, whatever their destination and however it is
// spelled: one that finds another sending says so and waits, stays cancellable, and goes once the
// other is done, also when the other dies.
TEST(CliSendTest, SendersOfOneMachineTakeTurns)
{
    TempDir sendDir;
    // More than the socket buffers hold, so that the first sender is still sending it.
    writeFile(sendDir / "a.bin", std::string(64u << 20, 'a'));
    for (const char* name : {"b.txt", "c.txt"})
        writeFile(sendDir / name, name);
    RawListener peer;
    const std::string port = std::to_string(peer.port());
    const auto send = [&](const std::string& host, const char* name) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            VANTROPE_CLI, "send", "--host", host, "--port", port, (sendDir / name).string()});
    };

    // The first holds its turn while the peer takes its content and does not read it.
    auto first = send("127.0.0.1", "a.bin");
    UniqueFd firstName = acceptNext(peer);
    ASSERT_TRUE(firstName);
    EXPECT_EQ(readToEnd(firstName), "a.bin\r\n");
    firstName.reset();
    UniqueFd firstContent = acceptNext(peer);
    ASSERT_TRUE(firstContent);
    auto second = send("localhost", "b.txt");
    auto third = send("127.0.0.1", "c.txt");
    EXPECT_EQ(second->readErrLine(10s),
              "vantrope-cli send: waiting for another transfer from this machine to end");
    EXPECT_EQ(third->readErrLine(10s),
              "vantrope-cli send: waiting for another transfer from this machine to end");
    EXPECT_FALSE(connectionWaiting(peer));

    third->signal(SIGINT);
    EXPECT_EQ(third->wait(10s), 128 + SIGINT);
    EXPECT_NE(third->err().find("vantrope-cli send: interrupted, 0 of 1 files sent\n"),
              std::string::npos)
        << third->err();
    EXPECT_FALSE(connectionWaiting(peer));

    // A holder that dies lets the next one go.
    first->signal(SIGKILL);
    EXPECT_EQ(first->wait(10s), -1);
    firstContent.reset();
    UniqueFd name = acceptNext(peer);
    ASSERT_TRUE(name);
    EXPECT_EQ(readToEnd(name), "b.txt\r\n");
    name.reset();
    UniqueFd content = acceptNext(peer);
    ASSERT_TRUE(content);
    EXPECT_EQ(readToEnd(content), "b.txt");
    content.reset();
    EXPECT_EQ(second->wait(10s), 0);
    EXPECT_EQ(second->out(), "sent b.txt (5 bytes)\n");
}

} // namespace

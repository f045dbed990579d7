#include "platform/TcpServer.h"

#include "platform/DescriptorLimit.h"
#include "platform/Exceptions.h"
#include "platform/SystemError.h"

#include "FunctionServer.h"
#include "RawPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace vantrope {
namespace {

using namespace std::chrono_literals;
using test::rawClose;
using test::rawConnect;
using test::rawSendAll;

// An upper bound for waits that should succeed. They return as soon as their condition holds, so
// only a failing run spends the 10 seconds.
constexpr auto kPatience = 10s;

// What a raw peer receives until the server closes the connection; nullopt when it is still
// open after a generous wait.
std::optional<std::string> receiveUntilClosed(int fd)
{
    std::string received;
    for (;;) {
        // The 10 seconds apply to each round, so a peer that keeps receiving can take longer in
        // all.
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        // An orderly end and an error such as a reset both count as closed. A test that has to
        // tell them apart calls recv itself.
        if (count <= 0)
            return received;
        received.append(buffer, static_cast<std::size_t>(count));
    }
}

// What the handler threads report, shared with the test thread.
struct Served
{
    // Guards all the fields below; changed is notified whenever one of them is updated.
    std::mutex mutex;
    std::condition_variable changed;
    // Counts entries and never falls, while inside follows the handlers at work and peak keeps its
    // highest value. Two handlers that overlap and then leave give 2, 0 and 2.
    int entered = 0;
    int inside = 0;
    int peak = 0;
    std::vector<std::string> lines;
    std::vector<int> reads;

    int enter()
    {
        std::lock_guard lock(mutex);
        peak = std::max(peak, ++inside);
        changed.notify_all();
        // Returns the caller's number in order of entry, starting at 1.
        return ++entered;
    }
    void leave()
    {
        std::lock_guard lock(mutex);
        --inside;
        changed.notify_all();
    }
    template <typename Predicate>
    bool waitFor(Predicate predicate, std::chrono::milliseconds patience = kPatience)
    {
        // The predicate runs with the mutex held. It can read the fields directly, but it must not
        // call enter or leave, which lock the same mutex.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, predicate);
    }
};

// A handler that has the server read every connection's request lines, or serves each on a
// thread by reading one line, and records what the server hands it.
class RecordingHandler : public ConnectionHandler
{
public:
    explicit RecordingHandler(bool readsLines) : readsLines_(readsLines) {}

    void accepted(const PeerAddress&) override
    {
        std::lock_guard lock(mutex);
        ++acceptedCount;
        changed.notify_all();
    }
    Service serviceFor(const PeerAddress&, Clock::time_point) override
    {
        // The flag chooses the path: true leads to linesRead once a request is complete, false to
        // serve. A line may have 64 bytes and take as long as the tests are willing to wait.
        return {.readsLines = readsLines_, .maxLineBytes = 64, .lineTime = kPatience};
    }
    void linesRead(AcceptedConnection&, const LineRequest& request) override
    {
        std::string text;
        // Every line gets a closing bar, so "first" and "second" become "first|second|" and an
        // extra empty line would show.
        for (const std::string& line : request.lines())
            text += line + "|";
        record(text);
    }
    void serve(AcceptedConnection& client) override
    {
        {
            // Counted before the blocking read, so a test can tell that a handler is busy even if
            // its peer sends nothing. The block ends before record is called, because record locks
            // the same mutex again.
            std::lock_guard lock(mutex);
            ++serving;
            changed.notify_all();
        }
        record(readLine(client));
    }
    void closedUnserved(const PeerAddress&, int count) override
    {
        std::lock_guard lock(mutex);
        // The server can report several connections in one call, so the count is added.
        unserved += count;
        changed.notify_all();
    }

    template <typename Predicate>
    bool waitFor(Predicate predicate, std::chrono::milliseconds patience = kPatience)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, predicate);
    }

    std::mutex mutex;
    std::condition_variable changed;
    int acceptedCount = 0;
    int serving = 0;
    int unserved = 0;
    std::vector<std::string> lines;
    // The distinct threads that delivered lines, which shows whether the loop or separate threads
    // did the work.
    std::set<std::thread::id> threads;

private:
    // Used by both paths, and to be called without the mutex held.
    void record(const std::string& line)
    {
        std::lock_guard lock(mutex);
        lines.push_back(line);
        threads.insert(std::this_thread::get_id());
        changed.notify_all();
    }

    const bool readsLines_;
};

// Port "0" lets the system choose a free port, which serverPort then tells. Tests therefore do not
// depend on a fixed number.
void listenOnLoopback(TcpServer& server, const std::string& port = "0")
{
    server.setLocalHost("127.0.0.1");
    server.setLocalPort(port);
    server.start();
    ASSERT_TRUE(server.isListening());
    ASSERT_NE(server.serverPort(), 0);
}

TEST(TcpServerTest, ServesEachConnectionAndThenClosesIt)
{
    // An empty port text and "0" both have to give a port chosen by the system.
    for (const std::string port : {"", "0"}) {
        SCOPED_TRACE("port \"" + port + "\"");
        Served served;
        test::FunctionServer server([&](AcceptedConnection& client) {
            std::string line = readLine(client);
            std::lock_guard lock(served.mutex);
            served.lines.push_back(line);
            served.changed.notify_all();
        });
        listenOnLoopback(server, port);

        for (const std::string line : {"first", "second", "third"}) {
            UniqueFd peer = rawConnect(server.serverPort());
            ASSERT_TRUE(peer);
            ASSERT_TRUE(rawSendAll(peer.get(), line + "\r\n"));
            // The peer keeps its side open: only the server's close ends the connection.
            EXPECT_EQ(receiveUntilClosed(peer.get()), "");
        }
        // Each peer saw its connection closed before the next one opened, and the handler records
        // its line before it returns, so all three are present and in order.
        std::lock_guard lock(served.mutex);
        EXPECT_EQ(served.lines, (std::vector<std::string>{"first", "second", "third"}));
    }
}

TEST(TcpServerTest, OneAddressIsServedInOrderWhileOthersGoOn)
{
    Served served;
    test::FunctionServer server([&](AcceptedConnection& client) {
        served.enter();
        const std::string line = readLine(client);
        {
            std::lock_guard lock(served.mutex);
            served.lines.push_back(client.remoteHost() + " " + line);
        }
        served.leave();
    });
    listenOnLoopback(server);

    // The first connection from .2 stays silent; the two after it must wait for it, in order,
    // while .3 is served at once.
    UniqueFd silent = rawConnect(server.serverPort(), "127.0.0.2");
    // Waits until the silent connection holds its address's turn. Otherwise it would not be
    // certain that the next two arrive behind it.
    ASSERT_TRUE(served.waitFor([&] { return served.entered == 1; }));
    UniqueFd second = rawConnect(server.serverPort(), "127.0.0.2");
    UniqueFd third = rawConnect(server.serverPort(), "127.0.0.2");
    ASSERT_TRUE(rawSendAll(second.get(), "second\r\n"));
    ASSERT_TRUE(rawSendAll(third.get(), "third\r\n"));
    UniqueFd other = rawConnect(server.serverPort(), "127.0.0.3");
    ASSERT_TRUE(rawSendAll(other.get(), "other\r\n"));
    EXPECT_EQ(receiveUntilClosed(other.get()), "");
    {
        std::lock_guard lock(served.mutex);
        // Only the silent connection and the one from .3 have entered. The two behind the silent
        // one have sent their lines but must not have been started.
        EXPECT_EQ(served.entered, 2);
    }

    rawClose(silent);
    // The third is the last in its address's queue, so its close means that the second is done as
    // well.
    EXPECT_EQ(receiveUntilClosed(third.get()), "");
    std::lock_guard lock(served.mutex);
    EXPECT_EQ(served.lines, (std::vector<std::string>{"127.0.0.3 other", "127.0.0.2 ",
                                                      "127.0.0.2 second", "127.0.0.2 third"}));
    // One from each address overlapped, and never two from the same one.
    EXPECT_EQ(served.peak, 2);
}

TEST(TcpServerTest, SilentPeersOnOtherAddressesHoldUpNoOne)
{
    Served served;
    bool otherServed = false;
    test::FunctionServer server([&](AcceptedConnection& client) {
        served.enter();
        const std::string line = readLine(client);
        {
            std::lock_guard lock(served.mutex);
            otherServed = otherServed || line == "other";
        }
        served.leave();
    });
    listenOnLoopback(server);

    // More than any fixed pool of handlers would hold.
    constexpr int kSilent = 50;
    std::vector<UniqueFd> silent;
    for (int i = 1; i <= kSilent; ++i) {
        const std::string source = "127.0.1." + std::to_string(i);
        silent.push_back(rawConnect(server.serverPort(), source.c_str()));
        ASSERT_TRUE(silent.back());
    }
    ASSERT_TRUE(served.waitFor([&] { return served.entered == kSilent; }));

    UniqueFd other = rawConnect(server.serverPort(), "127.0.0.30");
    ASSERT_TRUE(other);
    ASSERT_TRUE(rawSendAll(other.get(), "other\r\n"));
    EXPECT_TRUE(served.waitFor([&] { return otherServed; }));
    std::lock_guard lock(served.mutex);
    // All 50 silent handlers were still inside when the other one entered, which makes 51.
    EXPECT_EQ(served.peak, kSilent + 1);
}

TEST(TcpServerTest, AHandlerThatRaisesDoesNotStopTheServer)
{
    Served served;
    test::FunctionServer server([&](AcceptedConnection&) {
        const int number = served.enter();
        // Leaves before throwing, since nothing would do it while the exception unwinds.
        served.leave();
        // Both kinds: not everything thrown derives from std::exception.
        if (number % 2)
            throw std::runtime_error("handler failed");
        // Even numbers end here. Of 13 connections, 7 throw a runtime_error and 6 throw an int.
        throw 42;
    });
    listenOnLoopback(server);

    const int connections = 13;
    for (int i = 1; i <= connections; ++i) {
        UniqueFd peer = rawConnect(server.serverPort());
        ASSERT_TRUE(peer);
        EXPECT_EQ(receiveUntilClosed(peer.get()), "");
        // The connection is closed in spite of the exception, and the next one still reaches a
        // handler.
        ASSERT_TRUE(served.waitFor([&] { return served.entered == i; }));
    }
    EXPECT_TRUE(server.isListening());
}

TEST(TcpServerTest, StoppingWakesHandlersThatWaitOnSilentPeers)
{
    Served served;
    test::FunctionServer server([&](AcceptedConnection& client) {
        served.enter();
        char buffer[1000];
        // Blocks because the peers send nothing; only the stop can make it return.
        const int count = client.read(buffer, sizeof buffer);
        std::lock_guard lock(served.mutex);
        served.reads.push_back(count);
        served.changed.notify_all();
    });
    listenOnLoopback(server);

    std::vector<UniqueFd> silent;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        silent.push_back(rawConnect(server.serverPort(), source));
    ASSERT_TRUE(served.waitFor([&] { return served.entered == 3; }));
    // A fourth from a machine already in service waits for its turn, and is never served.
    UniqueFd waiting = rawConnect(server.serverPort(), "127.0.0.2");
    ASSERT_TRUE(waiting);

    server.stop();
    EXPECT_FALSE(server.isActive());
    EXPECT_FALSE(server.isListening());
    {
        std::lock_guard lock(served.mutex);
        // Checked right after stop, which therefore must not return before the handlers have
        // finished.
        ASSERT_EQ(served.reads.size(), 3u);
        // An end (0) and an error (negative) are both fine; a positive count would mean data that
        // no peer sent.
        for (int count : served.reads)
            EXPECT_LE(count, 0);
    }
    for (UniqueFd& peer : silent)
        EXPECT_EQ(receiveUntilClosed(peer.get()), "");
    EXPECT_EQ(receiveUntilClosed(waiting.get()), "");
    // Still 3: the waiting connection was closed without reaching a handler.
    EXPECT_EQ(served.entered, 3);

    // A stopped server starts again.
    server.start();
    ASSERT_TRUE(server.isListening());
    // The port is asked for again because with "0" a restart may bring a different one.
    UniqueFd peer = rawConnect(server.serverPort());
    ASSERT_TRUE(peer);
    // One byte is enough to let the handler's read return.
    ASSERT_TRUE(rawSendAll(peer.get(), "x"));
    EXPECT_EQ(receiveUntilClosed(peer.get()), "");
}

TEST(TcpServerTest, RequestLinesAreReadByTheLoopWithoutAThreadPerConnection)
{
    RecordingHandler handler(true);
    TcpServer server(handler);
    listenOnLoopback(server);

    // Every connection is open at once, each with half a request, from a machine of its own.
    constexpr int kPeers = 40;
    std::vector<UniqueFd> peers;
    for (int i = 1; i <= kPeers; ++i) {
        const std::string source = "127.0.1." + std::to_string(i);
        peers.push_back(rawConnect(server.serverPort(), source.c_str()));
        ASSERT_TRUE(peers.back());
        // Leaves each connection with one whole line and the beginning of another, so the loop has
        // to keep a partial line for all 40 at the same time.
        ASSERT_TRUE(rawSendAll(peers.back().get(), "first\r\nsec"));
    }
    // Completes "second" and ends the request with an empty line. What follows the empty line must
    // not turn up among the lines.
    for (UniqueFd& peer : peers)
        ASSERT_TRUE(rawSendAll(peer.get(), "ond\r\n\r\nnot read"));
    ASSERT_TRUE(handler.waitFor([&] { return handler.lines.size() == kPeers; }));

    std::lock_guard lock(handler.mutex);
    for (const std::string& line : handler.lines)
        EXPECT_EQ(line, "first|second|");
    // A single thread delivered all 40 requests, and the next check shows that it is not the
    // test's own.
    EXPECT_EQ(handler.threads.size(), 1u);
    EXPECT_EQ(handler.threads.count(std::this_thread::get_id()), 0u);
}

TEST(TcpServerTest, PastTheBudgetTheServerStopsAcceptingAndClosesNothing)
{
    // Both ends of every connection live in this process, so the test needs far more descriptors
    // than usual.
    raiseDescriptorLimit();
    RecordingHandler handler(false);
    TcpServer server(handler);
    listenOnLoopback(server);

    // The first connection holds its address's turn; behind it the address's waiting
    // connections fill the budget, and a few more stay in the kernel's listen queue.
    UniqueFd first = rawConnect(server.serverPort(), "127.0.0.2");
    ASSERT_TRUE(first);
    constexpr int kBeyond = 20;
    std::vector<UniqueFd> behind;
    for (int i = 0; i < TcpServer::kMaxWaitingPerPeer + kBeyond; ++i) {
        // Connecting succeeds even after the server has stopped accepting, because the kernel
        // completes the handshake and queues the connection.
        behind.push_back(rawConnect(server.serverPort(), "127.0.0.2"));
        ASSERT_TRUE(behind.back()) << i;
        ASSERT_TRUE(rawSendAll(behind.back().get(), std::to_string(i) + "\r\n"));
    }
    // One connection in service plus the full number waiting behind it.
    ASSERT_TRUE(handler.waitFor(
        [&] { return handler.acceptedCount == 1 + TcpServer::kMaxWaitingPerPeer; }));
    // This wait is meant to run out: 300 ms without one more accept shows that the server is
    // holding back.
    EXPECT_FALSE(handler.waitFor(
        [&] { return handler.acceptedCount > 1 + TcpServer::kMaxWaitingPerPeer; }, 300ms));

    // Ends the first handler's read and frees the turn. As waiting connections are served there is
    // room again, and the remaining 20 have to be accepted too.
    rawClose(first);
    const std::size_t all = 1 + behind.size();
    ASSERT_TRUE(handler.waitFor([&] { return handler.lines.size() == all; }));
    std::lock_guard lock(handler.mutex);
    EXPECT_EQ(handler.lines.front(), "");
    // Entry 0 is the empty line of the first connection, so the line "0" is entry 1 and each later
    // number is one less than its index.
    for (std::size_t i = 1; i < all; ++i)
        ASSERT_EQ(handler.lines[i], std::to_string(i - 1)) << "served out of order";
    EXPECT_EQ(handler.unserved, 0);
}

TEST(TcpServerTest, StoppingResetsTheWaitingConnectionsAndCountsThem)
{
    RecordingHandler handler(false);
    TcpServer server(handler);
    listenOnLoopback(server);

    UniqueFd inService = rawConnect(server.serverPort(), "127.0.0.2");
    std::vector<UniqueFd> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(rawConnect(server.serverPort(), "127.0.0.2"));
        ASSERT_TRUE(rawSendAll(waiting.back().get(), "never read\r\n"));
    }
    // Four accepted with one in service means that exactly three are waiting when the server
    // stops.
    ASSERT_TRUE(
        handler.waitFor([&] { return handler.acceptedCount == 4 && handler.serving == 1; }));

    server.stop();
    // The connection in service is not counted, only those that never reached a handler.
    EXPECT_EQ(handler.unserved, 3);
    for (UniqueFd& peer : waiting) {
        char byte;
        // The peers get a reset and not an orderly end, so they can tell that their line was not
        // handled.
        EXPECT_EQ(::recv(peer.get(), &byte, 1, 0), -1);
        EXPECT_EQ(errno, ECONNRESET);
    }
}

TEST(TcpServerTest, UnconvertiblePortRaisesAndDoesNotListen)
{
    test::FunctionServer server([](AcceptedConnection&) {});
    server.setLocalPort("??");
    try {
        server.start();
        FAIL() << "no InvalidNumberError";
    } catch (const InvalidNumberError& error) {
        // The backslash keeps two question marks and a quote from forming a trigraph, which
        // compilers replaced before C++17.
        EXPECT_STREQ(error.what(), "'?\?' is not an integer");
    }
    // An exception leaves the server inactive, unlike a port in use, where start returns and the
    // server is active without listening.
    EXPECT_FALSE(server.isActive());
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.serverPort(), 0);
}

TEST(TcpServerTest, APortInUseIsActiveButNotListening)
{
    test::RawListener occupant;
    test::FunctionServer server([](AcceptedConnection&) {});
    server.setLocalHost("127.0.0.1");
    server.setLocalPort(std::to_string(occupant.port()));

    // A failed bind is not raised. The server counts as active until it is stopped, and port 0
    // shows that it has none.
    EXPECT_NO_THROW(server.start());
    EXPECT_TRUE(server.isActive());
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.serverPort(), 0);
    server.stop();
    EXPECT_FALSE(server.isActive());
}

// With no local host, one listener takes both families; an IPv4 peer shows as its IPv4
// address, never as the v4-mapped form the dual-stack socket reports.
TEST(TcpServerTest, WithNoLocalHostPeersOfBothFamiliesAreServed)
{
    if (!test::hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    Served served;
    test::FunctionServer server([&](AcceptedConnection& client) {
        const std::string line = readLine(client);
        std::lock_guard lock(served.mutex);
        served.lines.push_back(client.remoteHost() + " " + line + " " +
                               (client.remotePort() != 0 ? "port" : "no port"));
        served.changed.notify_all();
    });
    server.setLocalPort("");
    server.start();
    ASSERT_TRUE(server.isListening()) << server.errorString();

    UniqueFd fromIpv4 = rawConnect(server.serverPort(), "127.0.0.2");
    UniqueFd fromIpv6 = test::rawConnectIpv6(server.serverPort());
    ASSERT_TRUE(fromIpv4);
    ASSERT_TRUE(fromIpv6);
    ASSERT_TRUE(rawSendAll(fromIpv4.get(), "four\r\n"));
    ASSERT_TRUE(rawSendAll(fromIpv6.get(), "six\r\n"));
    ASSERT_TRUE(served.waitFor([&] { return served.lines.size() == 2; }));
    std::lock_guard lock(served.mutex);
    // The two peers have different addresses and may be served in either order, so the lines are
    // sorted first. "127" comes before "::1" because digits precede the colon in ASCII.
    std::sort(served.lines.begin(), served.lines.end());
    EXPECT_EQ(served.lines, (std::vector<std::string>{"127.0.0.2 four port", "::1 six port"}));
}

// A port that an IPv4 listener holds is in use for the listener of both families too: the
// server reports it rather than falling back to IPv4, where it would meet the same.
TEST(TcpServerTest, WithNoLocalHostAPortInUseIsReported)
{
    test::RawListener occupant;
    test::FunctionServer server([](AcceptedConnection&) {});
    server.setLocalPort(std::to_string(occupant.port()));
    server.start();
    EXPECT_TRUE(server.isActive());
    EXPECT_FALSE(server.isListening());
    // The text is built from the error number, so the check does not depend on the system's
    // wording.
    EXPECT_EQ(server.errorString(), systemErrorText(EADDRINUSE));
}

TEST(TcpServerTest, ChangingHostOrPortStopsTheServer)
{
    test::FunctionServer server([](AcceptedConnection&) {});
    listenOnLoopback(server);

    // Both values equal those already set, so the server keeps running.
    server.setLocalPort("0");
    server.setLocalHost("127.0.0.1");
    EXPECT_TRUE(server.isListening());

    // An empty text means the same as "0" when listening, but the text differs, and that is enough
    // to stop the server.
    server.setLocalPort("");
    EXPECT_FALSE(server.isActive());
    EXPECT_FALSE(server.isListening());

    server.start();
    ASSERT_TRUE(server.isListening());
    server.setLocalHost("0.0.0.0");
    EXPECT_FALSE(server.isActive());
}

} // namespace
} // namespace vantrope

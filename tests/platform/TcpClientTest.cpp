/*
 * Drives TcpClient over real loopback sockets against a plain listening peer and compares the
 * bytes that arrive. Many tests connect, send and disconnect first and only then let the peer
 * accept; this works on one thread because the kernel completes the connection and buffers a small
 * payload before anyone accepts it. Where the payload outgrows the socket buffers, or the peer has
 * to act while the client waits, a second thread plays the other side. Network failures are read
 * from return values and lastError(), while an unusable port is thrown out of connect().
 */
#include "platform/TcpClient.h"

#include "platform/Exceptions.h"

#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace vantrope {
namespace {

using namespace std::chrono_literals;
using test::RawListener;

// The port is handed over as text, which lets other tests set strings that are no number at all.
// Calling this again with the same values leaves an open connection open; a changed value closes
// it.
void pointAt(TcpClient& client, const std::string& host, std::uint16_t port)
{
    client.setRemoteHost(host);
    client.setRemotePort(std::to_string(port));
}

TEST(TcpClientTest, SendLineSendsTheLineAndItsTerminator)
{
    RawListener peer;
    TcpClient client;
    pointAt(client, "127.0.0.1", peer.port());

    ASSERT_TRUE(client.connect());
    // Six bytes plus CR and LF make 8, so the returned count includes the terminator. The 0x95 and
    // 0x5c bytes must go out unchanged: no character conversion and no treatment of the backslash.
    EXPECT_EQ(client.sendLine("\x95\x5c.txt"), 8);
    client.disconnect();
    EXPECT_FALSE(client.isConnected());

    std::string received;
    // The client has disconnected by now, which gives the peer the end it reads up to. With the
    // connection still open there would be no end to find.
    ASSERT_TRUE(peer.acceptAll(received));
    EXPECT_EQ(received, "\x95\x5c.txt\r\n");
}

TEST(TcpClientTest, SendStreamSendsTheWholeFile)
{
    test::TempDir dir;
    // Size 0 must still end as Complete, with no progress report at all. Size 1300 is no multiple
    // of the 512-byte block, so the last block is a short one of 276 bytes.
    for (std::size_t size : {std::size_t{0}, std::size_t{1300}}) {
        SCOPED_TRACE(size);
        std::string content;
        for (std::size_t i = 0; i < size; ++i)
            content += static_cast<char>(i * 7 % 256);
        const auto path = dir / ("file" + std::to_string(size));
        test::writeFile(path, content);

        RawListener peer;
        TcpClient client;
        pointAt(client, "127.0.0.1", peer.port());
        ASSERT_TRUE(client.connect());
        LockedFile stream(path.string());
        std::vector<long long> progress;
        std::string reported;
        // The callback receives each block together with the running total, so joining the blocks
        // must rebuild the file and the totals must climb by what was sent.
        const auto result = client.sendStream(
            stream, 512, [&](const char* block, std::size_t count, long long total) {
                reported.append(block, count);
                progress.push_back(total);
            });
        EXPECT_EQ(result.total, static_cast<long long>(size));
        EXPECT_EQ(result.end, TcpClient::StreamEnd::Complete);
        client.disconnect();

        std::string received;
        ASSERT_TRUE(peer.acceptAll(received));
        EXPECT_EQ(received, content);
        // Running totals after each block: 512, then 1024, then 1024 + 276 = 1300.
        const std::vector<long long> expected =
            size == 0 ? std::vector<long long>{} : std::vector<long long>{512, 1024, 1300};
        EXPECT_EQ(progress, expected);
        EXPECT_EQ(reported, content);
    }
}

TEST(TcpClientTest, SendFileLetsTheKernelSendAndFallsBackWhereTheFileRefuses)
{
    test::TempDir dir;
    // 3 MiB, so a regular file is larger than the 1 MiB passed to sendFile below and cannot be
    // done in a single step of that size.
    std::string content(3u << 20, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two. A piece sent twice or
    // from a wrong power-of-two offset therefore shows up as different bytes.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 % 251);
    test::writeFile(dir / "file", content);

    // A regular file is sent by the kernel; /proc files refuse sendfile and go through a
    // buffer, from where the refusal left off.
    for (const std::string& path : {(dir / "file").string(), std::string("/proc/self/status")}) {
        SCOPED_TRACE(path);
        RawListener peer;
        TcpClient client;
        pointAt(client, "127.0.0.1", peer.port());
        ASSERT_TRUE(client.connect());
        LockedFile stream(path);
        std::vector<long long> progress;
        std::string received;
        // The peer has to read while sendFile runs, because 3 MiB may not fit in the socket
        // buffers and the send would then wait for room. The string belongs to this thread until
        // the join.
        std::thread reader([&] { peer.acceptAll(received); });
        const auto result =
            client.sendFile(stream, 1 << 20, [&](long long total) { progress.push_back(total); });
        // Disconnecting comes before the join: the reader finishes only when the connection ends,
        // so the opposite order would wait forever.
        client.disconnect();
        reader.join();
        EXPECT_EQ(result.end, TcpClient::StreamEnd::Complete);
        // The total is compared with what arrived and not with a file size, since /proc files
        // report a size of 0 whatever they contain.
        EXPECT_EQ(result.total, static_cast<long long>(received.size()));
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), result.total);
        // rfind with position 0 matches only at the very start, so this asks whether the text
        // begins with "Name:". The regular file is compared as a plain bool, which keeps a
        // mismatch from printing megabytes.
        if (path.starts_with("/proc"))
            EXPECT_EQ(received.rfind("Name:", 0), 0u) << received.substr(0, 40);
        else
            EXPECT_TRUE(received == content);
    }
}

TEST(TcpClientTest, EachConnectionUsesAFreshSocket)
{
    RawListener peer;
    TcpClient client;
    pointAt(client, "127.0.0.1", peer.port());

    // One client object is reused across both rounds. Each round is accepted separately and must
    // hold just its own line, so nothing carries over from the connection before.
    for (const std::string line : {"name", "content"}) {
        ASSERT_TRUE(client.connect());
        client.sendLine(line);
        client.disconnect();
        std::string received;
        ASSERT_TRUE(peer.acceptAll(received));
        EXPECT_EQ(received, line + "\r\n");
    }
}

TEST(TcpClientTest, ConnectFailsQuietlyWithoutAPeer)
{
    std::uint16_t closedPort;
    {
        // The listener is destroyed at the end of this block, before any connect. What remains is
        // a port number that was valid a moment ago and has no one listening on it.
        RawListener gone;
        closedPort = gone.port();
    }
    // The malformed host is paired with a port that does have a listener, so its failure can only
    // come from the host.
    RawListener live;
    struct Destination
    {
        std::string host;
        std::uint16_t port;
    };
    // "1abc" starts with a digit, so it is no name to look up and no address either.
    for (const Destination& d :
         {Destination{"127.0.0.1", closedPort}, Destination{"1abc", live.port()}}) {
        SCOPED_TRACE(d.host + ":" + std::to_string(d.port));
        TcpClient client;
        pointAt(client, d.host, d.port);
        EXPECT_FALSE(client.connect());
        EXPECT_FALSE(client.isConnected());
        // Sending without a connection reports a negative count and does not raise, and the
        // disconnect after it is allowed too.
        EXPECT_LT(client.sendLine("x"), 0);
        client.disconnect();
    }
}

TEST(TcpClientTest, UnusablePortRaisesOutOfConnect)
{
    // Text that is not a number, a number out of range, an explicit 0 and an empty string each
    // have their own message; the empty string counts as port 0. The backslash in the first
    // message keeps two question marks and a quote from forming a trigraph, and the string itself
    // is unchanged by it.
    const struct
    {
        const char* port;
        const char* message;
    } cases[] = {
        {"??", "'?\?' is not an integer"},
        {"99999", "port number '99999' is not between 0 and 65535"},
        {"0", "the destination port is 0 ('0')"},
        {"", "the destination port is 0 ('')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        TcpClient client;
        client.setRemoteHost("127.0.0.1");
        // The setter takes any text without complaint. It stands outside the try block, so an
        // exception raised here would fail the test.
        client.setRemotePort(c.port);
        try {
            client.connect();
            // Reached only if connect() returns, whether with true or false. An exception of
            // another type is not caught here and fails the test as well.
            ADD_FAILURE() << "no InvalidNumberError";
        } catch (const InvalidNumberError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_FALSE(client.isConnected());
        client.disconnect();
    }
}

TEST(TcpClientTest, ConnectTowardDroppedSynsEndsAtTheTimeOutOrACancel)
{
    // A full listen queue makes the kernel drop the connection request, so connect() gets neither
    // an acceptance nor a refusal and has to end the wait by itself.
    test::FullListenQueue silent;
    std::atomic<bool> cancel{false};
    TcpClient client;
    pointAt(client, "127.0.0.1", silent.port());
    client.setConnectTimeout(200ms);
    // The client keeps a pointer to the flag, so the flag is declared first and outlives it. It is
    // still false during the first attempt, which leaves the time limit as the only way out.
    client.setCancelFlag(&cancel);
    EXPECT_FALSE(client.connect());
    EXPECT_EQ(client.lastError(), ETIMEDOUT);
    client.disconnect();

    // With an hour to go, only the cancel can end the second attempt in reasonable time. The
    // canceller sleeps 100 ms so that connect() is normally already waiting when the flag turns
    // true.
    client.setConnectTimeout(1h);
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    EXPECT_FALSE(client.connect());
    canceller.join();
    EXPECT_EQ(client.lastError(), ECANCELED);
}

// A peer that takes the connection and never reads: the socket buffers fill and sending stalls.
class TcpClientStallTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(TcpClientStallTest, StalledSendEndsAtTheTimeOutAndAbortResetsTheConnection)
{
    test::TempDir dir;
    const auto path = dir / "big";
    // 64 MiB is meant to exceed what the two sockets can buffer, so the send cannot finish while
    // nobody reads.
    test::writeFile(path, std::string(64u << 20, 'x'));
    RawListener peer;
    TcpClient client;
    pointAt(client, "127.0.0.1", peer.port());
    client.setStallTimeout(300ms);
    ASSERT_TRUE(client.connect());
    // Accepted here and held unread. The descriptor stays open for the whole test, because it is
    // also the end on which the reset is observed later.
    UniqueFd accepted(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    LockedFile stream(path.string());
    // Through a buffer, and by the kernel: the same stall ends both.
    const bool kernel = GetParam();
    const auto result =
        kernel ? client.sendFile(stream, 1 << 20) : client.sendStream(stream, 64 * 1024);
    EXPECT_EQ(result.end, TcpClient::StreamEnd::SendFailed);
    EXPECT_EQ(client.lastError(), ETIMEDOUT);
    // Some bytes may have gone into the buffers before the stall, so the total is only required to
    // be short of the full size.
    EXPECT_LT(result.total, 64 << 20);
    client.abort();
    EXPECT_FALSE(client.isConnected());

    // What was queued is thrown away and the peer reads a reset, not an end.
    char buffer[65536];
    ssize_t count;
    // Bytes that arrived before the reset may still be handed out first, so the loop drains them.
    // An orderly close would end it with 0 instead of -1.
    while ((count = ::recv(accepted.get(), buffer, sizeof buffer, 0)) > 0) {
    }
    EXPECT_EQ(count, -1);
    EXPECT_EQ(errno, ECONNRESET);
}

INSTANTIATE_TEST_SUITE_P(BufferAndKernel, TcpClientStallTest, ::testing::Bool());

TEST(TcpClientTest, WaitForThePeersEndAfterShuttingDownTheSendingSide)
{
    using PeerEnd = TcpClient::PeerEnd;
    struct Case
    {
        const char* label;
        // What the peer does once it has read everything: close, reset, or leave the socket open.
        std::function<void(UniqueFd&)> end;
        PeerEnd seen;
    };
    const Case cases[] = {
        {"closes", [](UniqueFd& fd) { fd.reset(); }, PeerEnd::Closed},
        {"resets", [](UniqueFd& fd) { test::rawReset(fd); }, PeerEnd::Reset},
        {"keeps it open", [](UniqueFd&) {}, PeerEnd::Silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawListener peer;
        TcpClient client;
        pointAt(client, "127.0.0.1", peer.port());
        ASSERT_TRUE(client.connect());
        UniqueFd accepted(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        client.sendLine("name");
        // The loop ends only when recv sees the client's end of sending, so the peer acts strictly
        // after the client has shut that side down. The reply direction is still open at that
        // point, which is what lets the client notice how the peer ends.
        std::thread peerSide([&] {
            char buffer[64];
            std::string line;
            ssize_t count;
            while ((count = ::recv(accepted.get(), buffer, sizeof buffer, 0)) > 0)
                line.append(buffer, static_cast<std::size_t>(count));
            EXPECT_EQ(line, "name\r\n"); // the peer saw the end of the line before it ended
            c.end(accepted);
        });
        // A peer that acts is given a generous 10 s, which is not used up when it answers at once.
        // The silent one has to run out the whole limit, so that limit is short.
        const bool waits = c.seen != PeerEnd::Silent;
        EXPECT_EQ(client.shutdownSendAndWaitClose(waits ? 10s : 300ms), c.seen);
        if (c.seen == PeerEnd::Reset) {
            EXPECT_EQ(client.lastError(), ECONNRESET);
        }
        peerSide.join();
        client.disconnect();
    }
}

TEST(TcpClientTest, LocalHostIsBoundBeforeConnecting)
{
    RawListener peer;
    TcpClient client;
    pointAt(client, "127.0.0.1", peer.port());
    // Another loopback address than the one a connection to this peer would use by default, so the
    // check below cannot pass by accident.
    client.setLocalHost("127.0.0.2");
    ASSERT_TRUE(client.connect());
    sockaddr_in source{};
    socklen_t length = sizeof source;
    // accept4 fills in the address the client connects from; length has to hold the buffer's size
    // beforehand. In host byte order the last byte, 2, is the chosen local address.
    UniqueFd accepted(
        ::accept4(peer.fd(), reinterpret_cast<sockaddr*>(&source), &length, SOCK_CLOEXEC));
    EXPECT_EQ(ntohl(source.sin_addr.s_addr), 0x7f000002u);
    client.disconnect();

    // An address that is not this machine's cannot be bound, and nothing is connected.
    client.setLocalHost("192.0.2.1");
    // The address comes from a range reserved for documentation, so binding it fails before any
    // connection is tried.
    EXPECT_FALSE(client.connect());
    EXPECT_EQ(client.lastError(), EADDRNOTAVAIL);
}

TEST(TcpClientTest, ConnectsToAnIpv6Address)
{
    if (!test::hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    RawListener peer(16, true);
    TcpClient client;
    pointAt(client, "::1", peer.port());
    client.setLocalHost("::1");
    ASSERT_TRUE(client.connect()) << client.lastError();
    client.sendLine("over IPv6");
    client.disconnect();
    std::string received;
    ASSERT_TRUE(peer.acceptAll(received));
    EXPECT_EQ(received, "over IPv6\r\n");

    // Only an IPv4 local address for an IPv6 destination: none of its family to bind.
    client.setLocalHost("127.0.0.1");
    // The listener is still there and the destination is unchanged; the mismatch of address
    // families alone makes this fail.
    EXPECT_FALSE(client.connect());
    EXPECT_EQ(client.lastError(), EADDRNOTAVAIL);
}

TEST(TcpClientTest, DisconnectIsHarmlessWhenNothingIsOpen)
{
    TcpClient client;
    // Both a client that never connected and one already disconnected must accept the call.
    client.disconnect();
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
}

TEST(TcpClientTest, ChangingTheDestinationClosesTheConnection)
{
    RawListener peer;
    TcpClient client;
    pointAt(client, "127.0.0.1", peer.port());
    ASSERT_TRUE(client.connect());

    // Setting the same host and port again is no change, so the connection survives.
    pointAt(client, "127.0.0.1", peer.port());
    EXPECT_TRUE(client.isConnected());

    // The new name normally leads to the same machine, yet the connection closes: the text is what
    // counts, not the address it resolves to.
    client.setRemoteHost("localhost");
    EXPECT_FALSE(client.isConnected());
    std::string received;
    // The peer finds an accepted connection that ended without a byte, so the setter itself closed
    // it.
    ASSERT_TRUE(peer.acceptAll(received));
    EXPECT_EQ(received, "");
}

} // namespace
} // namespace vantrope

/*
 * Drives TTcpClient over loopback against raw sockets: connecting, sending lines and files, and
 * the ways in which a transfer or a connection ends. The usual path is to set the destination with
 * pointAt, connect, send and disconnect, and then compare what the peer received. A connection can
 * finish before the peer accepts it, because the kernel queues it with its bytes; where the data
 * may outgrow the socket buffers, a second thread reads meanwhile. Failures show in return values
 * and LastError, except for an unusable port, which raises.
 */
#include "TTcpClient.h"

#include "Exceptions.h"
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

// The client takes the port as text and converts it only when connecting. Setting the values it
// already has leaves an open connection alone.
void pointAt(TTcpClient& client, const std::string& host, std::uint16_t port)
{
    client.SetRemoteHost(host);
    client.SetRemotePort(std::to_string(port));
}

TEST(TTcpClientTest, SendlnSendsTheLineAndItsTerminator)
{
    RawListener peer;
    TTcpClient client;
    pointAt(client, "127.0.0.1", peer.port());

    ASSERT_TRUE(client.Connect());
    // The text is six bytes, 0x95, 0x5c and ".txt", and CR LF makes 8. The byte 0x5c equals an
    // ASCII backslash and has to pass through unchanged.
    EXPECT_EQ(client.Sendln("\x95\x5c.txt"), 8);
    client.Disconnect();
    EXPECT_FALSE(client.Connected());

    std::string received;
    ASSERT_TRUE(peer.acceptAll(received));
    EXPECT_EQ(received, "\x95\x5c.txt\r\n");
}

TEST(TTcpClientTest, SendStreamSendsTheWholeFile)
{
    test::TempDir dir;
    // An empty file completes without a single progress call. With blocks of 512, 1300 bytes go
    // out as 512, 512 and 276, so the running totals are 512, 1024 and 1300.
    for (std::size_t size : {std::size_t{0}, std::size_t{1300}}) {
        SCOPED_TRACE(size);
        std::string content;
        // 7 and 256 share no factor, so each run of 256 bytes holds every byte value, including
        // nulls and line ends.
        for (std::size_t i = 0; i < size; ++i)
            content += static_cast<char>(i * 7 % 256);
        const auto path = dir / ("file" + std::to_string(size));
        test::writeFile(path, content);

        RawListener peer;
        TTcpClient client;
        pointAt(client, "127.0.0.1", peer.port());
        ASSERT_TRUE(client.Connect());
        TFileStream stream(path.string(), TFileStream::Mode::OpenRead);
        std::vector<long long> progress;
        std::string reported;
        const auto result = client.SendStream(
            stream, 512, [&](const char* block, std::size_t count, long long total) {
                // The blocks handed to the callback are gathered so that they can be compared with
                // the file, not just counted.
                reported.append(block, count);
                progress.push_back(total);
            });
        EXPECT_EQ(result.total, static_cast<long long>(size));
        EXPECT_EQ(result.end, TTcpClient::StreamEnd::Complete);
        client.Disconnect();

        std::string received;
        ASSERT_TRUE(peer.acceptAll(received));
        EXPECT_EQ(received, content);
        const std::vector<long long> expected =
            size == 0 ? std::vector<long long>{} : std::vector<long long>{512, 1024, 1300};
        EXPECT_EQ(progress, expected);
        EXPECT_EQ(reported, content);
    }
}

TEST(TTcpClientTest, SendFileLetsTheKernelSendAndFallsBackWhereTheFileRefuses)
{
    test::TempDir dir;
    std::string content(3u << 20, '\0');
    // The pattern repeats every 251 bytes, which does not divide a power-of-two block, so a block
    // sent twice or out of place changes the result.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 % 251);
    test::writeFile(dir / "file", content);

    // A regular file is sent by the kernel; /proc files refuse sendfile and go through a
    // buffer, from where the refusal left off.
    for (const std::string& path : {(dir / "file").string(), std::string("/proc/self/status")}) {
        SCOPED_TRACE(path);
        RawListener peer;
        TTcpClient client;
        pointAt(client, "127.0.0.1", peer.port());
        ASSERT_TRUE(client.Connect());
        TFileStream stream(path, TFileStream::Mode::OpenRead);
        std::vector<long long> progress;
        std::string received;
        // The peer has to read while the client sends: 3 MiB may not fit in the socket buffers,
        // and the send would then stall.
        std::thread reader([&] { peer.acceptAll(received); });
        const auto result =
            client.SendFile(stream, 1 << 20, [&](long long total) { progress.push_back(total); });
        // Disconnecting gives the reader the end of the data, so it comes before the join. The
        // join in turn comes before the test looks at what the reader wrote.
        client.Disconnect();
        reader.join();
        EXPECT_EQ(result.end, TTcpClient::StreamEnd::Complete);
        // The size of a /proc file is not known beforehand, so the total is checked against what
        // arrived.
        EXPECT_EQ(result.total, static_cast<long long>(received.size()));
        // An ASSERT, because back() on an empty vector is undefined.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), result.total);
        if (path.starts_with("/proc"))
            EXPECT_EQ(received.rfind("Name:", 0), 0u) << received.substr(0, 40);
        else
            EXPECT_TRUE(received == content);
    }
}

TEST(TTcpClientTest, EachConnectionUsesAFreshSocket)
{
    RawListener peer;
    TTcpClient client;
    pointAt(client, "127.0.0.1", peer.port());

    // One client serves both passes. A closed socket cannot be used again, so Connect has to make
    // a new one, and each connection must carry its own line alone.
    for (const std::string line : {"name", "content"}) {
        ASSERT_TRUE(client.Connect());
        client.Sendln(line);
        client.Disconnect();
        std::string received;
        ASSERT_TRUE(peer.acceptAll(received));
        EXPECT_EQ(received, line + "\r\n");
    }
}

TEST(TTcpClientTest, ConnectFailsQuietlyWithoutAPeer)
{
    std::uint16_t closedPort;
    {
        // This listener exists just long enough to learn a port number on which nothing listens
        // once the scope ends.
        RawListener gone;
        closedPort = gone.port();
    }
    // The bad host name is paired with a port that does listen, so that failure can come only from
    // the name.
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
        TTcpClient client;
        pointAt(client, d.host, d.port);
        EXPECT_FALSE(client.Connect());
        EXPECT_FALSE(client.Connected());
        EXPECT_LT(client.Sendln("x"), 0);
        client.Disconnect();
    }
}

TEST(TTcpClientTest, UnusablePortRaisesOutOfConnect)
{
    // An empty port counts as 0, and the message quotes the text as it was set, hence the empty
    // quotes in the last case.
    const struct
    {
        const char* port;
        const char* message;
    } cases[] = {
        {"??", "'?\?' は整数ではありません"},
        {"99999", "ポート番号 '99999' は 0 から 65535 の範囲にありません"},
        {"0", "送信先のポート番号が 0 です ('0')"},
        {"", "送信先のポート番号が 0 です ('')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        TTcpClient client;
        client.SetRemoteHost("127.0.0.1");
        // This stands outside the try block: setting an unusable port must not raise, only
        // connecting with it.
        client.SetRemotePort(c.port);
        try {
            client.Connect();
            ADD_FAILURE() << "no EConvertError";
        } catch (const EConvertError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_FALSE(client.Connected());
        client.Disconnect();
    }
}

TEST(TTcpClientTest, ConnectTowardDroppedSynsEndsAtTheTimeOutOrACancel)
{
    // A connection attempt here is neither accepted nor refused, so only the client's own limit or
    // a cancel can end it.
    test::FullListenQueue silent;
    std::atomic<bool> cancel{false};
    TTcpClient client;
    pointAt(client, "127.0.0.1", silent.port());
    client.SetConnectTimeout(200ms);
    client.SetCancelFlag(&cancel);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.LastError(), ETIMEDOUT);
    client.Disconnect();

    // With an hour to wait, only the flag can end this attempt in reasonable time. The client was
    // given the flag's address, so it sees the change made by the other thread while it waits.
    client.SetConnectTimeout(1h);
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    EXPECT_FALSE(client.Connect());
    canceller.join();
    EXPECT_EQ(client.LastError(), ECANCELED);
}

// A peer that takes the connection and never reads: the socket buffers fill and sending stalls.
class TTcpClientStallTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(TTcpClientStallTest, StalledSendEndsAtTheTimeOutAndAbortResetsTheConnection)
{
    test::TempDir dir;
    const auto path = dir / "big";
    // 64 MiB is more than the socket buffers take, so the send cannot finish while the peer reads
    // nothing.
    test::writeFile(path, std::string(64u << 20, 'x'));
    RawListener peer;
    TTcpClient client;
    pointAt(client, "127.0.0.1", peer.port());
    client.SetStallTimeout(300ms);
    ASSERT_TRUE(client.Connect());
    // The accepted socket stays open but unread until after the abort; closing it sooner would end
    // the send for another reason than the stall.
    UniqueFd accepted(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    TFileStream stream(path.string(), TFileStream::Mode::OpenRead);
    // Through a buffer, and by the kernel: the same stall ends both.
    const bool kernel = GetParam();
    const auto result =
        kernel ? client.SendFile(stream, 1 << 20) : client.SendStream(stream, 64 * 1024);
    EXPECT_EQ(result.end, TTcpClient::StreamEnd::SendFailed);
    EXPECT_EQ(client.LastError(), ETIMEDOUT);
    EXPECT_LT(result.total, 64 << 20);
    client.Abort();
    EXPECT_FALSE(client.Connected());

    // What was queued is thrown away and the peer reads a reset, not an end.
    char buffer[65536];
    ssize_t count;
    // Bytes that had already arrived may be read first. The loop then ends at 0 for an orderly
    // close or at -1 for a reset.
    while ((count = ::recv(accepted.get(), buffer, sizeof buffer, 0)) > 0) {
    }
    EXPECT_EQ(count, -1);
    EXPECT_EQ(errno, ECONNRESET);
}

INSTANTIATE_TEST_SUITE_P(BufferAndKernel, TTcpClientStallTest, ::testing::Bool());

TEST(TTcpClientTest, WaitForThePeersEndAfterShuttingDownTheSendingSide)
{
    using PeerEnd = TTcpClient::PeerEnd;
    // What the peer does once it has seen the client's end, and what the client should then
    // report.
    struct Case
    {
        const char* label;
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
        TTcpClient client;
        pointAt(client, "127.0.0.1", peer.port());
        ASSERT_TRUE(client.Connect());
        UniqueFd accepted(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        client.Sendln("name");
        // The peer needs its own thread because the client blocks while waiting. Its loop stops
        // when recv returns 0, which shows that the client shut down sending while its socket was
        // still open.
        std::thread peerSide([&] {
            char buffer[64];
            std::string line;
            ssize_t count;
            while ((count = ::recv(accepted.get(), buffer, sizeof buffer, 0)) > 0)
                line.append(buffer, static_cast<std::size_t>(count));
            EXPECT_EQ(line, "name\r\n"); // the peer saw the end of the line before it ended
            c.end(accepted);
        });
        // The wait returns as soon as the peer ends, so 10 seconds is only an upper bound. The
        // silent case has to use up its whole wait and gets 300 ms.
        const bool waits = c.seen != PeerEnd::Silent;
        EXPECT_EQ(client.ShutdownSendAndWaitClose(waits ? 10s : 300ms), c.seen);
        if (c.seen == PeerEnd::Reset) {
            EXPECT_EQ(client.LastError(), ECONNRESET);
        }
        peerSide.join();
        client.Disconnect();
    }
}

TEST(TTcpClientTest, LocalHostIsBoundBeforeConnecting)
{
    RawListener peer;
    TTcpClient client;
    pointAt(client, "127.0.0.1", peer.port());
    client.SetLocalHost("127.0.0.2");
    ASSERT_TRUE(client.Connect());
    sockaddr_in source{};
    socklen_t length = sizeof source;
    UniqueFd accepted(
        ::accept4(peer.fd(), reinterpret_cast<sockaddr*>(&source), &length, SOCK_CLOEXEC));
    // The address arrives in network byte order; converted, 0x7f000002 reads 127.0.0.2.
    EXPECT_EQ(ntohl(source.sin_addr.s_addr), 0x7f000002u);
    client.Disconnect();

    // An address that is not this machine's cannot be bound, and nothing is connected.
    client.SetLocalHost("192.0.2.1");
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.LastError(), EADDRNOTAVAIL);
}

TEST(TTcpClientTest, DisconnectIsHarmlessWhenNothingIsOpen)
{
    TTcpClient client;
    client.Disconnect();
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
}

TEST(TTcpClientTest, ChangingTheDestinationClosesTheConnection)
{
    RawListener peer;
    TTcpClient client;
    pointAt(client, "127.0.0.1", peer.port());
    ASSERT_TRUE(client.Connect());

    pointAt(client, "127.0.0.1", peer.port());
    EXPECT_TRUE(client.Connected());

    // The new name may well lead to the same machine, but a different text is enough to close the
    // connection.
    client.SetRemoteHost("localhost");
    EXPECT_FALSE(client.Connected());
    std::string received;
    ASSERT_TRUE(peer.acceptAll(received));
    EXPECT_EQ(received, "");
}

} // namespace
} // namespace vantrope

#include "TTcpClient.h"

#include "Exceptions.h"
#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrope {
namespace {

using test::RawListener;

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
    for (std::size_t size : {std::size_t{0}, std::size_t{1300}}) {
        SCOPED_TRACE(size);
        std::string content;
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
        EXPECT_EQ(client.SendStream(stream, 512,
                                    [&](const char* block, std::size_t count, long long total) {
                                        reported.append(block, count);
                                        progress.push_back(total);
                                    }),
                  static_cast<long long>(size));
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

TEST(TTcpClientTest, EachConnectionUsesAFreshSocket)
{
    RawListener peer;
    TTcpClient client;
    pointAt(client, "127.0.0.1", peer.port());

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
        RawListener gone;
        closedPort = gone.port();
    }
    RawListener live;
    struct Destination
    {
        std::string host;
        std::uint16_t port;
    };
    // "1abc" starts with a digit, so it is no name to look up and no address either.
    for (const Destination& d : {Destination{"127.0.0.1", closedPort},
                                 Destination{"1abc", live.port()}, Destination{"127.0.0.1", 0}}) {
        SCOPED_TRACE(d.host + ":" + std::to_string(d.port));
        TTcpClient client;
        pointAt(client, d.host, d.port);
        EXPECT_FALSE(client.Connect());
        EXPECT_FALSE(client.Connected());
        EXPECT_LT(client.Sendln("x"), 0);
        client.Disconnect();
    }
}

TEST(TTcpClientTest, UnconvertiblePortRaisesOutOfConnect)
{
    TTcpClient client;
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort("??");
    try {
        client.Connect();
        FAIL() << "no EConvertError";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'?\?' は整数ではありません");
    }
    EXPECT_FALSE(client.Connected());
    client.Disconnect();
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

    client.SetRemoteHost("localhost");
    EXPECT_FALSE(client.Connected());
    std::string received;
    ASSERT_TRUE(peer.acceptAll(received));
    EXPECT_EQ(received, "");
}

} // namespace
} // namespace vantrope

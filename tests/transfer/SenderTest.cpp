#include "transfer/Sender.h"

#include "RawPeer.h"
#include "RecordingPeer.h"
#include "TempDir.h"

#include "config/SettingsMessage.h"
#include "platform/ExecutablePath.h"
#include "platform/TFileStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// For tests about what is sent rather than when: the pause only costs them time.
const SenderOptions kNoPause{.pause = 0ms, .progress = {}};

std::vector<std::string> bytesOf(const std::vector<RecordingPeer::Connection>& connections)
{
    std::vector<std::string> bytes;
    for (const auto& connection : connections)
        bytes.push_back(connection.bytes);
    return bytes;
}

std::string binaryContent(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return content;
}

// The window's side of a drop, with the settings file in a folder of the test's own.
class SenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setExecutablePathOverride((dir_ / "Vantrope").string());
        setSettingsMessageHook([this](const std::string& text, const std::string&) {
            std::lock_guard lock(mutex_);
            settingsMessages_.push_back(text);
        });
    }

    void TearDown() override
    {
        setSettingsMessageHook(nullptr);
        setExecutablePathOverride(std::nullopt);
        std::lock_guard lock(mutex_);
        EXPECT_TRUE(settingsMessages_.empty());
    }

    void writeSettings(std::uint16_t port)
    {
        writeFile(dir_ / "Vantrope.ini",
                  "[TCPINF]\r\nRemotoHost=127.0.0.1\r\nRemotoPort=" + std::to_string(port) +
                      "\r\nLocalPort=\r\nLocalDir=" + dir_.str() + "\r\n");
    }

    std::string file(const std::string& name, const std::string& content)
    {
        const fs::path path = dir_ / name;
        writeFile(path, content);
        return path.string();
    }

    void drop(const std::vector<std::string>& paths, const SenderOptions& options = {})
    {
        Sender sender(client_, options);
        sender.sendDrop(
            paths, [this] { ++released_; }, [this] { ++hidden_; });
    }

    TempDir dir_;
    TTcpClient client_;
    int released_ = 0;
    int hidden_ = 0;
    std::mutex mutex_;
    std::vector<std::string> settingsMessages_;
};

TEST_F(SenderTest, DropSendsNameLinePauseAndContentPerFileInDropOrder)
{
    RecordingPeer peer;
    writeSettings(peer.port());
    // Spans several 512-byte blocks and holds bytes that a text path would mangle.
    const std::string binary = binaryContent(1300) + std::string("\r\n\0end", 6);
    drop({file("a.bin", binary), file("表.txt", "表\n"), file("empty", "")});
    const auto connections = peer.finish();

    ASSERT_EQ(connections.size(), 6u);
    EXPECT_EQ(connections[0].bytes, "a.bin\r\n");
    EXPECT_TRUE(connections[1].bytes == binary) << "content of a.bin differs";
    EXPECT_EQ(connections[2].bytes, "\x95\x5c.txt\r\n");
    EXPECT_EQ(connections[3].bytes, "表\n");
    EXPECT_EQ(connections[4].bytes, "empty\r\n");
    EXPECT_EQ(connections[5].bytes, "");
    for (std::size_t i = 0; i + 1 < connections.size(); i += 2) {
        SCOPED_TRACE(connections[i].bytes);
        // From the last bytes of the name, which the sender closes right after them, to the
        // content's arrival: neither end is read late when the peer's thread is slow to run.
        ASSERT_TRUE(connections[i].lastBytesArrived);
        EXPECT_GE(connections[i + 1].accepted - *connections[i].lastBytesArrived, 1000ms);
        // The next name follows the content at once; the bound only tells "no pause" apart
        // from the pause, with room for a loaded machine.
        if (i + 2 < connections.size()) {
            EXPECT_LT(connections[i + 2].accepted - connections[i + 1].closed, 500ms);
        }
    }
    EXPECT_EQ(released_, 1);
    EXPECT_EQ(hidden_, 1);
}

TEST_F(SenderTest, UnreachablePeerIsSilentAndTheWindowHides)
{
    BoundPort nobodyListens;
    writeSettings(nobodyListens.port());
    EXPECT_NO_THROW(drop({file("a.txt", "a"), file("b.txt", "b")}));
    EXPECT_EQ(released_, 1);
    EXPECT_EQ(hidden_, 1);
}

TEST_F(SenderTest, FailedNameConnectionIsNotFollowedByContent)
{
    BoundPort port;
    client_.SetRemoteHost("127.0.0.1");
    client_.SetRemotePort(std::to_string(port.port()));
    const std::string path = file("a.txt", "first line\r\ncontent");
    Sender sender(client_);
    auto transfer = std::async(std::launch::async, [&] { return sender.sendFile(path); });

    // A sender that pauses after the failed name connection is still waiting when the peer
    // starts listening, and its content connection would then arrive as a name.
    static_cast<void>(transfer.wait_for(300ms));
    port.listen();
    const FileTransfer result = transfer.get();

    EXPECT_FALSE(port.connectionWaiting());
    EXPECT_FALSE(result.nameSent);
    EXPECT_FALSE(result.contentConnected);
}

TEST_F(SenderTest, MissingSettingsFileRaisesThePortConversionErrorAndSendsNothing)
{
    try {
        drop({file("a.txt", "a")});
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'?\?' は整数ではありません");
    }
    EXPECT_EQ(released_, 1);
    EXPECT_EQ(hidden_, 0);
}

TEST_F(SenderTest, UnopenablePathStopsTheDropBeforeItsNameConnection)
{
    fs::create_directory(dir_ / "folder");
    const std::string held = file("held.txt", "held");
    TFileStream holder(held, TFileStream::Mode::OpenRead);
    const struct
    {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir_ / "folder").string(), "Is a directory"},
        {(dir_ / "missing.txt").string(), "No such file or directory"},
        {held, "Resource temporarily unavailable"},
    };
    const std::string earlier = file("earlier.txt", "earlier");
    const std::string later = file("later.txt", "later");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        released_ = hidden_ = 0;
        RecordingPeer peer;
        writeSettings(peer.port());
        try {
            drop({earlier, c.path, later}, kNoPause);
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.what(), "ファイル " + c.path + " は開けません。 " + c.reason + " ");
        }
        EXPECT_EQ(bytesOf(peer.finish()), (std::vector<std::string>{"earlier.txt\r\n", "earlier"}));
        EXPECT_EQ(released_, 1);
        EXPECT_EQ(hidden_, 0);
    }
}

TEST_F(SenderTest, NameThatCannotGoOnTheWireRaisesBeforeAnyConnection)
{
    const struct
    {
        std::string name;
        std::string message;
    } cases[] = {
        {"😀.txt", "ファイル名 😀.txt はシフトJISで表せないため送れません"},
        {"two\r\nlines", "ファイル名 two\r\nlines は受信側で使えない文字を含むため送れません"},
        {"a:b?.txt", "ファイル名 a:b?.txt は受信側で使えない文字を含むため送れません"},
    };
    const std::string later = file("later.txt", "later");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        released_ = hidden_ = 0;
        RecordingPeer peer;
        writeSettings(peer.port());
        try {
            drop({file(c.name, "content"), later}, kNoPause);
            ADD_FAILURE() << "no exception";
        } catch (const NameNotRepresentableError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(peer.finish().empty());
        EXPECT_EQ(released_, 1);
        EXPECT_EQ(hidden_, 0);
    }
}

TEST_F(SenderTest, PeerResetDuringContentLeavesTheTransferIncomplete)
{
    RawListener peer;
    std::thread peerThread([&] {
        std::string name;
        ASSERT_TRUE(peer.acceptAll(name));
        pollfd waiting{peer.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
        UniqueFd content(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        char first[1];
        ::recv(content.get(), first, sizeof first, 0);
        rawReset(content);
    });
    client_.SetRemoteHost("127.0.0.1");
    client_.SetRemotePort(std::to_string(peer.port()));
    // Far more than the socket buffers hold while the peer is not reading.
    const std::string path = file("big.bin", binaryContent(32u << 20));
    SenderOptions options = kNoPause;
    options.blockSize = 64 * 1024;
    const FileTransfer result = Sender(client_, options).sendFile(path);
    peerThread.join();

    EXPECT_TRUE(result.nameSent);
    EXPECT_TRUE(result.contentConnected);
    EXPECT_FALSE(result.contentSent);
    EXPECT_LT(result.bytes, result.size);
}

} // namespace

#include "transfer/Sender.h"

#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"
#include "platform/LockedFile.h"
#include "transfer/SendQueue.h"

#include "RawPeer.h"
#include "RecordingPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// For tests about what is sent rather than when: the pause only costs them time.
const SenderOptions kNoPause{.pause = 0ms, .progress = {}, .cancel = nullptr, .waiting = {}};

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

// The destination in the settings file, read at every drop as the window reads it.
Destination storedDestination()
{
    const Settings settings = SettingsStore().load();
    return {.host = settings.remoteHost, .port = settings.remotePort, .localHost = {}};
}

// The window's side of a drop, with the settings file in a folder of the test's own.
class SenderTest : public ::testing::Test
{
protected:
    void SetUp() override { setExecutablePathOverride((dir_ / "Vantrope").string()); }

    void TearDown() override { setExecutablePathOverride(std::nullopt); }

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

    // A drop as the window makes it: the destination from the settings, the files in order on
    // the send queue. Raises what stopped it.
    DropOutcome drop(const std::vector<std::string>& paths, const SenderOptions& options = {},
                     Unsendable unsendable = Unsendable::Refuse)
    {
        std::promise<DropOutcome> finished;
        SendQueueHooks hooks;
        hooks.destination = storedDestination;
        hooks.finished = [&](const DropOutcome& outcome) { finished.set_value(outcome); };
        SendQueue queue(std::move(hooks), options);
        queue.enqueue(paths, unsendable);
        const DropOutcome outcome = finished.get_future().get();
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return outcome;
    }

    TempDir dir_;
    TcpClient client_;
};

TEST_F(SenderTest, DropSendsNameLineAndContentPerFileInDropOrder)
{
    RecordingPeer peer;
    writeSettings(peer.port());
    // Spans several blocks and holds bytes that a text path would mangle.
    const std::string binary = binaryContent(1300) + std::string("\r\n\0end", 6);
    SenderOptions options;
    options.blockSize = 512;
    const DropOutcome outcome =
        drop({file("a.bin", binary), file("表.txt", "表\n"), file("empty", "")}, options);
    const auto connections = peer.finish();

    ASSERT_EQ(connections.size(), 6u);
    EXPECT_EQ(connections[0].bytes, "a.bin\r\n");
    EXPECT_TRUE(connections[1].bytes == binary) << "content of a.bin differs";
    EXPECT_EQ(connections[2].bytes, "\x95\x5c.txt\r\n");
    EXPECT_EQ(connections[3].bytes, "表\n");
    EXPECT_EQ(connections[4].bytes, "empty\r\n");
    EXPECT_EQ(connections[5].bytes, "");
    EXPECT_EQ(outcome.result, DropOutcome::Result::Sent);
    EXPECT_EQ(outcome.filesSent, 3u);
}

// A folder in a drop goes as one file, FOLDER.zip, through the same queue as the window's drops:
// its progress counts the bytes of its files, and what it left out reaches the drop's hooks.
TEST_F(SenderTest, ADroppedFolderGoesAsOneZipCountingItsFilesBytesThenTheArchives)
{
    RecordingPeer peer;
    writeSettings(peer.port());
    fs::create_directories(dir_ / "資料" / "sub");
    file("資料/a.txt", std::string(1000, 'a'));
    file("資料/sub/b.bin", binaryContent(3u << 20));
    ASSERT_EQ(::mkfifo((dir_ / "資料" / "fifo").c_str(), 0600), 0);
    const long long sourceSize = 1000 + (3 << 20);

    std::vector<SendProgress> progress;
    std::vector<FileTransfer> sent;
    std::promise<DropOutcome> finished;
    SendQueueHooks hooks;
    hooks.destination = storedDestination;
    hooks.progress = [&](const SendProgress& p) { progress.push_back(p); };
    hooks.fileSent = [&](const FileTransfer& f, std::size_t, std::size_t) { sent.push_back(f); };
    hooks.finished = [&](const DropOutcome& outcome) { finished.set_value(outcome); };
    {
        SendQueue queue(std::move(hooks), kNoPause, 0ms);
        queue.enqueue({(dir_ / "資料").string()});
        EXPECT_EQ(finished.get_future().get().result, DropOutcome::Result::Sent);
    }
    const auto connections = peer.finish();

    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].bytes, "\x8e\x91\x97\xbf.zip\r\n");
    const std::string& zip = connections[1].bytes;
    ASSERT_GT(zip.size(), static_cast<std::size_t>(sourceSize));
    EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(zip.substr(zip.size() - 22, 4), "PK\x05\x06");
    ASSERT_FALSE(progress.empty());
    for (const SendProgress& p : progress) {
        if (p.size > 0) {
            EXPECT_EQ(p.size, sourceSize);
        }
    }
    EXPECT_EQ(progress.back().name, "資料.zip");
    EXPECT_EQ(progress.back().bytes, sourceSize);
    // Once it went out whole, what was sent is told as the receiver sees it: the archive.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].folder);
    EXPECT_EQ(sent[0].bytes, static_cast<long long>(zip.size()));
    EXPECT_EQ(sent[0].size, static_cast<long long>(zip.size()));
    EXPECT_EQ(sent[0].files, 2);
    ASSERT_EQ(sent[0].skipped.size(), 1u);
    EXPECT_EQ(sent[0].skipped[0].path, "資料/fifo");
    EXPECT_EQ(sent[0].skipped[0].reason, SkippedEntry::Reason::Special);
}

// A raw receiver that reads the name to its end and then keeps the name connection open for a
// while, or for good. The content connection must not arrive while the name connection is open:
// until the receiver closes it, it may still be busy with the name.
TEST_F(SenderTest, ContentWaitsForTheReceiversCloseOfTheNameConnectionUpToThePause)
{
    for (const bool receiverCloses : {true, false}) {
        SCOPED_TRACE(receiverCloses ? "closes after 300 ms" : "never closes");
        RawListener peer;
        client_.setRemoteHost("127.0.0.1");
        client_.setRemotePort(std::to_string(peer.port()));
        const std::string path = file("a.txt", "content");
        // Before the sender starts, so no later than the start of its pause.
        const auto started = std::chrono::steady_clock::now();
        auto transfer =
            std::async(std::launch::async, [&] { return Sender(client_).sendFile(path); });

        pollfd waiting{peer.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
        UniqueFd name(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        std::string line;
        char buffer[256];
        ssize_t count;
        while ((count = ::recv(name.get(), buffer, sizeof buffer, 0)) > 0)
            line.append(buffer, static_cast<std::size_t>(count));
        EXPECT_EQ(line, "a.txt\r\n");

        if (receiverCloses) {
            std::this_thread::sleep_for(300ms);
            // Nothing has even begun to connect while the name connection was open.
            EXPECT_EQ(::poll(&waiting, 1, 0), 0);
            name.reset();
        }
        ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
        const auto contentArrived = std::chrono::steady_clock::now();
        std::string content;
        ASSERT_TRUE(peer.acceptAll(content));
        EXPECT_EQ(content, "content");
        const FileTransfer result = transfer.get();
        EXPECT_EQ(result.receiverClosedName, receiverCloses);
        EXPECT_TRUE(result.contentSent);
        // A receiver that keeps the connection open gets the whole pause.
        if (!receiverCloses) {
            EXPECT_GE(contentArrived - started, 1000ms);
        }
    }
}

TEST_F(SenderTest, UnreachablePeerEndsTheDropWithAnError)
{
    BoundPort nobodyListens;
    writeSettings(nobodyListens.port());
    const std::string first = file("a.txt", "a");
    try {
        drop({first, file("b.txt", "b")});
        FAIL() << "no exception";
    } catch (const SendError& e) {
        EXPECT_EQ(e.kind(), SendError::Kind::NameConnect);
        EXPECT_EQ(e.path(), first);
        EXPECT_EQ(e.destination(), "127.0.0.1:" + std::to_string(nobodyListens.port()));
        EXPECT_EQ(e.error(), ECONNREFUSED);
    }
}

TEST_F(SenderTest, FailedNameConnectionIsNotFollowedByContent)
{
    BoundPort port;
    client_.setRemoteHost("127.0.0.1");
    client_.setRemotePort(std::to_string(port.port()));
    const std::string path = file("a.txt", "first line\r\ncontent");
    Sender sender(client_);
    auto transfer = std::async(std::launch::async, [&] { return sender.sendFile(path); });

    // A sender that pauses after the failed name connection is still waiting when the peer
    // starts listening, and its content connection would then arrive as a name.
    static_cast<void>(transfer.wait_for(300ms));
    port.listen();
    EXPECT_THROW(transfer.get(), SendError);
    EXPECT_FALSE(port.connectionWaiting());
}

TEST_F(SenderTest, MissingSettingsFileRaisesThePortConversionErrorAndSendsNothing)
{
    try {
        drop({file("a.txt", "a")});
        FAIL() << "no exception";
    } catch (const InvalidNumberError& e) {
        EXPECT_STREQ(e.what(), "'?\?' is not an integer");
    }
}

// A path that cannot be opened is skipped before its name goes out, and the drop goes on.
TEST_F(SenderTest, AnUnopenablePathIsSkippedBeforeItsNameConnection)
{
    fs::create_directory(dir_ / "folder");
    const std::string held = file("held.txt", "held");
    LockedFile holder(held);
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
    // Folders refused, as vantrope-cli --no-zip does; otherwise one goes as a zip.
    SenderOptions options = kNoPause;
    options.zipFolders = false;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingPeer peer;
        writeSettings(peer.port());
        const DropOutcome outcome = drop({earlier, c.path, later}, options);
        EXPECT_EQ(outcome.result, DropOutcome::Result::Sent);
        EXPECT_EQ(outcome.filesSent, 2u);
        ASSERT_EQ(outcome.skipped.size(), 1u);
        EXPECT_EQ(outcome.skipped[0].path, c.path);
        try {
            std::rethrow_exception(outcome.skipped[0].reason);
        } catch (const FileOpenError& e) {
            EXPECT_EQ(e.what(), "cannot open " + c.path + ": " + c.reason);
        }
        EXPECT_EQ(bytesOf(peer.finish()), (std::vector<std::string>{"earlier.txt\r\n", "earlier",
                                                                    "later.txt\r\n", "later"}));
    }
}

// Names as they reach the peer, byte for byte: what code page 932 holds goes out, also in the
// forms that Linux input methods and macOS write; a name that cannot go is skipped with its
// reason, or goes with "_" for each character that cannot.
TEST_F(SenderTest, NamesGoOutInCodePage932ByteForByte)
{
    const std::string cannotHold = "code page 932 cannot hold it";
    const std::string receiversRefuse = "it holds characters that receivers refuse";
    const struct
    {
        std::string name;
        std::string wire;     // empty: skipped unless replaced
        std::string replaced; // with Unsendable::Replace
        std::string refusal;  // the reason it is skipped
    } cases[] = {
        {"4月〜6月.xlsx",
         "4\x8c\x8e\x81\x60"
         "6\x8c\x8e.xlsx",
         "", ""},
        {"1−2.txt",
         "1\x81\x7c"
         "2.txt",
         "", ""},
        {"¢£¬‖—", "\x81\x91\x81\x92\x81\xca\x81\x61\x81\x5c", "", ""},
        {"か\u3099.txt", "\x82\xaa.txt", "", ""},
        {"表.txt", "\x95\x5c.txt", "", ""},
        {"café.txt", "", "caf_.txt", cannotHold},
        {"re\u0301sume\u0301.txt", "", "r_sum_.txt", cannotHold},
        {"a¥b.txt", "", "a_b.txt", cannotHold},
        {"😀.txt", "", "_.txt", cannotHold},
        {"\xff\xfe.txt", "", "__.txt", cannotHold},
        {"a:b?.txt", "", "a_b_.txt", receiversRefuse},
        {"two\r\nlines", "", "two__lines", receiversRefuse},
    };
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        paths.push_back(file(cases[i].name, std::to_string(i)));

    for (const Unsendable unsendable : {Unsendable::Refuse, Unsendable::Replace}) {
        const bool replace = unsendable == Unsendable::Replace;
        SCOPED_TRACE(replace ? "replaced" : "refused");
        RecordingPeer peer;
        writeSettings(peer.port());
        const DropOutcome outcome = drop(paths, kNoPause, unsendable);

        std::vector<std::string> expected;
        std::vector<std::string> skipped;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const std::string wire = c.wire.empty() && replace ? c.replaced : c.wire;
            if (wire.empty()) {
                skipped.push_back("name " + c.name + " cannot be sent: " + c.refusal);
                continue;
            }
            expected.push_back(wire + "\r\n");
            expected.push_back(std::to_string(i));
        }
        EXPECT_EQ(bytesOf(peer.finish()), expected);
        EXPECT_EQ(outcome.result, DropOutcome::Result::Sent);
        std::vector<std::string> reasons;
        for (const SkippedFile& file : outcome.skipped) {
            try {
                std::rethrow_exception(file.reason);
            } catch (const NameNotRepresentableError& e) {
                reasons.push_back(e.what());
            }
        }
        EXPECT_EQ(reasons, skipped);
    }
}

TEST_F(SenderTest, PeerResetDuringContentRaises)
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
    client_.setRemoteHost("127.0.0.1");
    client_.setRemotePort(std::to_string(peer.port()));
    // Far more than the socket buffers hold while the peer is not reading.
    const std::string path = file("big.bin", binaryContent(32u << 20));
    try {
        Sender(client_, kNoPause).sendFile(path);
        ADD_FAILURE() << "no exception";
    } catch (const SendError& e) {
        EXPECT_EQ(e.kind(), SendError::Kind::ContentSend);
        EXPECT_TRUE(e.transfer().contentConnected);
        EXPECT_LT(e.transfer().bytes, e.transfer().size);
    }
    peerThread.join();
}

// The receiver reads the whole content and then closes or resets: only the close means the
// file was stored.
TEST_F(SenderTest, AReceiverThatResetsAfterTheWholeContentDidNotStoreIt)
{
    const std::string content = binaryContent(200 * 1024);
    const std::string path = file("photo.jpg", content);
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "closes" : "resets");
        RawListener peer;
        std::thread peerThread([&] {
            std::string name;
            ASSERT_TRUE(peer.acceptAll(name));
            UniqueFd fd(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            char buffer[4096];
            std::size_t taken = 0;
            for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;)
                taken += static_cast<std::size_t>(n);
            EXPECT_EQ(taken, content.size());
            if (!stored)
                rawReset(fd);
        });
        client_.setRemoteHost("127.0.0.1");
        client_.setRemotePort(std::to_string(peer.port()));
        try {
            const FileTransfer sent = Sender(client_).sendFile(path);
            EXPECT_TRUE(stored) << "a reset receiver was taken for a stored file";
            EXPECT_TRUE(sent.contentSent);
        } catch (const SendError& e) {
            EXPECT_FALSE(stored) << e.what();
            EXPECT_EQ(e.kind(), SendError::Kind::NotStored);
            EXPECT_EQ(e.transfer().bytes, static_cast<long long>(content.size()));
            EXPECT_EQ(e.transfer().size, static_cast<long long>(content.size()));
            EXPECT_EQ(e.destination(), "127.0.0.1:" + std::to_string(peer.port()));
            EXPECT_EQ(e.error(), ECONNRESET);
        }
        peerThread.join();
    }
}

// A content connection that stops before the end of the file, by a cancel or because the
// receiver stopped reading, ends with a reset: the receiver can tell the fragment from a file.
// A folder's archive, built as it goes, ends the same way.
TEST_F(SenderTest, CutOffContentIsReset)
{
    const std::string bigFile = file("big.bin", binaryContent(32u << 20));
    fs::create_directory(dir_ / "big");
    file("big/big.bin", binaryContent(32u << 20));
    const struct
    {
        std::string path;
        std::string name;
        bool cancel;
    } cases[] = {
        {bigFile, "big.bin", true},
        {bigFile, "big.bin", false},
        {(dir_ / "big").string(), "big.zip", true},
        {(dir_ / "big").string(), "big.zip", false},
    };
    for (const auto& [path, wireName, cancel] : cases) {
        SCOPED_TRACE(path + (cancel ? " cancelled" : " no progress"));
        RawListener peer;
        client_.setRemoteHost("127.0.0.1");
        client_.setRemotePort(std::to_string(peer.port()));
        std::atomic<bool> cancelFlag{false};
        std::promise<void> started;
        SenderOptions options = kNoPause;
        options.stallTimeout = 300ms;
        options.cancel = &cancelFlag;
        bool once = false;
        options.progress = [&](const FileTransfer& f) {
            if (f.bytes > 0 && !std::exchange(once, true))
                started.set_value();
        };
        auto transfer =
            std::async(std::launch::async, [&] { return Sender(client_, options).sendFile(path); });

        std::string name;
        ASSERT_TRUE(peer.acceptAll(name));
        EXPECT_EQ(name, wireName + "\r\n");
        pollfd waiting{peer.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
        UniqueFd content(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        started.get_future().wait();
        if (cancel)
            cancelFlag = true;
        try {
            transfer.get();
            ADD_FAILURE() << "no exception";
        } catch (const SendError& e) {
            EXPECT_EQ(e.kind(), cancel ? SendError::Kind::Cancelled : SendError::Kind::ContentSend);
            EXPECT_EQ(e.error(), cancel ? ECANCELED : ETIMEDOUT);
            EXPECT_EQ(e.path(), path);
        }
        char buffer[65536];
        ssize_t count;
        long long received = 0;
        while ((count = ::recv(content.get(), buffer, sizeof buffer, 0)) > 0)
            received += count;
        EXPECT_EQ(count, -1);
        EXPECT_EQ(errno, ECONNRESET);
        EXPECT_LT(received, 32 << 20);
    }
}

// A receiver that resets the name connection did not take the name: its content must not
// follow, or the receiver would read it as a name.
TEST_F(SenderTest, ANameTheReceiverResetsIsNotFollowedByContent)
{
    const std::string path = file("a.txt", "first line\r\ncontent");
    for (const bool readsTheName : {true, false}) {
        SCOPED_TRACE(readsTheName ? "reads the name, then resets" : "closes with the name unread");
        RawListener peer;
        std::thread peerThread([&] {
            pollfd waiting{peer.fd(), POLLIN, 0};
            ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
            UniqueFd name(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            if (readsTheName) {
                char buffer[64];
                while (::recv(name.get(), buffer, sizeof buffer, 0) > 0) {
                }
                rawReset(name);
            } else {
                // A close with unread bytes is a reset.
                pollfd arrived{name.get(), POLLIN, 0};
                ASSERT_EQ(::poll(&arrived, 1, 10000), 1);
                name.reset();
            }
        });
        client_.setRemoteHost("127.0.0.1");
        client_.setRemotePort(std::to_string(peer.port()));
        try {
            Sender(client_).sendFile(path);
            ADD_FAILURE() << "no exception";
        } catch (const SendError& e) {
            EXPECT_EQ(e.kind(), SendError::Kind::NameRefused);
            EXPECT_FALSE(e.transfer().contentConnected);
            const std::string destination = "127.0.0.1:" + std::to_string(peer.port());
            EXPECT_EQ(e.destination(), destination);
            EXPECT_EQ(e.error(), ECONNRESET);
        }
        peerThread.join();
        pollfd waiting{peer.fd(), POLLIN, 0};
        EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "a content connection followed";
    }
}

// What goes out is the file as it was when its transfer started, and only whole: a file that
// ends early, grows, or is rewritten meanwhile is cut off with a reset, so the receiver keeps a
// fragment and not a file that matches neither version.
TEST_F(SenderTest, AFileThatChangesWhileSentIsCutOffWithAReset)
{
    const std::string original = binaryContent(3u << 20);
    const struct
    {
        const char* label;
        std::function<void(const std::string& path)> change;
    } cases[] = {
        {"unchanged", {}},
        {"ends early", [](const std::string& path) { fs::resize_file(path, 1000); }},
        {"grows",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "appended";
         }},
        {"rewritten, same size",
         [](const std::string& path) {
             std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << "REWRITTEN";
             // Set apart from the original time, which a coarse clock might repeat.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
    };
    for (const bool hashed : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (hashed ? ", hashed" : ", by the kernel"));
            const std::string path = file("photo.jpg", original);
            RawListener peer;
            std::string received;
            int end = 0;
            std::thread peerThread([&] {
                std::string name;
                ASSERT_TRUE(peer.acceptAll(name));
                pollfd waiting{peer.fd(), POLLIN, 0};
                ASSERT_EQ(::poll(&waiting, 1, 10000), 1);
                UniqueFd content(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
                char buffer[65536];
                ssize_t count;
                while ((count = ::recv(content.get(), buffer, sizeof buffer, 0)) > 0)
                    received.append(buffer, static_cast<std::size_t>(count));
                end = count < 0 ? errno : 0;
            });
            client_.setRemoteHost("127.0.0.1");
            client_.setRemotePort(std::to_string(peer.port()));
            SenderOptions options = kNoPause;
            options.sha256 = hashed;
            bool changed = false;
            options.progress = [&](const FileTransfer&) {
                if (c.change && !std::exchange(changed, true))
                    c.change(path);
            };
            try {
                Sender(client_, options).sendFile(path);
                EXPECT_FALSE(c.change) << "a changed file was taken for sent";
            } catch (const SendError& e) {
                EXPECT_TRUE(c.change) << e.what();
                EXPECT_EQ(e.kind(), SendError::Kind::Changed);
                EXPECT_EQ(e.path(), path);
            }
            peerThread.join();
            EXPECT_EQ(end, c.change ? ECONNRESET : 0);
            EXPECT_LE(received.size(), original.size());
            if (!c.change) {
                EXPECT_TRUE(received == original);
            }
        }
    }
}

} // namespace

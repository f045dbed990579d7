#include "transfer/Receiver.h"

#include "RawPeer.h"
#include "TempDir.h"

#include "platform/TTcpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace fs = std::filesystem;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// Sends bytes on one connection, half-closes, and waits until the receiver has handled the
// connection (the server closes it only after its handler has returned).
void sendAndWait(std::uint16_t port, const std::string& bytes)
{
    UniqueFd fd = rawConnect(port);
    ASSERT_TRUE(fd);
    ASSERT_TRUE(rawSendAll(fd.get(), bytes));
    ::shutdown(fd.get(), SHUT_WR);
    char sink[64];
    while (::recv(fd.get(), sink, sizeof sink, 0) > 0) {
    }
}

std::string binaryContent(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return content;
}

class ReceiverTest : public ::testing::Test
{
protected:
    ReceiverTest()
    {
        ReceiverHooks hooks;
        hooks.saveFolder = [this] {
            // A slow look-up lets a later connection reach the receiver first, unless the
            // receiver keeps to the order of arrival.
            if (slowLookups > 0) {
                --slowLookups;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            std::lock_guard lock(mutex);
            return saveFolder;
        };
        hooks.openFolder = [this](const std::string& folder) {
            std::lock_guard lock(mutex);
            openedFolders.push_back(folder);
        };
        hooks.fileReceived = [this](const ReceivedFile& file) {
            std::lock_guard lock(mutex);
            received.push_back(file);
        };
        ReceiverOptions options;
        options.sha256 = true;
        receiver = std::make_unique<Receiver>(std::move(hooks), options);
        server = std::make_unique<TTcpServer>(
            [this](TCustomIpClient& client) { receiver->TcpServer1Accept(client); });
        server->SetLocalHost("127.0.0.1");
        server->SetLocalPort("");
        server->SetActive(true);
        port = server->BoundPort();
    }

    ~ReceiverTest() override
    {
        server.reset();
        receiver.reset();
    }

    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::size_t openedCount()
    {
        std::lock_guard lock(mutex);
        return openedFolders.size();
    }

    TempDir dir;
    std::mutex mutex;
    std::string saveFolder = dir.str();
    std::vector<std::string> openedFolders;
    std::vector<ReceivedFile> received;
    std::atomic<int> slowLookups = 0;
    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<TTcpServer> server;
    std::uint16_t port = 0;
};

TEST_F(ReceiverTest, StoresNameThenContentAndOpensTheFolder)
{
    const std::string content = binaryContent(3000);
    sendAndWait(port, "data.bin\r\n");
    EXPECT_TRUE(receiver->receiving());
    EXPECT_EQ(openedCount(), 0u);
    sendAndWait(port, content);

    EXPECT_FALSE(receiver->receiving());
    EXPECT_EQ(readFile(dir / "data.bin"), content);
    ASSERT_EQ(openedFolders.size(), 1u);
    EXPECT_EQ(openedFolders[0], dir.str());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, 3000);
    EXPECT_EQ(received[0].path, (dir / "data.bin").string());
    EXPECT_EQ(received[0].sha256.size(), 64u);
}

struct NameConnectionCase
{
    const char* label;
    std::string wire;
    std::vector<std::string> stored; // folder entries afterwards
};

TEST_F(ReceiverTest, NameConnections)
{
    const NameConnectionCase cases[] = {
        {"CR LF", "a.txt\r\n", {"a.txt"}},
        {"no terminator", "b.txt", {"b.txt"}},
        {"NUL cuts the line", std::string("c.txt\0junk\r\n", 12), {"c.txt"}},
        {"bytes after an empty line are not read", "d.txt\r\n\r\ne.txt\r\n", {"d.txt"}},
        {"CP932 name with 0x5C trail byte", "\x95\x5c.txt\r\n", {"表.txt"}},
        {"LF only", "f.txt\n", {}},
        {"CR LF only", "\r\n", {}},
        {"nothing at all", "", {}},
        {"two lines", "g\r\nh\r\n", {}},
        {"traversal", "../i.txt\r\n", {}},
        {"slash", "sub/j.txt\r\n", {}},
        {"backslash", "k\\l.txt\r\n", {}},
    };
    for (const NameConnectionCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir caseDir;
        {
            std::lock_guard lock(mutex);
            saveFolder = caseDir.str();
        }
        sendAndWait(port, c.wire);
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(caseDir.path()))
            entries.push_back(entry.path().filename().string());
        EXPECT_EQ(entries, c.stored);
        EXPECT_EQ(receiver->receiving(), !c.stored.empty());
        if (receiver->receiving())
            sendAndWait(port, ""); // back to expecting a name
    }
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "i.txt"));
}

TEST_F(ReceiverTest, EmptyContentLeavesAnEmptyFileAndOpensTheFolder)
{
    sendAndWait(port, "empty\r\n");
    sendAndWait(port, "");
    EXPECT_TRUE(fs::exists(dir / "empty"));
    EXPECT_EQ(fs::file_size(dir / "empty"), 0u);
    EXPECT_EQ(openedCount(), 1u);
}

TEST_F(ReceiverTest, ReplacesAnExistingFileAtTheEndOfTheNameConnection)
{
    writeFile(dir / "old.txt", "previous content that is longer");
    sendAndWait(port, "old.txt\r\n");
    EXPECT_EQ(fs::file_size(dir / "old.txt"), 0u);
    sendAndWait(port, "new");
    EXPECT_EQ(readFile(dir / "old.txt"), "new");
}

TEST_F(ReceiverTest, AConnectionAfterANameWithoutContentBecomesItsContent)
{
    sendAndWait(port, "first\r\n");
    sendAndWait(port, "second\r\n");
    EXPECT_EQ(readFile(dir / "first"), "second\r\n");
    EXPECT_FALSE(fs::exists(dir / "second"));
    EXPECT_FALSE(receiver->receiving());
}

TEST_F(ReceiverTest, ResetDuringContentKeepsWhatArrived)
{
    sendAndWait(port, "partial\r\n");
    UniqueFd fd = rawConnect(port);
    ASSERT_TRUE(rawSendAll(fd.get(), "12345"));
    // Wait until the bytes are in the file before the reset, so the test does not race the
    // reset past the data.
    for (int i = 0; i < 500 && fs::file_size(dir / "partial") < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    rawReset(fd);
    for (int i = 0; i < 500 && openedCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(dir / "partial"), "12345");
    EXPECT_EQ(openedCount(), 1u);
    EXPECT_FALSE(receiver->receiving());
}

TEST_F(ReceiverTest, MissingSaveFolderStoresNothingAndKeepsExpectingAName)
{
    {
        std::lock_guard lock(mutex);
        saveFolder = "??";
    }
    sendAndWait(port, "a.txt\r\n");
    sendAndWait(port, "content\r\n");
    EXPECT_FALSE(receiver->receiving());
    EXPECT_EQ(openedCount(), 0u);
    EXPECT_TRUE(folderEntries().empty());
}

TEST_F(ReceiverTest, AnOverlongNameIsRefusedWithoutWaitingForTheClose)
{
    UniqueFd fd = rawConnect(port);
    ASSERT_TRUE(fd);
    // Far past any file name, without a terminator and without closing: the receiver must
    // give up on its own instead of gathering without end.
    const std::string flood(64 * 1024, 'x');
    rawSendAll(fd.get(), flood);
    char sink[64];
    while (::recv(fd.get(), sink, sizeof sink, 0) > 0) {
    }
    EXPECT_FALSE(receiver->receiving());
    EXPECT_TRUE(folderEntries().empty());

    sendAndWait(port, "after.txt\r\n");
    EXPECT_TRUE(receiver->receiving());
}

TEST_F(ReceiverTest, ConnectionsAreServedInTheOrderTheyArrived)
{
    const std::string first = binaryContent(200000);
    sendAndWait(port, "one\r\n");

    // The next file's name connection arrives while the content connection is still open, and
    // the content's handler is slow to start.
    slowLookups = 1;
    UniqueFd content = rawConnect(port);
    ASSERT_TRUE(rawSendAll(content.get(), first.substr(0, 1000)));
    std::thread nextName([this] { sendAndWait(port, "two\r\n"); });
    ASSERT_TRUE(rawSendAll(content.get(), first.substr(1000)));
    rawClose(content);
    nextName.join();

    sendAndWait(port, "second file");
    EXPECT_TRUE(readFile(dir / "one") == first) << "content of one was mixed up";
    EXPECT_EQ(readFile(dir / "two"), "second file");
    EXPECT_EQ(openedCount(), 2u);
}

TEST(ReceiverWorker, HandsTheNameLinesToTheBoundListOnTheUiStep)
{
    TempDir dir;
    std::atomic<int> uiSteps = 0;
    std::vector<std::string> target;
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return dir.str(); };
    hooks.runOnUi = [&](const std::function<void()>& step) {
        step();
        ++uiSteps;
    };
    Receiver receiver(std::move(hooks));
    receiver.setTarget(&target);
    TTcpServer server([&](TCustomIpClient& client) { receiver.TcpServer1Accept(client); });
    server.SetLocalHost("127.0.0.1");
    server.SetActive(true);

    sendAndWait(server.BoundPort(), "listed.txt\r\n");
    for (int i = 0; i < 500 && uiSteps == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.SetActive(false);
    EXPECT_EQ(uiSteps, 1);
    // The worker has run once its step has run; the list is read after the server stopped.
    EXPECT_EQ(target, std::vector<std::string>{"listed.txt"});
}

} // namespace

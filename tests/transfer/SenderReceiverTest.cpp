#include "transfer/Receiver.h"
#include "transfer/Sender.h"

#include "TempDir.h"

#include "config/SettingsMessage.h"
#include "platform/ExecutablePath.h"
#include "platform/TTcpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// A drop onto our window arriving at our receiver over loopback.
TEST(SenderReceiverTest, DroppedFilesArriveByteIdentical)
{
    TempDir sendDir;
    TempDir saveDir;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ReceivedFile> received;

    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return saveDir.str(); };
    hooks.fileReceived = [&](const ReceivedFile& file) {
        std::lock_guard lock(mutex);
        received.push_back(file);
        arrived.notify_all();
    };
    Receiver receiver(std::move(hooks));
    TTcpServer server([&](TCustomIpClient& client) { receiver.TcpServer1Accept(client); });
    server.SetLocalHost("127.0.0.1");
    server.SetLocalPort("");
    server.SetActive(true);
    ASSERT_TRUE(server.Listening());

    setExecutablePathOverride((sendDir / "Vantrope").string());
    writeFile(sendDir / "Vantrope.ini", "[TCPINF]\r\nRemotoHost=127.0.0.1\r\nRemotoPort=" +
                                            std::to_string(server.BoundPort()) + "\r\n");

    std::string binary(3u << 20, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"notes.txt", "first line\r\nsecond line\n"},
        {"表.bin", binary},
        {"empty", ""},
    };
    std::vector<std::string> paths;
    for (const auto& [name, content] : files) {
        writeFile(sendDir / name, content);
        paths.push_back((sendDir / name).string());
    }

    TTcpClient client;
    Sender sender(client);
    int hidden = 0;
    sender.sendDrop(paths, {}, [&] { ++hidden; });
    setExecutablePathOverride(std::nullopt);
    EXPECT_EQ(hidden, 1);

    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, 30s, [&] { return received.size() == files.size(); }));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        EXPECT_EQ(received[i].name, files[i].first);
        EXPECT_TRUE(readFile(saveDir / files[i].first) == files[i].second);
    }
}

} // namespace

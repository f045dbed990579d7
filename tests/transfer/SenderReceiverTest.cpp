/*
 * Joins the real sending side to the real Receiver behind a TcpServer on loopback and compares the
 * saved files with their sources. The first test takes the whole route, from a settings file
 * through SendQueue; the second calls Sender directly for many small files. Both learn of arrivals
 * through the fileReceived hook and wait for the full number before reading the save folder,
 * because the sender's result alone does not show that the hook has run.
 */
#include "config/SettingsStore.h"
#include "platform/ExecutablePath.h"
#include "platform/TcpServer.h"
#include "transfer/Receiver.h"
#include "transfer/SendQueue.h"
#include "transfer/Sender.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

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
    // Declared before the receiver and the server, so these outlive the hooks that refer to them.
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
    TcpServer server(receiver);
    server.setLocalHost("127.0.0.1");
    server.setLocalPort("");
    server.start();
    ASSERT_TRUE(server.isListening());

    // Makes SettingsStore read the Vantrope.ini written next to this path. The server must be
    // started by now, as its port goes into that file.
    setExecutablePathOverride((sendDir / "Vantrope").string());
    writeFile(sendDir / "Vantrope.ini", "[TCPINF]\r\nRemotoHost=127.0.0.1\r\nRemotoPort=" +
                                            std::to_string(server.serverPort()) + "\r\n");

    std::string binary(3u << 20, '\0');
    // Spreads varied byte values over 3 MiB. For i = 1, 2654435761 >> 13 is 324027, whose low
    // eight bits are 187.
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

    std::promise<DropOutcome> finished;
    SendQueueHooks queueHooks;
    // Loads the settings when the queue asks for them, so the path override must last until the
    // drop is finished.
    queueHooks.destination = [] {
        const Settings settings = SettingsStore().load();
        return Destination{
            .host = settings.remoteHost, .port = settings.remotePort, .localHost = {}};
    };
    queueHooks.finished = [&](const DropOutcome& outcome) { finished.set_value(outcome); };
    {
        // The block destroys the queue before the override is cleared, so its worker cannot look
        // up the settings afterwards.
        SendQueue queue(std::move(queueHooks));
        queue.enqueue(paths);
        EXPECT_EQ(finished.get_future().get().result, DropOutcome::Result::Sent);
    }
    setExecutablePathOverride(std::nullopt);

    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, 30s, [&] { return received.size() == files.size(); }));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        // Comparing by index also requires the files to arrive in the order of the drop.
        EXPECT_EQ(received[i].name, files[i].first);
        // A plain comparison keeps a mismatch from printing megabytes of binary.
        EXPECT_TRUE(readFile(saveDir / files[i].first) == files[i].second);
    }
}

// Our receiver closes the name connection once it is done with the name, so the sender need not
// wait out the pause for any of the files.
TEST(SenderReceiverTest, ReceiverEndsThePauseOfEveryFile)
{
    TempDir sendDir;
    TempDir saveDir;
    std::atomic<int> received{0};
    ReceiverHooks hooks;
    hooks.saveFolder = [&] { return saveDir.str(); };
    hooks.fileReceived = [&](const ReceivedFile&) { ++received; };
    Receiver receiver(std::move(hooks));
    TcpServer server(receiver);
    server.setLocalHost("127.0.0.1");
    server.setLocalPort("");
    server.start();
    ASSERT_TRUE(server.isListening());

    TcpClient client;
    client.setRemoteHost("127.0.0.1");
    client.setRemotePort(std::to_string(server.serverPort()));
    Sender sender(client);
    for (int i = 0; i < 100; ++i) {
        const std::string name = "small" + std::to_string(i);
        writeFile(sendDir / name, std::string(1024, static_cast<char>('a' + i % 26)));
        const FileTransfer sent = sender.sendFile((sendDir / name).string());
        // True only if the receiver closed the name connection itself, rather than the pause
        // running out.
        EXPECT_TRUE(sent.receiverClosedName) << name;
        EXPECT_TRUE(sent.contentSent) << name;
    }
    // Polls for at most 10000 rounds of 10 ms, about 100 s, and stops early once all files are in.
    for (int i = 0; i < 100 * 100 && received < 100; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(received, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(readFile(saveDir / ("small" + std::to_string(i))),
                  std::string(1024, static_cast<char>('a' + i % 26)));
}

} // namespace

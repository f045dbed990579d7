#include "ChildProcess.h"
#include "RawPeer.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <thread>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// One connection: the bytes, the end of sending, and the receiver's close once it has handled
// them.
void sendAndWait(std::uint16_t port, const std::string& bytes)
{
    UniqueFd fd = rawConnect(port);
    ASSERT_TRUE(fd);
    rawSendAll(fd.get(), bytes);
    ::shutdown(fd.get(), SHUT_WR);
    char sink[64];
    while (::recv(fd.get(), sink, sizeof sink, 0) > 0) {
    }
}

std::uint16_t listeningPort(ChildProcess& receiver)
{
    const auto listening = receiver.readLine(10s);
    const std::string prefix = "listening on 0.0.0.0:";
    if (!listening || listening->rfind(prefix, 0) != 0) {
        ADD_FAILURE() << listening.value_or("no output");
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(listening->substr(prefix.size())));
}

TEST(CliReceiveTest, WhatDoesNotArriveWholeIsReportedAndKeptAsPart)
{
    TempDir saveDir;
    writeFile(saveDir / "big.bin", "the older complete big.bin");
    // A file size limit of 8 KiB stands for a full disk; the history, which the limit would cut
    // off too, is not what this test is about.
    const std::string command = std::string("ulimit -f 8; exec '") + VANTROPE_CLI +
                                "' receive --no-history --port '' --dir '" + saveDir.str() + "'";
    ChildProcess receiver({"/bin/bash", "-c", command});
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);

    sendAndWait(port, "big.bin\r\n");
    sendAndWait(port, std::string(64 * 1024, 'b'));
    // A name that would garble a terminal, refused; its content is thrown away.
    sendAndWait(port, "a\x1b[2Jb\r\n");
    sendAndWait(port, "not a name\r\n");
    // Content cut off by the receiver's stop.
    sendAndWait(port, "cut.bin\r\n");
    UniqueFd content = rawConnect(port);
    ASSERT_TRUE(rawSendAll(content.get(), "12345"));
    std::this_thread::sleep_for(300ms);
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);

    EXPECT_EQ(receiver.out().find("received"), std::string::npos) << receiver.out();
    EXPECT_EQ(receiver.err(),
              "incomplete big.bin: 8192 bytes kept in big.bin.part: cannot write: File too large\n"
              "refused name \"a\\x1b[2Jb\" from 127.0.0.1: not a bare file name in code page 932\n"
              "discarded 12 bytes from 127.0.0.1: content of the refused name \"a\\x1b[2Jb\"\n"
              "incomplete cut.bin: 5 bytes kept in cut.bin.part: the receiver stopped\n");
    EXPECT_EQ(readFile(saveDir / "big.bin"), "the older complete big.bin");
    EXPECT_EQ(readFile(saveDir / "big.bin.part"), std::string(8192, 'b'));
    EXPECT_EQ(readFile(saveDir / "cut.bin.part"), "12345");
    EXPECT_FALSE(std::filesystem::exists(saveDir / "cut.bin"));
}

// --open opens the save folder once per burst of files, as the window does, not once per file.
TEST(CliReceiveTest, OpenShowsTheFolderOncePerBurst)
{
    TempDir saveDir;
    TempDir bin;
    const std::string log = (bin / "opened").string();
    // A stand-in xdg-open, first on PATH, that logs its argument.
    writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", bin.str() + ":" + std::getenv("PATH"));

    ChildProcess receiver(
        {VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str(), "--open"});
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);
    for (int i = 0; i < 5; ++i) {
        const std::string name = std::to_string(i) + ".txt";
        sendAndWait(port, name + "\r\n");
        sendAndWait(port, "content");
        // The folder is opened, when it is, before the file's line.
        EXPECT_EQ(receiver.readLine(10s), "received " + name + " (7 bytes)");
    }
    // Every opener there will be has been started; the one there is has run once its log shows.
    std::string opened;
    for (int attempt = 0; attempt < 1000 && opened.empty(); ++attempt) {
        opened = readFile(log);
        if (opened.empty())
            std::this_thread::sleep_for(10ms);
    }
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
    EXPECT_EQ(readFile(log), saveDir.str() + "\n");
}

} // namespace

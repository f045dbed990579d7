// vantrope-cli receive --allow, --collision and --reserve, with peers bound to 127.0.0.2 and on.
#include "ChildProcess.h"
#include "RawPeer.h"
#include "SmallFileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/socket.h>
#include <thread>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// One connection: the bytes, the end of sending, and the receiver's close (or reset) once it
// has handled them. True when the receiver reset it.
bool sendAndWait(std::uint16_t port, const std::string& bytes, const char* source)
{
    // The connection is bound to source, so to the receiver each loopback address is a sender of
    // its own, with its own pairing of name and content.
    UniqueFd fd = rawConnect(port, source);
    if (!fd) {
        ADD_FAILURE() << "cannot connect from " << source;
        return false;
    }
    // The receiver may reset while bytes are still going out, and then the send itself fails.
    // errno is examined here, before shutdown() can overwrite it.
    const bool sendReset = !rawSendAll(fd.get(), bytes) && (errno == ECONNRESET || errno == EPIPE);
    ::shutdown(fd.get(), SHUT_WR);
    char sink[64];
    ssize_t count;
    // Reading until the receiver closes makes the caller's next connection start after this one
    // was handled, so a name is in place before its content comes.
    while ((count = ::recv(fd.get(), sink, sizeof sink, 0)) > 0) {
    }
    // A few bytes usually leave before the reset arrives, which then shows in recv() alone; a
    // large content may see it in the send. Either one counts, while an orderly close ends with
    // count 0 and gives false.
    return sendReset || (count < 0 && errno == ECONNRESET);
}

// Returns 0 after recording the failure, so a test asserts a port other than 0 before it connects.
std::uint16_t listeningPort(ChildProcess& receiver)
{
    const auto listening = receiver.readLine(10s);
    const std::string prefix = "listening on 0.0.0.0:";
    if (!listening || listening->rfind(prefix, 0) != 0) {
        ADD_FAILURE() << listening.value_or("no output") << receiver.err();
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(listening->substr(prefix.size())));
}

// The empty --port leaves the choice of port to the receiver; listeningPort() reads it from the
// first line of output. The extra options go last, so a test can end the command with them.
std::vector<std::string> receive(const std::string& dir, std::vector<std::string> extra)
{
    std::vector<std::string> argv = {VANTROPE_CLI, "receive", "--port", "", "--dir", dir};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

// Repeatable bytes that differ by seed, so a swapped, shifted or mixed content is noticed. The i /
// 7 term breaks the period of 256 that i * 131 alone would have. For i = 7 and seed 1 the sum is
// 917 + 1 + 1 = 919, stored as 151.
std::string content(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7 + static_cast<std::size_t>(seed)) & 0xff);
    return bytes;
}

TEST(CliReceiveOptionsTest, TheAllowListTakesAnAddressARangeAndAHostName)
{
    TempDir saveDir;
    ChildProcess receiver(receive(saveDir.str(), {"--allow", "127.0.0.2, 127.0.0.4/30,localhost"}));
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);
    // 127.0.0.2 by address, .5 and .6 in the range, 127.0.0.1 as localhost.
    for (const char* source : {"127.0.0.2", "127.0.0.5", "127.0.0.6", "127.0.0.1"}) {
        const std::string name = std::string(source) + ".txt";
        EXPECT_FALSE(sendAndWait(port, name + "\r\n", source));
        EXPECT_FALSE(sendAndWait(port, std::string("from ") + source, source));
        EXPECT_EQ(receiver.readLine(10s),
                  "received " + name + " (" + std::to_string(5 + std::strlen(source)) + " bytes)");
        EXPECT_EQ(readFile(saveDir / name), std::string("from ") + source);
    }
    // Outside the list: reset, nothing paired, reported once in the minute.
    EXPECT_TRUE(sendAndWait(port, "evil.txt\r\n", "127.0.0.3"));
    EXPECT_TRUE(sendAndWait(port, "evil", "127.0.0.3"));
    EXPECT_TRUE(sendAndWait(port, "x", "127.0.0.8"));
    EXPECT_EQ(receiver.readErrLine(10s),
              "refused connection from 127.0.0.3: not an allowed sender");
    EXPECT_EQ(receiver.readErrLine(10s),
              "refused connection from 127.0.0.8: not an allowed sender");
    // 127.0.0.3's next connection, allowed or not, would be a name: it is refused as well.
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
    // The whole of stderr is compared once the receiver has ended, which also catches a repeated
    // line that came late.
    EXPECT_EQ(receiver.err(), "refused connection from 127.0.0.3: not an allowed sender\n"
                              "refused connection from 127.0.0.8: not an allowed sender\n");
    EXPECT_FALSE(std::filesystem::exists(saveDir / "evil.txt"));
    // Four allowed files and nothing else, so the refused connections left no partial file either.
    EXPECT_EQ(entriesOf(saveDir.path()).size(), 4u);
}

TEST(CliReceiveOptionsTest, KeepStoresTwentySendersOfOneNameAtOnceAsDistinctIntactFiles)
{
    TempDir saveDir;
    writeFile(saveDir / "photo.jpg", "the photo that was there");
    ChildProcess receiver(receive(saveDir.str(), {"--collision", "keep", "--sha256"}));
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);
    constexpr int kSenders = 20;
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.emplace_back([port, i] {
            const std::string source = "127.0.0." + std::to_string(2 + i);
            sendAndWait(port, "photo.jpg\r\n", source.c_str());
            // The leading "i:" tells later which sender a stored file came from. It also makes the
            // sizes differ: 300002 bytes for sender 7, 300003 for sender 12.
            sendAndWait(port, std::to_string(i) + ":" + content(300'000, i), source.c_str());
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    // The transfers end in no fixed order, so the lines are compared as sets, with the digest cut
    // off.
    std::set<std::string> lines;
    for (int i = 0; i < kSenders; ++i) {
        const auto line = receiver.readLine(20s);
        ASSERT_TRUE(line) << receiver.err();
        lines.insert(line->substr(0, line->find(" sha256:")));
    }
    std::set<std::string> expected;
    for (int i = 1; i <= kSenders; ++i) {
        const std::string name = "photo (" + std::to_string(i) + ").jpg";
        const std::string stored = readFile(saveDir / name);
        // The number in the file name says nothing about the sender, so the sender is taken from
        // the content and the expected bytes are rebuilt from it. One foreign byte in a file fails
        // the comparison.
        const int sender = std::stoi(stored.substr(0, stored.find(':')));
        EXPECT_EQ(stored, std::to_string(sender) + ":" + content(300'000, sender)) << name;
        expected.insert("received " + name + " (" + std::to_string(stored.size()) + " bytes)");
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(readFile(saveDir / "photo.jpg"), "the photo that was there");
    // The old photo and twenty new ones; a leftover part would make it more.
    EXPECT_EQ(entriesOf(saveDir.path()).size(), static_cast<std::size_t>(kSenders + 1));
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
    EXPECT_EQ(receiver.err(), "");
}

TEST(CliReceiveOptionsTest, OnASmallTmpfsANameIsRefusedAndAContentStoppedAtTheReserve)
{
    // A file system of its own gives a known amount of free space. Where it cannot be mounted the
    // test is skipped.
    SmallFileSystem disk(8 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    ChildProcess receiver(receive(disk.str(), {"--reserve", "5"}));
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);
    // 8 MiB free, 5 kept: 3 MiB fit; a 4 MiB file stops there.
    EXPECT_FALSE(sendAndWait(port, "big.bin\r\n", "127.0.0.2"));
    const std::string big = content(4 * 1024 * 1024, 1);
    // The receiver stops reading at 3 MiB with content still on its way, so the sender sees a
    // reset and not an orderly close.
    EXPECT_TRUE(sendAndWait(port, big, "127.0.0.2"));
    EXPECT_EQ(receiver.readErrLine(10s), "incomplete big.bin: 3145728 bytes kept in big.bin.part: "
                                         "disk reserve of 5 MiB reached");
    EXPECT_EQ(readFile(disk / "big.bin.part"), big.substr(0, 3 * 1024 * 1024));
    // Now below the reserve (the part holds the 3 MiB): a name is refused, with the reason.
    writeFile(disk / "filler", "x");
    // A refused name is still closed in order; it is the content connection after it that is
    // reset.
    EXPECT_FALSE(sendAndWait(port, "next.bin\r\n", "127.0.0.3"));
    EXPECT_TRUE(sendAndWait(port, "next", "127.0.0.3"));
    EXPECT_EQ(receiver.readErrLine(10s), "refused name \"next.bin\" from 127.0.0.3: the free space "
                                         "is below the disk reserve of 5 MiB");
    EXPECT_EQ(receiver.readErrLine(10s),
              "discarded 4 bytes from 127.0.0.3: content of the refused name \"next.bin\"");
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
    EXPECT_FALSE(std::filesystem::exists(disk / "next.bin"));
    EXPECT_FALSE(std::filesystem::exists(disk / "big.bin"));
}

// Without --reserve, the default: 5 % of an 8 MiB tmpfs (409.6 KiB) is kept free.
TEST(CliReceiveOptionsTest, TheDefaultReserveIsFivePercentOfASmallFileSystem)
{
    // 5 % of 8388608 bytes is 419430 when rounded down, and 8388608 - 419430 = 7969178 bytes are
    // kept. The content is as large as the whole disk, so it must run into the reserve.
    SmallFileSystem disk(8 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    ChildProcess receiver(receive(disk.str(), {}));
    const std::uint16_t port = listeningPort(receiver);
    ASSERT_NE(port, 0);
    EXPECT_FALSE(sendAndWait(port, "big.bin\r\n", "127.0.0.2"));
    EXPECT_TRUE(sendAndWait(port, content(8 * 1024 * 1024, 2), "127.0.0.2"));
    EXPECT_EQ(receiver.readErrLine(10s),
              "incomplete big.bin: 7969178 bytes kept in big.bin.part: disk reserve of 0.4 MiB "
              "reached");
    receiver.signal(SIGTERM);
    EXPECT_EQ(receiver.wait(10s), 0);
}

TEST(CliReceiveOptionsTest, BadOptionValuesAreWrongArguments)
{
    TempDir saveDir;
    struct Case
    {
        std::vector<std::string> extra;
        std::string message;
    };
    const Case cases[] = {
        {{"--collision", "rename"},
         "vantrope-cli receive: --collision 'rename': allowed is replace or keep\n"},
        {{"--reserve", "-1"},
         "vantrope-cli receive: --reserve '-1': allowed is a whole number "
         "of MiB from 0 (no reserve) to 1073741824\n"},
        {{"--reserve", "1.5"},
         "vantrope-cli receive: --reserve '1.5': allowed is a whole number "
         "of MiB from 0 (no reserve) to 1073741824\n"},
        {{"--allow", "127.0.0.2, 10.0.0.0/40"},
         "vantrope-cli receive: --allow '10.0.0.0/40': allowed is IPv4 or IPv6 addresses, CIDR "
         "ranges and host names, comma-separated (the prefix length must be a number from 0 to "
         "32)\n"},
        {{"--allow", "no-such-host.invalid"},
         "vantrope-cli receive: --allow 'no-such-host.invalid': allowed is IPv4 or IPv6 "
         "addresses, CIDR ranges and host names, comma-separated (neither an address, a range "
         "nor a host name that resolves)\n"},
    };
    for (const Case& c : cases) {
        ChildProcess receiver(receive(saveDir.str(), c.extra));
        EXPECT_EQ(receiver.wait(20s), 2) << c.message;
        // A wrong value is found before the receiver listens, so stdout lacks even the "listening
        // on" line.
        EXPECT_EQ(receiver.out(), "");
        EXPECT_EQ(receiver.err(), c.message);
    }
    // Here --reserve is the last argument and has no value at all; the test checks the status and
    // leaves the message open.
    ChildProcess missing(
        {VANTROPE_CLI, "receive", "--port", "", "--dir", saveDir.str(), "--reserve"});
    EXPECT_EQ(missing.wait(10s), 2);
}

} // namespace

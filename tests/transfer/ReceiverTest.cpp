#include "transfer/Receiver.h"

#include "platform/SystemError.h"
#include "platform/TcpServer.h"

#include "RawPeer.h"
#include "SmallFileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;
using Kind = ReceiveProblem::Kind;
using Reason = ReceiveProblem::Reason;

namespace {

// How the receiver ended a connection: a clean close once it took what came, a reset when it
// did not turn it into a file.
enum class ReceiverEnd { Closed, Reset, Other };

// Sends bytes on one connection, half-closes, and waits until the receiver has handled the
// connection (the server closes it only after its handler has returned).
ReceiverEnd sendAndWait(UniqueFd fd, const std::string& bytes)
{
    if (!fd) {
        ADD_FAILURE() << "cannot connect";
        return ReceiverEnd::Other;
    }
    // A receiver that stops reading, or refuses the connection, may reset before all is sent:
    // the send then takes the reset, and the receive sees only a plain end.
    const bool sendReset = !rawSendAll(fd.get(), bytes) && (errno == ECONNRESET || errno == EPIPE);
    ::shutdown(fd.get(), SHUT_WR);
    char sink[64];
    ssize_t count;
    // The bytes are dropped; the loop is there to block until the receiver ends the connection.
    while ((count = ::recv(fd.get(), sink, sizeof sink, 0)) > 0) {
    }
    // An orderly end counts as Closed only if the whole send went through. A send cut by a reset
    // has already consumed the error that the receive would have shown.
    if (count == 0)
        return sendReset ? ReceiverEnd::Reset : ReceiverEnd::Closed;
    return errno == ECONNRESET ? ReceiverEnd::Reset : ReceiverEnd::Other;
}

ReceiverEnd sendAndWait(std::uint16_t port, const std::string& bytes, const char* source = nullptr)
{
    return sendAndWait(rawConnect(port, source), bytes);
}

// Repeatable bytes, NUL and line ends among them in longer contents. The i / 7 term keeps the
// pattern from repeating every 256 bytes: byte 0 is 0, while byte 256 is (33536 + 36) & 0xff = 36.
// A block stored in the wrong place would thus usually show.
std::string binaryContent(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return content;
}

PeerAddress address(const char* text)
{
    in_addr binary{};
    ::inet_pton(AF_INET, text, &binary);
    // s_addr is already in network byte order, as inet_pton wrote it, and goes on unconverted. The
    // parse is not checked, so the text has to be a valid dotted address.
    return PeerAddress::fromIpv4(binary.s_addr);
}

class ReceiverTest : public ::testing::Test
{
protected:
    // Time-outs short enough for tests, long enough for a loaded machine.
    static ReceiverOptions shortTimeouts()
    {
        ReceiverOptions options;
        // Limits how long a name connection may take; a peer that connects and stays silent is
        // reported as NameTooSlow.
        options.nameTime = 400ms;
        // Limits how long a content connection may stall; the bytes that came before are then kept
        // as a .part file.
        options.contentIdle = 600ms;
        // Limits how long an accepted name waits for its content before it is reported as
        // NameDropped.
        options.pendingName = 800ms;
        return options;
    }

    void start(ReceiverOptions options = {}, const std::string& host = "127.0.0.1")
    {
        server.reset();
        receiver.reset();
        ReceiverHooks hooks;
        hooks.saveFolder = [this] {
            std::lock_guard lock(mutex);
            return saveFolder;
        };
        hooks.fileReceived = [this](const ReceivedFile& file) {
            std::lock_guard lock(mutex);
            received.push_back(file);
            changed.notify_all();
        };
        hooks.problem = [this](const ReceiveProblem& problem) {
            std::lock_guard lock(mutex);
            problems.push_back(problem);
            changed.notify_all();
        };
        receiver = std::make_unique<Receiver>(std::move(hooks), options);
        server = std::make_unique<TcpServer>(*receiver);
        server->setLocalHost(host);
        server->setLocalPort("");
        server->start();
        port = server->serverPort();
    }

    ~ReceiverTest() override
    {
        // The server goes before the receiver it refers to, and both go while the records that the
        // hooks write to are still there.
        server.reset();
        receiver.reset();
    }

    // Applies to names sent afterwards, without a restart; several tests switch folders between
    // two files this way.
    void setSaveFolder(const std::string& folder)
    {
        std::lock_guard lock(mutex);
        saveFolder = folder;
    }

    // Waits until at least count problems are in the list, and returns false when patience runs
    // out. It counts what is in the list now, so takeProblems() between two waits makes the second
    // start from zero.
    bool waitForProblems(std::size_t count, std::chrono::milliseconds patience = 10s)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [&] { return problems.size() >= count; });
    }

    std::vector<ReceiveProblem> takeProblems()
    {
        std::lock_guard lock(mutex);
        // Empties the list in the same locked step that reads it, so a problem reported meanwhile
        // is neither lost nor returned twice.
        return std::exchange(problems, {});
    }

    std::size_t receivedCount()
    {
        std::lock_guard lock(mutex);
        return received.size();
    }

    TempDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    std::string saveFolder = dir.str();
    std::vector<ReceivedFile> received;
    std::vector<ReceiveProblem> problems;
    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<TcpServer> server;
    std::uint16_t port = 0;
};

TEST_F(ReceiverTest, StoresNameThenContentAndReportsTheFile)
{
    ReceiverOptions options;
    options.sha256 = true;
    start(options);
    const std::string content = binaryContent(3000);
    sendAndWait(port, "data.bin\r\n");
    EXPECT_TRUE(receiver->awaitingContent(address("127.0.0.1")));
    // Nothing shows under the name before its content is complete.
    EXPECT_TRUE(entriesOf(dir.path()).empty());
    EXPECT_EQ(receivedCount(), 0u);
    EXPECT_EQ(sendAndWait(port, content), ReceiverEnd::Closed);

    EXPECT_FALSE(receiver->awaitingContent(address("127.0.0.1")));
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"data.bin"});
    EXPECT_EQ(readFile(dir / "data.bin"), content);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, 3000);
    EXPECT_EQ(received[0].path, (dir / "data.bin").string());
    EXPECT_EQ(received[0].sha256.size(), 64u);
    EXPECT_TRUE(problems.empty());
}

// One listener for both families. Each peer's name pairs with that peer's own content however
// their connections interleave; an IPv4 peer is one peer whether its connection came by an IPv4
// socket or v4-mapped by an IPv6 one, and it is known and allowed by its IPv4 address.
TEST_F(ReceiverTest, PeersOfBothFamiliesPairOnOneListener)
{
    if (!hasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    ReceiverOptions options;
    std::vector<AllowList::Problem> unreadable;
    options.allowFrom = AllowList::parse("127.0.0.1, ::1", unreadable);
    ASSERT_TRUE(unreadable.empty());
    // With this host the one listener has to take both families, as the connections below need.
    start(options, "");
    ASSERT_TRUE(server->isListening()) << server->errorString();

    EXPECT_EQ(sendAndWait(port, "four.txt\r\n"), ReceiverEnd::Closed);
    EXPECT_EQ(sendAndWait(rawConnectIpv6(port), "six.txt\r\n"), ReceiverEnd::Closed);
    PeerAddress ipv6Loopback;
    // ::1 is fifteen zero bytes followed by a one.
    ipv6Loopback.bytes[15] = 1;
    EXPECT_TRUE(receiver->awaitingContent(address("127.0.0.1")));
    EXPECT_TRUE(receiver->awaitingContent(ipv6Loopback));
    EXPECT_EQ(sendAndWait(rawConnectIpv6(port, "::ffff:127.0.0.1"), "by IPv4"),
              ReceiverEnd::Closed);
    EXPECT_EQ(sendAndWait(rawConnectIpv6(port), "by IPv6"), ReceiverEnd::Closed);

    EXPECT_EQ(readFile(dir / "four.txt"), "by IPv4");
    EXPECT_EQ(readFile(dir / "six.txt"), "by IPv6");
    std::lock_guard lock(mutex);
    ASSERT_EQ(received.size(), 2u);
    // The mapped peer is reported in plain IPv4 form, the same text that the allow list holds.
    EXPECT_EQ(received[0].peer, "127.0.0.1");
    EXPECT_EQ(received[1].peer, "::1");
    EXPECT_TRUE(problems.empty());

    // Outside the list, by IPv4 through the same listener: refused.
    EXPECT_EQ(sendAndWait(port, "seven.txt\r\n", "127.0.0.2"), ReceiverEnd::Reset);
}

struct NameConnectionCase
{
    const char* label;
    // A std::string with an explicit length, because one case carries a NUL in the middle: 5 bytes
    // of name, the NUL, 4 of junk and CR LF make 12.
    std::string wire;
    const char* stored; // the file the content lands in; null when the name is refused
};

TEST_F(ReceiverTest, NameConnectionsThenTheirContent)
{
    start();
    // In the CP932 case 0x95 0x5C is one character, although 0x5C alone is a backslash. A check
    // for separators on the raw bytes would refuse that name, so it has to be decoded first.
    const NameConnectionCase cases[] = {
        {"CR LF", "a.txt\r\n", "a.txt"},
        {"no terminator", "b.txt", "b.txt"},
        {"NUL cuts the line", std::string("c.txt\0junk\r\n", 12), "c.txt"},
        {"bytes after an empty line are not read", "d.txt\r\n\r\ne.txt\r\n", "d.txt"},
        {"CP932 name with 0x5C trail byte", "\x95\x5c.txt\r\n", "表.txt"},
        {"LF only", "f.txt\n", nullptr},
        {"CR LF only", "\r\n", nullptr},
        {"two lines", "g\r\nh\r\n", nullptr},
        {"traversal", "../i.txt\r\n", nullptr},
        {"slash", "sub/j.txt\r\n", nullptr},
        {"backslash", "k\\l.txt\r\n", nullptr},
        {"longer than the file system takes", std::string(300, 'n') + "\r\n", nullptr},
        {"a folder's name", "sub\r\n", nullptr},
    };
    fs::create_directory(dir / "sub");
    int machine = 10;
    for (const NameConnectionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder for each case, so its list of entries shows what this case alone has
        // stored.
        TempDir caseDir;
        fs::create_directory(caseDir / "sub");
        setSaveFolder(caseDir.str());
        // Each case from a machine of its own, so no case can pair with another.
        const std::string source = "127.0.0." + std::to_string(++machine);
        sendAndWait(port, c.wire, source.c_str());
        // Accepted or refused, the next connection from there is this name's content.
        EXPECT_TRUE(receiver->awaitingContent(address(source.c_str())));
        // Text that would itself pass as a name. If a refused name were forgotten, this would be
        // taken for the next name, and the check below would find the peer awaiting content.
        sendAndWait(port, "content\r\n", source.c_str());
        EXPECT_FALSE(receiver->awaitingContent(address(source.c_str())));

        std::vector<std::string> expected{"sub"};
        if (c.stored)
            expected.insert(expected.begin(), c.stored);
        // The place of the stored name varies: a.txt sorts before sub, while 表.txt sorts after it
        // because its first UTF-8 byte is 0xE8.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entriesOf(caseDir.path()), expected);
        const std::vector<ReceiveProblem> reported = takeProblems();
        if (c.stored) {
            EXPECT_EQ(readFile(caseDir / c.stored), "content\r\n");
            EXPECT_TRUE(reported.empty());
        } else {
            // The refused name is reported, and its content thrown away, not taken for a name.
            ASSERT_EQ(reported.size(), 2u);
            EXPECT_EQ(reported[0].kind, Kind::NameRefused);
            EXPECT_EQ(reported[0].peer, source);
            EXPECT_EQ(reported[1].kind, Kind::ContentDiscarded);
            // The seven letters of "content" plus CR LF: the discarded bytes are counted as well.
            EXPECT_EQ(reported[1].bytes, 9);
        }
    }
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "i.txt"));
}

TEST_F(ReceiverTest, PeersArePairedByAddressAndAStrayConnectionShiftsNothing)
{
    start();
    const std::string first = binaryContent(50000), second = binaryContent(70000);
    sendAndWait(port, "first.bin\r\n", "127.0.0.2");
    sendAndWait(port, "second.bin\r\n", "127.0.0.3");
    // A port probe from a third machine, then one that connects and closes without a byte.
    sendAndWait(port, "HELP\r\n", "127.0.0.4");
    sendAndWait(port, "", "127.0.0.5");
    // The contents come in the opposite order to the names, so pairing by order of arrival would
    // swap the two files.
    sendAndWait(port, second, "127.0.0.3");
    sendAndWait(port, first, "127.0.0.2");

    EXPECT_EQ(readFile(dir / "first.bin"), first);
    EXPECT_EQ(readFile(dir / "second.bin"), second);
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"first.bin", "second.bin"}));
    EXPECT_TRUE(receiver->awaitingContent(address("127.0.0.4")));
    EXPECT_FALSE(receiver->awaitingContent(address("127.0.0.5")));
}

TEST_F(ReceiverTest, ANameConnectionThatBreaksLeavesNothingPending)
{
    start();
    UniqueFd fd = rawConnect(port);
    ASSERT_TRUE(rawSendAll(fd.get(), "broken.txt\r\n"));
    // The name and its CR LF were sent in full, yet it does not count: a name is taken only when
    // its connection ends in good order.
    rawReset(fd);
    ASSERT_TRUE(waitForProblems(1));
    const std::vector<ReceiveProblem> reported = takeProblems();
    EXPECT_EQ(reported[0].kind, Kind::NameBroken);
    EXPECT_EQ(reported[0].reason, Reason::ConnectionLost);

    // The next connection is a name again.
    sendAndWait(port, "next.txt\r\n");
    // Stored as next.txt only if the connection before it was read as a name and not as the
    // content of broken.txt.
    sendAndWait(port, "next");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"next.txt"});
}

TEST_F(ReceiverTest, AnIdleNameConnectionTimesOutAndHoldsUpNoOtherPeer)
{
    start(shortTimeouts());
    // Stays open without sending a byte until the time limit for names has run out.
    UniqueFd idle = rawConnect(port, "127.0.0.2");
    ASSERT_TRUE(idle);
    // Another machine sends a whole file meanwhile.
    sendAndWait(port, "other.txt\r\n", "127.0.0.3");
    sendAndWait(port, "other", "127.0.0.3");
    EXPECT_EQ(readFile(dir / "other.txt"), "other");

    ASSERT_TRUE(waitForProblems(1));
    const std::vector<ReceiveProblem> reported = takeProblems();
    EXPECT_EQ(reported[0].kind, Kind::NameBroken);
    EXPECT_EQ(reported[0].reason, Reason::NameTooSlow);
    EXPECT_FALSE(receiver->awaitingContent(address("127.0.0.2")));
    char byte;
    EXPECT_EQ(::recv(idle.get(), &byte, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET) << "the receiver resets the connection whose name it did not take";
}

TEST_F(ReceiverTest, ANameWithoutContentIsDroppedAndTheNextConnectionIsANameAgain)
{
    start(shortTimeouts());
    sendAndWait(port, "orphan.txt\r\n", "127.0.0.2");
    // Reported by the receiver itself, without waiting for another connection.
    ASSERT_TRUE(waitForProblems(1));
    const std::vector<ReceiveProblem> reported = takeProblems();
    EXPECT_EQ(reported[0].kind, Kind::NameDropped);
    EXPECT_EQ(reported[0].name, "orphan.txt");
    EXPECT_FALSE(receiver->awaitingContent(address("127.0.0.2")));

    // The same peer again: with the old name dropped, this has to be read as a name and not stored
    // as the content of orphan.txt.
    sendAndWait(port, "later.txt\r\n", "127.0.0.2");
    sendAndWait(port, "later", "127.0.0.2");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"later.txt"});
}

// How a content connection ends, and what it leaves in the folder beside an older file of the
// same name.
struct ContentEndCase
{
    const char* label;
    // Ends the connection, or the server, after five bytes have arrived. The descriptor comes by
    // reference so that a case can reset the very connection the test holds.
    std::function<void(UniqueFd&)> end;
    Reason reason;
};

TEST_F(ReceiverTest, ContentThatDoesNotEndCleanlyIsKeptAsPartAndReplacesNothing)
{
    const ContentEndCase cases[] = {
        {"reset", [](UniqueFd& fd) { rawReset(fd); }, Reason::ConnectionLost},
        {"stall", [](UniqueFd&) {}, Reason::TimedOut},
        {"receiver stopped", [this](UniqueFd&) { server->stop(); }, Reason::Stopped},
    };
    // Content moves into the file in the kernel, or through the program when it is hashed.
    for (const bool hashing : {false, true}) {
        ReceiverOptions options = shortTimeouts();
        options.sha256 = hashing;
        start(options);
        for (const ContentEndCase& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (hashing ? ", hashed" : ""));
            if (!server->isActive())
                server->start();
            port = server->serverPort();
            writeFile(dir / "file.txt", "the complete older file");
            fs::remove(dir / "file.txt.part");

            sendAndWait(port, "file.txt\r\n");
            UniqueFd fd = rawConnect(port);
            ASSERT_TRUE(rawSendAll(fd.get(), "12345"));
            // The bytes are in before the content ends, so the reset cannot overtake them.
            std::this_thread::sleep_for(100ms);
            c.end(fd);
            ASSERT_TRUE(waitForProblems(1));
            const std::vector<ReceiveProblem> reported = takeProblems();
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0].kind, Kind::Incomplete);
            EXPECT_EQ(reported[0].reason, c.reason);
            EXPECT_EQ(reported[0].bytes, 5);
            EXPECT_EQ(reported[0].keptAs, "file.txt.part");
            EXPECT_EQ(readFile(dir / "file.txt.part"), "12345");
            EXPECT_EQ(readFile(dir / "file.txt"), "the complete older file");
            EXPECT_EQ(receivedCount(), 0u);
            EXPECT_FALSE(receiver->awaitingContent(address("127.0.0.1")));
        }
    }
}

// A content connection its sender resets at once, before a byte or right after some, is never
// taken for a complete file under its announced name: what came is kept as NAME.part.
TEST_F(ReceiverTest, AContentResetAtOnceNeverEndsAsTheAnnouncedFile)
{
    const std::pair<const char*, std::string> cases[] = {
        {"before any byte", ""},
        {"right after some bytes", "PK\x03\x04 a few bytes"},
    };
    for (const bool hashing : {false, true}) {
        ReceiverOptions options = shortTimeouts();
        options.sha256 = hashing;
        start(options);
        for (const auto& [label, bytes] : cases) {
            SCOPED_TRACE(std::string(label) + (hashing ? ", hashed" : ""));
            fs::remove(dir / "folder.zip.part");
            sendAndWait(port, "folder.zip\r\n", "127.0.0.2");
            UniqueFd fd = rawConnect(port, "127.0.0.2");
            ASSERT_TRUE(fd);
            if (!bytes.empty()) {
                ASSERT_TRUE(rawSendAll(fd.get(), bytes));
            }
            rawReset(fd);
            ASSERT_TRUE(waitForProblems(1));
            const std::vector<ReceiveProblem> reported = takeProblems();
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_EQ(reported[0].kind, Kind::Incomplete);
            EXPECT_EQ(reported[0].reason, Reason::ConnectionLost);
            EXPECT_EQ(reported[0].keptAs, "folder.zip.part");
            EXPECT_FALSE(fs::exists(dir / "folder.zip"));
            // A reset may overtake bytes the receiver had not read yet; never more than came.
            EXPECT_LE(fs::file_size(dir / "folder.zip.part"), bytes.size());
            EXPECT_EQ(reported[0].bytes,
                      static_cast<long long>(fs::file_size(dir / "folder.zip.part")));
            EXPECT_FALSE(receiver->awaitingContent(address("127.0.0.2")));
        }
    }
}

TEST_F(ReceiverTest, AFullDiskKeepsWhatFitAsPartAndSaysSo)
{
    SmallFileSystem disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    setSaveFolder(disk.str());
    const std::string content = binaryContent(1 << 20);
    for (const bool hashing : {false, true}) {
        SCOPED_TRACE(hashing ? "hashed" : "moved in the kernel");
        ReceiverOptions options = shortTimeouts();
        options.sha256 = hashing;
        start(options);
        fs::remove(disk / "big.bin.part");

        sendAndWait(port, "big.bin\r\n");
        EXPECT_EQ(sendAndWait(port, content), ReceiverEnd::Reset);
        ASSERT_TRUE(waitForProblems(1));
        const std::vector<ReceiveProblem> reported = takeProblems();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, Kind::Incomplete);
        EXPECT_EQ(reported[0].reason, Reason::WriteFailed);
        EXPECT_EQ(reported[0].detail, systemErrorText(ENOSPC));
        EXPECT_EQ(reported[0].keptAs, "big.bin.part");
        const std::string kept = readFile(disk / "big.bin.part");
        EXPECT_GT(kept.size(), 0u);
        EXPECT_LT(kept.size(), content.size());
        EXPECT_EQ(static_cast<long long>(kept.size()), reported[0].bytes);
        EXPECT_TRUE(content.compare(0, kept.size(), kept) == 0);
        EXPECT_FALSE(fs::exists(disk / "big.bin"));
        EXPECT_EQ(receivedCount(), 0u);
        EXPECT_TRUE(received.empty());
    }
}

TEST_F(ReceiverTest, ABareNameConnectionLeavesAnExistingFileAlone)
{
    start(shortTimeouts());
    writeFile(dir / "keep.txt", "previous content");
    sendAndWait(port, "keep.txt\r\n");
    // Checked twice: here while the name is still waiting for its content, and again after it has
    // been dropped.
    EXPECT_EQ(readFile(dir / "keep.txt"), "previous content");
    ASSERT_TRUE(waitForProblems(1));
    EXPECT_EQ(readFile(dir / "keep.txt"), "previous content");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"keep.txt"});
}

TEST_F(ReceiverTest, LinksInTheSaveFolderAreReplacedNeverWrittenThrough)
{
    start();
    TempDir outside;
    writeFile(outside / "target.txt", "outside");
    // Both entries lead to the same data outside the folder. Opening either for writing would
    // change target.txt, which the last check would notice.
    fs::create_hard_link(outside / "target.txt", dir / "hard.txt");
    fs::create_symlink(outside / "target.txt", dir / "soft.txt");

    for (const char* name : {"hard.txt", "soft.txt"}) {
        SCOPED_TRACE(name);
        sendAndWait(port, std::string(name) + "\r\n");
        sendAndWait(port, "received");
        EXPECT_EQ(readFile(dir / name), "received");
        // The name now belongs to a new regular file; the link itself was replaced and not
        // followed.
        EXPECT_FALSE(fs::is_symlink(dir / name));
    }
    EXPECT_EQ(readFile(outside / "target.txt"), "outside");
}

TEST_F(ReceiverTest, AnUnusableSaveFolderRefusesEveryNameAndWritesNowhere)
{
    start();
    const fs::path cwd = fs::current_path();
    // Makes "relative" a folder that exists from the current directory. It is thus refused for
    // being a relative path, not for being missing.
    fs::current_path(dir.path());
    for (const std::string folder : {"", "relative", "/no/such/folder"}) {
        SCOPED_TRACE("\"" + folder + "\"");
        // From the second round on the folder already exists, which create_directory does not
        // treat as an error.
        fs::create_directory(dir / "relative");
        setSaveFolder(folder);
        sendAndWait(port, "lost.txt\r\n");
        // The sender learns that its content was thrown away.
        EXPECT_EQ(sendAndWait(port, "content"), ReceiverEnd::Reset);
        const std::vector<ReceiveProblem> reported = takeProblems();
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_EQ(reported[0].reason, Reason::SaveFolderUnusable);
        EXPECT_EQ(reported[1].kind, Kind::ContentDiscarded);
    }
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow and before dir goes away.
    fs::current_path(cwd);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"relative"});
    EXPECT_TRUE(entriesOf(dir / "relative").empty());
    EXPECT_FALSE(fs::exists("/lost.txt"));
}

TEST_F(ReceiverTest, ASaveFolderWhosePathHoldsLineEndsStoresFilesAndStillRefusesThemInNames)
{
    start();
    for (const std::string folderName : {"line\nbreak", "line\r\nbreak", "ends in CR\r"}) {
        SCOPED_TRACE(folderName);
        const fs::path folder = dir / folderName;
        fs::create_directory(folder);
        // Line ends are legal in a path on Linux. The rule against them has to look at the name
        // that was sent and not at the joined path.
        setSaveFolder(folder.string());
        sendAndWait(port, "kept.txt\r\n");
        EXPECT_EQ(sendAndWait(port, "content"), ReceiverEnd::Closed);
        EXPECT_EQ(readFile(folder / "kept.txt"), "content");
        EXPECT_TRUE(takeProblems().empty());

        // A lone LF does not end the line, so it stays part of the name and makes it unacceptable.
        sendAndWait(port, "lf.txt\n");
        EXPECT_EQ(sendAndWait(port, "content"), ReceiverEnd::Reset);
        const std::vector<ReceiveProblem> reported = takeProblems();
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_EQ(reported[0].reason, Reason::NotBareName);
        EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"kept.txt"});
    }
}

TEST_F(ReceiverTest, AFloodOfNulBytesIsCutAtTheNameCap)
{
    start();
    UniqueFd fd = rawConnect(port);
    ASSERT_TRUE(fd);
    // Far past any file name, without a terminator and without closing: the receiver must
    // give up on its own, though not one of the bytes reaches the name.
    rawSendAll(fd.get(), std::string(64 * 1024, '\0'));
    char sink[64];
    // Ends only when the receiver ends the connection, since the sending side is left open here.
    while (::recv(fd.get(), sink, sizeof sink, 0) > 0) {
    }
    const std::vector<ReceiveProblem> reported = takeProblems();
    ASSERT_EQ(reported.size(), 1u);
    // The limit counts the bytes that were read, not the length of the name, which is still empty
    // after 64 KiB of NUL.
    EXPECT_EQ(reported[0].reason, Reason::NameTooLong);
    EXPECT_TRUE(entriesOf(dir.path()).empty());
}

TEST_F(ReceiverTest, ANameLineTooLongIsResetSoAContentTakenForANameIsNotBelievedStored)
{
    start();
    const struct
    {
        const char* source;
        std::string bytes;
    } cases[] = {
        // One byte past the cap: all of it was read, so nothing unread forces a reset.
        {"127.0.0.2", std::string(4097, 'x')},
        {"127.0.0.3", binaryContent(200000)},
        // A text file's lines, each short, together past the cap.
        {"127.0.0.4",
         [] {
             std::string text;
             while (text.size() < 10000)
                 text += "line of a text file\r\n";
             return text;
         }()},
    };
    for (const auto& sent : cases) {
        SCOPED_TRACE(sent.source);
        EXPECT_EQ(sendAndWait(port, sent.bytes, sent.source), ReceiverEnd::Reset);
        ASSERT_TRUE(waitForProblems(1));
        const std::vector<ReceiveProblem> reported = takeProblems();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, Kind::NameRefused);
        EXPECT_EQ(reported[0].reason, Reason::NameTooLong);
    }
    EXPECT_TRUE(entriesOf(dir.path()).empty());
}

TEST_F(ReceiverTest, ConnectionsOfOnePeerAreServedInTheOrderTheyArrived)
{
    start();
    const std::string first = binaryContent(200000);
    sendAndWait(port, "one\r\n");

    // The next file's name connection arrives while the content connection is still open.
    UniqueFd content = rawConnect(port);
    ASSERT_TRUE(rawSendAll(content.get(), first.substr(0, 1000)));
    std::thread nextName([this] { sendAndWait(port, "two\r\n"); });
    ASSERT_TRUE(rawSendAll(content.get(), first.substr(1000)));
    rawClose(content);
    nextName.join();

    sendAndWait(port, "second file");
    EXPECT_TRUE(readFile(dir / "one") == first) << "content of one was mixed up";
    EXPECT_EQ(readFile(dir / "two"), "second file");
    EXPECT_EQ(receivedCount(), 2u);
}

} // namespace

// The receiving rules: who may send, a name that exists, the disk reserve.
#include "platform/TcpServer.h"
#include "transfer/Receiver.h"

#include "RawPeer.h"
#include "SmallFileSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;
using Kind = ReceiveProblem::Kind;
using Reason = ReceiveProblem::Reason;

namespace {

constexpr std::uint64_t kMiB = DiskReserve::kMiB;

// Closed is a plain end with no send error. Reset is ECONNRESET on the receive, or a send that
// failed with ECONNRESET or EPIPE. Other is any further receive error, and also a connection that
// could not be made.
enum class ReceiverEnd { Closed, Reset, Other };

// bytes: what the receiver sent back, which must be nothing.
ReceiverEnd sendAndWait(const UniqueFd& fd, const std::string& bytes, std::string* answer = nullptr)
{
    // A reset that comes while sending ends the send, and the receive then sees a plain end.
    const bool sendReset = !rawSendAll(fd.get(), bytes) && (errno == ECONNRESET || errno == EPIPE);
    ::shutdown(fd.get(), SHUT_WR);
    char sink[64];
    ssize_t count;
    // Blocks until the receiver ends the connection, so two calls in a row never overlap: a name's
    // connection is over before its content's begins.
    while ((count = ::recv(fd.get(), sink, sizeof sink, 0)) > 0) {
        if (answer)
            answer->append(sink, static_cast<std::size_t>(count));
    }
    if (count == 0)
        return sendReset ? ReceiverEnd::Reset : ReceiverEnd::Closed;
    return errno == ECONNRESET ? ReceiverEnd::Reset : ReceiverEnd::Other;
}

// The source address decides which pending name a content belongs to, so a name and its content
// must be sent with the same source.
ReceiverEnd sendAndWait(std::uint16_t port, const std::string& bytes, const char* source,
                        std::string* answer = nullptr)
{
    const UniqueFd fd = rawConnect(port, source);
    if (!fd) {
        ADD_FAILURE() << "cannot connect from " << source;
        return ReceiverEnd::Other;
    }
    return sendAndWait(fd, bytes, answer);
}

// Connects and sends nothing: a refused connection is reset at once, without waiting for a
// byte, and nothing comes back before the reset.
bool resetUnread(std::uint16_t port, const char* source)
{
    // A failed connect and a plain end both give false, so true can only mean a reset. As nothing
    // is sent, a receiver that waited for a name would keep the receive blocked here.
    UniqueFd fd = rawConnect(port, source);
    if (!fd)
        return false;
    char sink[64];
    return ::recv(fd.get(), sink, sizeof sink, 0) < 0 && errno == ECONNRESET;
}

PeerAddress address(const char* text)
{
    // inet_pton writes the address in network byte order, and s_addr is passed on in that order.
    in_addr binary{};
    ::inet_pton(AF_INET, text, &binary);
    return PeerAddress::fromIpv4(binary.s_addr);
}

// Each byte depends only on its index and the seed, so a shorter content is a prefix of a longer
// one with the same seed, and seeds less than 256 apart differ at every position. With seed 3,
// byte 7 is (917 + 1 + 3) & 0xff = 153.
std::string content(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7 + static_cast<std::size_t>(seed)) & 0xff);
    return bytes;
}

class ReceiverRulesTest : public ::testing::Test
{
protected:
    void start(ReceiverOptions options)
    {
        ReceiverHooks hooks;
        // Read without the mutex, so a test sets saveFolder before start() and leaves it alone
        // while the server runs.
        hooks.saveFolder = [this] { return saveFolder; };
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
        // Wakes nobody, as waitFor counts only files and problems. Tests read the refusals after
        // the refused connection has ended.
        hooks.senderRefused = [this](const std::string& address) {
            std::lock_guard lock(mutex);
            refused.push_back(address);
        };
        // Replaces any clock in the options: the receiver's time stands still until a test moves
        // now, so a minute passes without waiting for it.
        options.clock = [this] { return now.load(); };
        receiver = std::make_unique<Receiver>(std::move(hooks), options);
        // The server works on a reference to the receiver, so the receiver has to outlive it.
        server = std::make_unique<TcpServer>(*receiver);
        server->setLocalHost("127.0.0.1");
        server->setLocalPort("");
        server->start();
        port = server->serverPort();
    }
    ~ReceiverRulesTest() override
    {
        // The server goes first because it refers to the receiver, and both go while the mutex and
        // lists their hooks write to still exist.
        server.reset();
        receiver.reset();
    }

    // Waits for at least these counts and gives false after 20 seconds. The caller must not hold
    // the mutex, which is not recursive; tests lock it afterwards. Exact counts need a check of
    // their own.
    bool waitFor(std::size_t files, std::size_t problemCount = 0)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(
            lock, 20s, [&] { return received.size() >= files && problems.size() >= problemCount; });
    }

    TempDir dir;
    std::string saveFolder = dir.str();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ReceivedFile> received;
    std::vector<ReceiveProblem> problems;
    std::vector<std::string> refused;
    std::atomic<std::chrono::steady_clock::time_point> now{std::chrono::steady_clock::now()};
    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<TcpServer> server;
    std::uint16_t port = 0;
};

TEST_F(ReceiverRulesTest, ASenderOutsideTheListIsResetUnreadAndPairsNothing)
{
    ReceiverOptions options;
    std::vector<AllowList::Problem> listProblems;
    options.allowFrom = AllowList::parse("127.0.0.2, 127.0.0.4/31", listProblems);
    ASSERT_TRUE(listProblems.empty());
    start(options);

    EXPECT_TRUE(resetUnread(port, "127.0.0.3"));
    // Whatever it sends, nothing comes back, nothing pairs and nothing is stored.
    std::string answer;
    EXPECT_EQ(sendAndWait(port, "evil.txt\r\n", "127.0.0.3", &answer), ReceiverEnd::Reset);
    EXPECT_EQ(answer, "");
    // Had the refused line been taken as a name, the next connection from there would count as its
    // content.
    EXPECT_FALSE(receiver->awaitingContent(address("127.0.0.3")));
    EXPECT_EQ(sendAndWait(port, "evil content", "127.0.0.3"), ReceiverEnd::Reset);
    EXPECT_TRUE(resetUnread(port, "127.0.0.3"));
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_TRUE(fs::is_empty(dir.path()));

    EXPECT_EQ(sendAndWait(port, "a.txt\r\n", "127.0.0.2"), ReceiverEnd::Closed);
    EXPECT_EQ(sendAndWait(port, "from two", "127.0.0.2"), ReceiverEnd::Closed);
    EXPECT_EQ(sendAndWait(port, "b.txt\r\n", "127.0.0.5"), ReceiverEnd::Closed);
    EXPECT_EQ(sendAndWait(port, "from five", "127.0.0.5"), ReceiverEnd::Closed);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(readFile(dir / "a.txt"), "from two");
    EXPECT_EQ(readFile(dir / "b.txt"), "from five");
    std::lock_guard lock(mutex);
    EXPECT_TRUE(problems.empty());
    // Reported once in the minute, though it came twice.
    EXPECT_EQ(refused, std::vector<std::string>{"127.0.0.3"});
}

TEST_F(ReceiverRulesTest, RefusalsAreReportedOnceAMinutePerAddress)
{
    ReceiverOptions options;
    std::vector<AllowList::Problem> listProblems;
    options.allowFrom = AllowList::parse("127.0.0.2", listProblems);
    start(options);
    // Copies under the lock and releases it at once, so the hook can take the mutex during the
    // sends that follow.
    auto refusedNow = [&] {
        std::lock_guard lock(mutex);
        return refused;
    };
    sendAndWait(port, "x", "127.0.0.3");
    sendAndWait(port, "x", "127.0.0.4");
    sendAndWait(port, "x", "127.0.0.3");
    now = now.load() + 59s;
    sendAndWait(port, "x", "127.0.0.3");
    EXPECT_EQ(refusedNow(), (std::vector<std::string>{"127.0.0.3", "127.0.0.4"}));
    // Now exactly 60 seconds after the first report, which is enough for a new one. The refusal at
    // 59 seconds did not restart the minute, or this one would come only a second into it.
    now = now.load() + 1s;
    sendAndWait(port, "x", "127.0.0.3");
    EXPECT_EQ(refusedNow(), (std::vector<std::string>{"127.0.0.3", "127.0.0.4", "127.0.0.3"}));
    EXPECT_EQ(describeRefusedSender("127.0.0.3"),
              "refused connection from 127.0.0.3: not an allowed sender");

    // A list changed while receiving counts from the next connection on.
    receiver->setAllowList(AllowList());
    EXPECT_EQ(sendAndWait(port, "open.txt\r\n", "127.0.0.3"), ReceiverEnd::Closed);
    EXPECT_EQ(sendAndWait(port, "now allowed", "127.0.0.3"), ReceiverEnd::Closed);
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(readFile(dir / "open.txt"), "now allowed");
}

TEST_F(ReceiverRulesTest, KeepStoresTwentySendersOfOneNameAtOnceUnderDistinctNames)
{
    ReceiverOptions options;
    options.collision = Collision::Keep;
    start(options);
    // Takes the plain name before any sender arrives, so the numbering has to start at (1).
    writeFile(dir / "report.pdf", "the one that was there");
    constexpr int kSenders = 20;
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.emplace_back([this, i] {
            const std::string source = "127.0.0." + std::to_string(2 + i);
            sendAndWait(port, "report.pdf\r\n", source.c_str());
            sendAndWait(port, std::to_string(i) + ":" + content(200'000, i), source.c_str());
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_TRUE(waitFor(kSenders));
    EXPECT_EQ(readFile(dir / "report.pdf"), "the one that was there");
    std::lock_guard lock(mutex);
    std::set<std::string> names;
    for (const ReceivedFile& file : received) {
        names.insert(file.name);
        const std::string stored = readFile(dir / file.name);
        // Which sender gets which number depends on timing, so the sender is read back from the
        // digits before the colon, and the whole content is then compared with what that sender
        // sent.
        const int sender = std::stoi(stored.substr(0, stored.find(':')));
        EXPECT_EQ(stored, std::to_string(sender) + ":" + content(200'000, sender)) << file.name;
        EXPECT_EQ(file.path, saveFolder + "/" + file.name);
    }
    std::set<std::string> expected;
    for (int i = 1; i <= kSenders; ++i)
        expected.insert("report (" + std::to_string(i) + ").pdf");
    // Equal sets mean the numbers 1 to 20 were all used, with no gap and no name given twice.
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(problems.empty());
}

TEST_F(ReceiverRulesTest, KeepTakesTheNameWhereItIsFree)
{
    ReceiverOptions options;
    options.collision = Collision::Keep;
    start(options);
    sendAndWait(port, "n.txt\r\n", "127.0.0.2");
    sendAndWait(port, "first", "127.0.0.2");
    sendAndWait(port, "n.txt\r\n", "127.0.0.2");
    sendAndWait(port, "second", "127.0.0.2");
    // Takes effect on the running receiver: the third file overwrites n.txt, while n (1).txt keeps
    // the second content.
    receiver->setCollision(Collision::Replace);
    sendAndWait(port, "n.txt\r\n", "127.0.0.2");
    sendAndWait(port, "third", "127.0.0.2");
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(received[0].name, "n.txt");
    EXPECT_EQ(received[1].name, "n (1).txt");
    EXPECT_EQ(received[2].name, "n.txt");
    EXPECT_EQ(readFile(dir / "n.txt"), "third");
    EXPECT_EQ(readFile(dir / "n (1).txt"), "second");
}

// A file system whose free space the test sets.
struct FakeDisk
{
    std::uint64_t free = 0;
    // The measure holds this object's address and reads free anew at each call, so the FakeDisk
    // must be alive and unmoved whenever it is called. The other two figures are fixed.
    DiskReserve::Measure measure()
    {
        return [this](int) -> std::optional<DiskReserve::Space> {
            return DiskReserve::Space{free, 100 * 1024 * kMiB, 7};
        };
    }
};

TEST_F(ReceiverRulesTest, WithAnInjectedMeasureANameBelowTheReserveIsRefused)
{
    // One byte short of the reserve, the closest value that must still be refused.
    FakeDisk disk{.free = 100 * kMiB - 1};
    ReceiverOptions options;
    options.reserveMiB = 100;
    options.measureSpace = disk.measure();
    start(options);
    // The name's connection ends cleanly even though the name is refused. The sender sees the
    // refusal only when its content is reset, which gives the second problem.
    EXPECT_EQ(sendAndWait(port, "big.iso\r\n", "127.0.0.2"), ReceiverEnd::Closed);
    EXPECT_EQ(sendAndWait(port, "content", "127.0.0.2"), ReceiverEnd::Reset);
    ASSERT_TRUE(waitFor(0, 2));
    std::lock_guard lock(mutex);
    EXPECT_EQ(problems[0].kind, Kind::NameRefused);
    EXPECT_EQ(problems[0].reason, Reason::BelowReserve);
    EXPECT_EQ(problems[0].reserveBytes, 100 * kMiB);
    EXPECT_EQ(describeProblem(problems[0]),
              "refused name \"big.iso\" from 127.0.0.2: the free space is below the disk "
              "reserve of 100 MiB");
    EXPECT_EQ(problems[1].kind, Kind::ContentDiscarded);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(ReceiverRulesTest, OnATmpfsAContentStopsAtTheReserveAndIsKeptAsPart)
{
    SmallFileSystem small(8 * kMiB);
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    saveFolder = small.str();
    for (const bool hashing : {false, true}) {
        SCOPED_TRACE(hashing ? "hashed" : "moved in the kernel");
        // Removes the part file of the round before, so both rounds start with the whole 8 MiB
        // free.
        for (const auto& entry : fs::directory_iterator(small.str()))
            fs::remove(entry.path());
        ReceiverOptions options;
        options.reserveMiB = 6;
        options.sha256 = hashing;
        {
            // The braces release the mutex before the old server and receiver are torn down, so a
            // hook that runs meanwhile is not kept waiting.
            std::lock_guard lock(mutex);
            problems.clear();
        }
        server.reset();
        receiver.reset();
        start(options);
        const std::string bytes = content(4 * kMiB, 3);
        EXPECT_EQ(sendAndWait(port, "big.bin\r\n", "127.0.0.2"), ReceiverEnd::Closed);
        EXPECT_EQ(sendAndWait(port, bytes, "127.0.0.2"), ReceiverEnd::Reset);
        ASSERT_TRUE(waitFor(0, 1));
        std::lock_guard lock(mutex);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].kind, Kind::Incomplete);
        EXPECT_EQ(problems[0].reason, Reason::ReserveReached);
        EXPECT_EQ(problems[0].keptAs, "big.bin.part");
        // Exactly 2 MiB: the tmpfs held 8, the reserve is 6.
        const std::string kept = readFile(small / "big.bin.part");
        EXPECT_EQ(kept.size(), 2 * kMiB);
        EXPECT_EQ(problems[0].bytes, static_cast<long long>(2 * kMiB));
        // Compares the kept bytes with the start of what was sent. Using EXPECT_TRUE keeps a
        // failure from printing megabytes of content.
        EXPECT_TRUE(bytes.compare(0, kept.size(), kept) == 0);
        EXPECT_EQ(describeProblem(problems[0]),
                  "incomplete big.bin: 2097152 bytes kept in big.bin.part: disk reserve of 6 MiB "
                  "reached");
    }
}

// Free bytes of the file system that holds path.
std::uint64_t freeBytes(const std::string& path)
{
    struct statvfs info
    {
    };
    ::statvfs(path.c_str(), &info);
    // f_bavail counts blocks of f_frsize bytes. The cast makes the product 64 bits wide whatever
    // the width of the fields.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

TEST_F(ReceiverRulesTest, PeersSendingAtOnceOnATmpfsAreAllStoredWhenTheirFilesFitAboveTheReserve)
{
    SmallFileSystem small(64 * kMiB);
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    saveFolder = small.str();
    ReceiverOptions options;
    // Leaves 48 MiB above the reserve for four files of 4 MiB each, 16 MiB in all.
    options.reserveMiB = 16;
    start(options);
    constexpr int kPeers = 4;
    constexpr std::size_t kHalf = 2 * kMiB;
    std::vector<std::string> sources;
    for (int i = 0; i < kPeers; ++i) {
        sources.push_back("127.0.0." + std::to_string(2 + i));
        EXPECT_EQ(sendAndWait(port, "f" + std::to_string(i) + ".bin\r\n", sources.back().c_str()),
                  ReceiverEnd::Closed);
    }
    // Every content is half written before any ends, so all four are in flight at once.
    const std::uint64_t before = freeBytes(small.str());
    std::vector<UniqueFd> contents;
    for (int i = 0; i < kPeers; ++i) {
        contents.push_back(rawConnect(port, sources[static_cast<std::size_t>(i)].c_str()));
        ASSERT_TRUE(contents.back());
        rawSendAll(contents.back().get(), content(kHalf, i));
    }
    // Goes on once free space has dropped by 4 * 2 MiB = 8 MiB, when a problem is reported, or
    // after 20 seconds. The checks further down tell these apart.
    for (const auto deadline = std::chrono::steady_clock::now() + 20s;
         freeBytes(small.str()) > before - kPeers * kHalf &&
         std::chrono::steady_clock::now() < deadline;) {
        std::unique_lock lock(mutex);
        if (!problems.empty())
            break;
        // Serves as a short pause between measurements. It gives up the mutex while waiting, so
        // the problem hook can get in.
        changed.wait_for(lock, 1ms);
    }
    std::vector<ReceiverEnd> ends(kPeers);
    std::vector<std::thread> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.emplace_back([&, i] {
            // Generates the full 4 MiB and cuts off the half already sent, so the pattern
            // continues across the two sends.
            const std::string rest = content(2 * kHalf, i).substr(kHalf);
            // Each thread writes only its own element of a vector sized beforehand, so no lock is
            // needed.
            ends[static_cast<std::size_t>(i)] =
                sendAndWait(contents[static_cast<std::size_t>(i)], rest);
        });
    }
    for (std::thread& peer : peers)
        peer.join();
    for (const ReceiverEnd end : ends)
        EXPECT_EQ(end, ReceiverEnd::Closed);
    ASSERT_TRUE(waitFor(kPeers));
    std::lock_guard lock(mutex);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << describeProblem(problems.front());
    for (int i = 0; i < kPeers; ++i) {
        EXPECT_EQ(readFile(small / ("f" + std::to_string(i) + ".bin")), content(2 * kHalf, i));
    }
}

TEST_F(ReceiverRulesTest, EmptyFilesFromOnePeerStopAtTheInodeReserve)
{
    // 100 inodes, its root folder one of them; 5 % of them stay free.
    SmallFileSystem small(4 * kMiB, 100);
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    saveFolder = small.str();
    ReceiverOptions options;
    options.reserveMiB = std::nullopt;
    start(options);
    int sent = 0;
    // The limit lies above the 100 inodes, so the loop ends even if no reserve stops it.
    for (; sent < 120; ++sent) {
        const std::string name = "empty" + std::to_string(sent) + ".txt\r\n";
        sendAndWait(port, name, "127.0.0.2");
        // With a name pending, a connection without a byte is the content of an empty file. Its
        // end decides the loop, since a refused name shows only here.
        const ReceiverEnd end = sendAndWait(port, "", "127.0.0.2");
        if (end != ReceiverEnd::Closed)
            break;
    }
    // Of 100 inodes the root folder takes one and 5 stay free, which leaves 94 files, empty0 to
    // empty93. The break skips the increment, so sent is also the number in the refused name.
    EXPECT_EQ(sent, 94);
    ASSERT_TRUE(waitFor(94, 2));
    struct statvfs info
    {
    };
    ASSERT_EQ(::statvfs(small.str().c_str(), &info), 0);
    // 99 - 94 = 5, so the refused name and its discarded content used up no inode.
    EXPECT_EQ(info.f_favail, 5u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(received.size(), 94u);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].kind, Kind::NameRefused);
    EXPECT_EQ(problems[0].reason, Reason::BelowInodeReserve);
    EXPECT_EQ(problems[0].reserveInodes, 5u);
    EXPECT_EQ(describeProblem(problems[0]),
              "refused name \"empty94.txt\" from 127.0.0.2: the files the file system can still "
              "hold (its free inodes) are below the reserve of 5");
    EXPECT_EQ(problems[1].kind, Kind::ContentDiscarded);
}

} // namespace

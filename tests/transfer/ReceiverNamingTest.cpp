/*
 * Runs a real receiver behind a loopback server and checks which names files get in the save
 * folder when transfers share a name or break off, and what happens to leftover files. A transfer
 * takes two connections from one source address, first the name line and then the content, and
 * different 127.0.0.x addresses act as different peers. The fixture's helpers make those
 * connections while the receiver's hooks record stored files and problems under one mutex. The
 * tests compare these records with what is in the folder. The order of names and contents decides
 * which transfers overlap, so it must be kept.
 */
#include "platform/Cp932.h"
#include "platform/TcpServer.h"
#include "transfer/Receiver.h"

#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;
using Kind = ReceiveProblem::Kind;

namespace {

// Which names files are stored under when several peers send one name, and what becomes of
// the parts that cut-off transfers leave.
class ReceiverNaming : public ::testing::Test
{
protected:
    ReceiverNaming()
    {
        ReceiverHooks hooks;
        hooks.saveFolder = [this] { return dir.str(); };
        hooks.fileReceived = [this](const ReceivedFile& file) {
            std::lock_guard lock(mutex);
            // No notify here: only cutOff() waits on the condition, and it waits for a problem.
            // Stored files are read after connection() has returned.
            received.push_back(file);
        };
        hooks.problem = [this](const ReceiveProblem& problem) {
            std::lock_guard lock(mutex);
            problems.push_back(problem);
            changed.notify_all();
        };
        ReceiverOptions options;
        // A cut-off transfer is one that stops sending.
        options.contentIdle = 300ms;
        receiver = std::make_unique<Receiver>(std::move(hooks), options);
        // The server keeps using this receiver, so the receiver has to exist first and go last.
        server = std::make_unique<TcpServer>(*receiver);
        server->setLocalHost("127.0.0.1");
        server->start();
        port = server->serverPort();
    }
    ~ReceiverNaming() override
    {
        // Ends the server before the receiver it calls into. The lists and the mutex the hooks use
        // are members, so they are still alive here.
        server.reset();
        receiver.reset();
    }

    // One connection that brings bytes and closes; returns once the receiver has handled it.
    void connection(const char* source, const std::string& bytes)
    {
        UniqueFd fd = rawConnect(port, source);
        // Leaves only this helper, not the test that called it; the test goes on and fails at its
        // later checks.
        ASSERT_TRUE(fd);
        rawSendAll(fd.get(), bytes);
        ::shutdown(fd.get(), SHUT_WR);
        char sink[64];
        // Blocks until the receiver closes its end or the connection fails. This is what makes
        // consecutive calls in a test run strictly one after the other.
        while (::recv(fd.get(), sink, sizeof sink, 0) > 0) {
        }
    }
    void sendName(const char* source, const std::string& name)
    {
        // The name travels as CP932 while the tests and the stored names use UTF-8; the CR LF ends
        // the name line.
        connection(source, utf8ToCp932(name).value() + "\r\n");
    }
    void sendFile(const char* source, const std::string& name, const std::string& content)
    {
        sendName(source, name);
        connection(source, content);
    }
    // Sends name and then a content that stops halfway: returns the name the part is kept as.
    std::string cutOff(const char* source, const std::string& name, const std::string& part)
    {
        sendName(source, name);
        // Counted after the name and before the content, so that only a problem reported from here
        // on ends the wait below. reported() takes the mutex itself and must be called before the
        // lock.
        const std::size_t before = reported().size();
        // Stays open, without a shutdown, until the function returns: an end of stream would look
        // like a complete content, whereas silence runs into the 300 ms idle limit.
        UniqueFd fd = rawConnect(port, source);
        rawSendAll(fd.get(), part);
        std::unique_lock lock(mutex);
        // The predicate also covers a problem reported before the wait begins. The 10 s are only
        // reached when none comes.
        if (!changed.wait_for(lock, 10s, [&] { return problems.size() > before; }))
            return "(not reported)";
        return problems.back().kind == Kind::Incomplete ? problems.back().keptAs : "(other)";
    }
    // Returns a copy, so a test can go through it while server threads may still add. The mutex is
    // not recursive: don't call this or reported() with it held.
    std::vector<ReceivedFile> stored()
    {
        std::lock_guard lock(mutex);
        return received;
    }
    std::vector<ReceiveProblem> reported()
    {
        std::lock_guard lock(mutex);
        return problems;
    }

    TempDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ReceivedFile> received;
    std::vector<ReceiveProblem> problems;
    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<TcpServer> server;
    std::uint16_t port = 0;
};

TEST_F(ReceiverNaming, TwoPeersSendingOneNameAtOnceKeepBothFilesAndAReSendReplaces)
{
    const std::string name = "見積書.xlsx", numbered = "見積書 (1).xlsx";
    // An older file that no running transfer stored, so the first content to finish replaces it
    // instead of taking a number.
    writeFile(dir / name, "last week's");
    // Both names are in before either content, which makes the two transfers overlap; the first to
    // finish gets the plain name.
    sendName("127.0.0.2", name);
    sendName("127.0.0.3", name);
    connection("127.0.0.2", "from two");
    connection("127.0.0.3", "from three");

    // The numbered name comes first because a space sorts before a dot.
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{numbered, name}));
    EXPECT_EQ(readFile(dir / name), "from two");
    EXPECT_EQ(readFile(dir / numbered), "from three");
    std::vector<ReceivedFile> files = stored();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, name);
    EXPECT_EQ(files[1].name, numbered);
    EXPECT_EQ(files[1].path, (dir / numbered).string());
    EXPECT_EQ(files[1].bytes, 10);

    // Sent again after both finished: an update of the file, which it replaces.
    sendFile("127.0.0.2", name, "updated");
    EXPECT_EQ(readFile(dir / name), "updated");
    EXPECT_EQ(readFile(dir / numbered), "from three");
    EXPECT_EQ(entriesOf(dir.path()).size(), 2u);
    files = stored();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2].name, name);
    EXPECT_TRUE(reported().empty());
}

TEST_F(ReceiverNaming, ANumberedNameTakenWhileAFileOfThatNameWasInFlightIsNotReplacedByIt)
{
    // x comes second of two a.txt and takes a (1).txt; z, really named a (1).txt, was in
    // flight meanwhile and must not replace x's file.
    sendName("127.0.0.2", "a.txt");
    sendName("127.0.0.3", "a.txt");
    sendName("127.0.0.4", "a (1).txt");
    connection("127.0.0.2", "w");
    connection("127.0.0.3", "x");
    connection("127.0.0.4", "z");

    EXPECT_EQ(readFile(dir / "a.txt"), "w");
    EXPECT_EQ(readFile(dir / "a (1).txt"), "x");
    // The number goes before the extension of the name as sent, which here already ends in (1), so
    // a second one follows it.
    EXPECT_EQ(readFile(dir / "a (1) (1).txt"), "z");
    const std::vector<ReceivedFile> files = stored();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2].name, "a (1) (1).txt");
    EXPECT_TRUE(reported().empty());

    // Sent again once nothing of that name is in flight: an update, which replaces.
    sendFile("127.0.0.4", "a (1).txt", "z again");
    EXPECT_EQ(readFile(dir / "a (1).txt"), "z again");
    EXPECT_EQ(entriesOf(dir.path()).size(), 3u);
}

TEST_F(ReceiverNaming, ManyPeersFinishingOneNameTogetherEachKeepTheirFile)
{
    constexpr int kPeers = 6;
    std::vector<std::string> sources, contents;
    for (int i = 0; i < kPeers; ++i) {
        sources.push_back("127.0.0." + std::to_string(i + 2));
        contents.push_back("content of peer " + std::to_string(i) + std::string(20000, 'x'));
        // All six names are sent before any content, so every transfer is in flight when the first
        // one finishes.
        sendName(sources[i].c_str(), "same.txt");
    }
    std::vector<std::thread> peers;
    for (int i = 0; i < kPeers; ++i)
        peers.emplace_back([&, i] { connection(sources[i].c_str(), contents[i]); });
    for (std::thread& peer : peers)
        peer.join();

    // Which peer gets which number depends on who finishes first, so names and contents are
    // compared as sets: same.txt and same (1).txt to same (5).txt.
    std::set<std::string> expectedNames{"same.txt"};
    for (int n = 1; n < kPeers; ++n)
        expectedNames.insert("same (" + std::to_string(n) + ").txt");
    std::set<std::string> names, storedContents;
    for (const ReceivedFile& file : stored()) {
        names.insert(file.name);
        storedContents.insert(readFile(file.path));
    }
    EXPECT_EQ(names, expectedNames);
    // Each content starts with its peer's number, so six distinct ones show that none was
    // overwritten or mixed with another.
    EXPECT_EQ(storedContents, std::set<std::string>(contents.begin(), contents.end()));
    const std::vector<std::string> entries = entriesOf(dir.path());
    // The folder must hold nothing besides the stored files, such as a part or a temporary.
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expectedNames);
}

TEST_F(ReceiverNaming, AStalePartGoesWhenTheSamePeersFileArrivesCompleteAndNoOtherPeers)
{
    EXPECT_EQ(cutOff("127.0.0.2", "x.bin", "first try"), "x.bin.part");
    // The same peer's next cut-off replaces its own part; another peer's is kept beside it.
    EXPECT_EQ(cutOff("127.0.0.2", "x.bin", "second try"), "x.bin.part");
    EXPECT_EQ(cutOff("127.0.0.3", "x.bin", "other peer"), "x.bin (1).part");
    EXPECT_EQ(readFile(dir / "x.bin.part"), "second try");

    sendFile("127.0.0.2", "x.bin", "whole from two");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"x.bin", "x.bin (1).part"}));
    EXPECT_EQ(readFile(dir / "x.bin (1).part"), "other peer");

    // Replaces the x.bin of the other peer, as nothing else is in flight, and clears this peer's
    // own part.
    sendFile("127.0.0.3", "x.bin", "whole from three");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"x.bin"});
    EXPECT_EQ(readFile(dir / "x.bin"), "whole from three");
}

TEST_F(ReceiverNaming, APartNeverReplacesACompleteFileOfItsName)
{
    EXPECT_EQ(cutOff("127.0.0.2", "x", "cut"), "x.part");
    // A complete file named x.part takes the place of that part, and is data from then on.
    sendFile("127.0.0.3", "x.part", "a complete file");
    // x.part would be this peer's own part to replace, had a complete file not taken that name;
    // the part gets a number instead.
    EXPECT_EQ(cutOff("127.0.0.2", "x", "cut again"), "x (1).part");
    EXPECT_EQ(readFile(dir / "x.part"), "a complete file");

    // Clears x (1).part but must leave x.part, although that name once held a part of this peer.
    sendFile("127.0.0.2", "x", "whole");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"x", "x.part"}));
    EXPECT_EQ(readFile(dir / "x.part"), "a complete file");
}

TEST_F(ReceiverNaming, LeftoverTemporariesAreRemovedAndReportedButNotOnesStillWritten)
{
    // Written while the receiver is already running, so the removal checked below is not tied to
    // its start.
    writeFile(dir / ".vantrope-0123456789.tmp", "crashed");
    // Another receiver on this folder writing one now holds its lock.
    writeFile(dir / ".vantrope-abcdefghij.tmp", "being written");
    const UniqueFd live(::open((dir / ".vantrope-abcdefghij.tmp").c_str(), O_WRONLY | O_CLOEXEC));
    // A flock belongs to the open file description, so it holds against the receiver's own open of
    // the file even within this one process. It lasts until live closes at the end of the test.
    ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);

    sendFile("127.0.0.2", "new.txt", "new");
    const std::vector<ReceiveProblem> seen = reported();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, Kind::LeftoverRemoved);
    EXPECT_EQ(seen[0].name, ".vantrope-0123456789.tmp");
    // The length of "crashed".
    EXPECT_EQ(seen[0].bytes, 7);
    EXPECT_EQ(seen[0].detail, dir.str());
    EXPECT_EQ(describeProblem(seen[0]), "removed .vantrope-0123456789.tmp (7 bytes) in " +
                                            dir.str() +
                                            ": left by a receiver that ended before it was done");
    // The locked temporary stays, and the transfer's own temporary must be gone too.
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{".vantrope-abcdefghij.tmp", "new.txt"}));
}

} // namespace

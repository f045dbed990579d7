// The receiver behind a real server when many connections come at once: a sender that does not
// wait between its connections, many slow peers, a name line that trickles.
#include "platform/DescriptorLimit.h"
#include "platform/TcpServer.h"
#include "transfer/Receiver.h"

#include "RawPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <sys/socket.h>
#include <thread>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPatience = 120s;

// Sends bytes on one connection as a sender does, and waits for the receiver's end of it: true
// for a clean close.
bool sendAndAwaitClose(std::uint16_t port, const std::string& bytes, const char* source)
{
    UniqueFd fd = rawConnect(port, source);
    if (!fd || !rawSendAll(fd.get(), bytes))
        return false;
    ::shutdown(fd.get(), SHUT_WR);
    char sink[64];
    ssize_t count;
    while ((count = ::recv(fd.get(), sink, sizeof sink, 0)) > 0) {
    }
    return count == 0;
}

// A receiver served by a server on 127.0.0.1, recording what it reports. The server reaches the
// receiver through a handler that counts the turns it gives, so a test can wait until every
// connection it opened is in service.
class BusyReceiver : public ConnectionHandler
{
public:
    explicit BusyReceiver(ReceiverOptions options = {}) : receiver_(hooks(), options)
    {
        raiseDescriptorLimit();
        server_.setLocalHost("127.0.0.1");
        server_.setLocalPort("");
        server_.start();
    }

    std::uint16_t port() const { return server_.serverPort(); }
    void stop() { server_.stop(); }

    template <typename Predicate> bool waitFor(Predicate predicate)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, predicate);
    }

    void accepted(const PeerAddress& address) override { receiver_.accepted(address); }
    Service serviceFor(const PeerAddress& address, Clock::time_point acceptedAt) override
    {
        const Service service = receiver_.serviceFor(address, acceptedAt);
        std::lock_guard lock(mutex);
        ++turns;
        changed.notify_all();
        return service;
    }
    void linesRead(AcceptedConnection& connection, const LineRequest& request) override
    {
        receiver_.linesRead(connection, request);
    }
    void serve(AcceptedConnection& connection) override { receiver_.serve(connection); }
    void closedUnserved(const PeerAddress& address, int count) override
    {
        receiver_.closedUnserved(address, count);
    }

    TempDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    int turns = 0;
    std::vector<std::string> received; // names, in the order stored
    std::vector<ReceiveProblem> problems;

private:
    ReceiverHooks hooks()
    {
        ReceiverHooks hooks;
        hooks.saveFolder = [this] { return dir.str(); };
        hooks.fileReceived = [this](const ReceivedFile& file) {
            std::lock_guard lock(mutex);
            received.push_back(file.name);
            changed.notify_all();
        };
        hooks.problem = [this](const ReceiveProblem& problem) {
            std::lock_guard lock(mutex);
            problems.push_back(problem);
            changed.notify_all();
        };
        return hooks;
    }

    Receiver receiver_;
    TcpServer server_{static_cast<ConnectionHandler&>(*this)};
};

TEST(ReceiverBusyNetwork, BackToBackTransfersFromOneAddressAreAllStoredInOrder)
{
    BusyReceiver busy;
    constexpr int kBurst = 300, kSteady = 20;
    std::mt19937 random(16);
    std::vector<std::string> contents;
    for (int i = 0; i < kBurst; ++i) {
        // Small enough for the socket buffers: nothing the burst sends waits for the receiver.
        contents.push_back(
            randomContent(random, std::uniform_int_distribution<std::size_t>(0, 32768)(random)));
    }
    auto burstName = [](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "burst-%03d.bin", i);
        return std::string(name);
    };

    // Another machine sends as a sender does, at the same time.
    std::atomic<int> steadySent = 0;
    std::thread steady([&] {
        for (int i = 0; i < kSteady; ++i) {
            const std::string name = "steady-" + std::to_string(i) + ".txt";
            if (sendAndAwaitClose(busy.port(), name + "\r\n", "127.0.0.3") &&
                sendAndAwaitClose(busy.port(), "steady " + name, "127.0.0.3"))
                ++steadySent;
        }
    });

    // A shell loop of "printf 'NAME\r\n' | nc; nc < FILE": each connection sent and closed, no
    // wait for the receiver anywhere.
    const Clock::time_point started = Clock::now();
    for (int i = 0; i < kBurst; ++i) {
        UniqueFd name = rawConnect(busy.port(), "127.0.0.2");
        ASSERT_TRUE(name);
        ASSERT_TRUE(rawSendAll(name.get(), burstName(i) + "\r\n"));
        rawClose(name);
        UniqueFd content = rawConnect(busy.port(), "127.0.0.2");
        ASSERT_TRUE(content);
        ASSERT_TRUE(rawSendAll(content.get(), contents[static_cast<std::size_t>(i)]));
        rawClose(content);
    }
    const double fired = std::chrono::duration<double>(Clock::now() - started).count();
    steady.join();
    EXPECT_EQ(steadySent, kSteady);
    ASSERT_TRUE(busy.waitFor(
        [&] { return busy.received.size() >= kBurst + kSteady || !busy.problems.empty(); }));
    const double stored = std::chrono::duration<double>(Clock::now() - started).count();

    std::lock_guard lock(busy.mutex);
    for (const ReceiveProblem& problem : busy.problems)
        ADD_FAILURE() << describeProblem(problem);
    std::vector<std::string> burst;
    for (const std::string& name : busy.received) {
        if (name.starts_with("burst-"))
            burst.push_back(name);
    }
    int intact = 0;
    for (int i = 0; i < kBurst; ++i) {
        const auto path = busy.dir / burstName(i);
        if (std::filesystem::exists(path) &&
            readFile(path) == contents[static_cast<std::size_t>(i)])
            ++intact;
    }
    bool inOrder = burst.size() == kBurst;
    for (std::size_t i = 0; inOrder && i < burst.size(); ++i)
        inOrder = burst[i] == burstName(static_cast<int>(i));
    EXPECT_EQ(intact, kBurst);
    EXPECT_TRUE(inOrder);
    for (int i = 0; i < kSteady; ++i) {
        const std::string name = "steady-" + std::to_string(i) + ".txt";
        EXPECT_EQ(readFile(busy.dir / name), "steady " + name);
    }
    std::printf("%d back-to-back transfers from one address: %zu stored, %d intact, %s; fired in "
                "%.2f s, all stored after %.2f s, with %d transfers from another address\n",
                kBurst, burst.size(), intact, inOrder ? "in order" : "NOT in order", fired, stored,
                kSteady);
}

TEST(ReceiverBusyNetwork, AnHonestSenderIsStoredWhileTwoHundredAddressesTrickleOrIdle)
{
    // The name time as it is, so the slow peers hold their connections as long as they can.
    BusyReceiver busy;
    constexpr int kSlow = 200;
    std::vector<UniqueFd> slow;
    for (int i = 0; i < kSlow; ++i) {
        const std::string source =
            i < 100 ? "127.0.0." + std::to_string(10 + i) : "127.0.1." + std::to_string(i - 99);
        slow.push_back(rawConnect(busy.port(), source.c_str()));
        ASSERT_TRUE(slow.back()) << source;
    }
    // Every other one trickles a name that never ends, a byte at a time.
    std::jthread trickle([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (std::size_t i = 0; i < slow.size(); i += 2)
                ::send(slow[i].get(), "a", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(50ms);
        }
    });
    ASSERT_TRUE(busy.waitFor([&] { return busy.turns == kSlow; }));

    const Clock::time_point started = Clock::now();
    EXPECT_TRUE(sendAndAwaitClose(busy.port(), "honest.txt\r\n", "127.0.0.3"));
    EXPECT_TRUE(sendAndAwaitClose(busy.port(), "honest content", "127.0.0.3"));
    const double waited = std::chrono::duration<double>(Clock::now() - started).count();
    {
        std::lock_guard lock(busy.mutex);
        EXPECT_EQ(busy.received, std::vector<std::string>{"honest.txt"});
        // Stored while every slow peer still held its connection.
        for (const ReceiveProblem& problem : busy.problems)
            ADD_FAILURE() << describeProblem(problem);
    }
    EXPECT_EQ(readFile(busy.dir / "honest.txt"), "honest content");
    std::printf("an honest sender behind %d trickling or idle addresses: stored after %.3f s\n",
                kSlow, waited);
    trickle.request_stop();
}

TEST(ReceiverBusyNetwork, ANameLineThatKeepsTricklingIsCutAtTheNameTime)
{
    ReceiverOptions options;
    options.nameTime = 1s;
    BusyReceiver busy(options);
    UniqueFd fd = rawConnect(busy.port(), "127.0.0.2");
    ASSERT_TRUE(fd);
    // Never quiet for long, so only a deadline counted from the accept ends it.
    int sendError = 0;
    std::jthread trickle([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (::send(fd.get(), "a", 1, MSG_NOSIGNAL) != 1) {
                sendError = errno;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_TRUE(busy.waitFor([&] { return !busy.problems.empty(); }));
    trickle.request_stop();
    trickle.join();

    std::lock_guard lock(busy.mutex);
    ASSERT_EQ(busy.problems.size(), 1u);
    EXPECT_EQ(busy.problems[0].kind, ReceiveProblem::Kind::NameBroken);
    EXPECT_EQ(busy.problems[0].reason, ReceiveProblem::Reason::NameTooSlow);
    EXPECT_EQ(busy.problems[0].seconds, 1);
    // The name was not taken, and the reset says so: to the next send, or else to a read.
    char byte;
    const int readError = ::recv(fd.get(), &byte, 1, 0) < 0 ? errno : 0;
    EXPECT_TRUE(sendError == ECONNRESET || readError == ECONNRESET)
        << "send: " << sendError << ", read: " << readError;
}

TEST(ReceiverBusyNetwork, ContentThatComesASecondAfterItsNameStillPairs)
{
    BusyReceiver busy;
    ASSERT_TRUE(sendAndAwaitClose(busy.port(), "paused.txt\r\n", "127.0.0.2"));
    // The pause a Windows sender makes between the name and the content.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(sendAndAwaitClose(busy.port(), "paused content", "127.0.0.2"));

    std::lock_guard lock(busy.mutex);
    EXPECT_EQ(busy.received, std::vector<std::string>{"paused.txt"});
    EXPECT_TRUE(busy.problems.empty());
    EXPECT_EQ(readFile(busy.dir / "paused.txt"), "paused content");
}

} // namespace

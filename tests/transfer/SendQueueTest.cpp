#include "transfer/SendQueue.h"

#include "platform/Exceptions.h"
#include "platform/MachineLock.h"

#include "RawPeer.h"
#include "RecordingPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace std::chrono_literals;
using namespace vantrope;
using namespace vantrope::test;

namespace {

// Collects what the worker reports and lets the test wait for it.
class Reports
{
public:
    // The progress and finished lambdas capture this, so the Reports object must stay alive and in
    // place for as long as a queue holds the hooks.
    SendQueueHooks hooks(std::uint16_t port)
    {
        SendQueueHooks hooks;
        hooks.destination = [port] { return Destination{"127.0.0.1", std::to_string(port), ""}; };
        hooks.progress = [this](const SendProgress& p) {
            std::lock_guard lock(mutex_);
            progress_.push_back(p);
            changed_.notify_all();
        };
        hooks.finished = [this](const DropOutcome& o) {
            std::lock_guard lock(mutex_);
            outcomes_.push_back(o);
            changed_.notify_all();
        };
        return hooks;
    }

    // Waits until the condition holds over the reports; false after 30 s.
    template <typename Condition> bool waitUntil(Condition condition)
    {
        // The condition runs with mutex_ held and is handed the vectors directly. It must not call
        // progress() or outcomes(), which would lock the same non-recursive mutex again.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return condition(progress_, outcomes_); });
    }

    // Returns a copy, so the caller can walk it without the lock while the worker may still
    // append.
    std::vector<SendProgress> progress()
    {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::vector<DropOutcome> outcomes()
    {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SendProgress> progress_;
    std::vector<DropOutcome> outcomes_;
};

// Takes the progress only to fit the arguments that waitUntil passes. With >= the wait still ends
// if more outcomes than asked for come in before the waiter wakes.
bool outcomesReach(std::size_t count, const std::vector<SendProgress>&,
                   const std::vector<DropOutcome>& outcomes)
{
    return outcomes.size() >= count;
}

// Gives what() when the error is an E and a fixed text otherwise, so a wrong type shows up as a
// failed comparison instead of an exception leaving the test. The pointer must not be null, which
// std::rethrow_exception does not allow.
template <typename E> std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e.what();
    } catch (...) {
    }
    return "(another exception)";
}

TEST(SendQueueTest, DropsGoOutInOrderAndABadFileIsSkipped)
{
    TempDir dir;
    writeFile(dir / "a.txt", "first");
    writeFile(dir / "b.txt", std::string(300000, 'b'));
    writeFile(dir / "c.txt", "third");
    const std::string missing = (dir / "missing.txt").string();
    RecordingPeer peer;
    Reports reports;
    std::uint64_t first = 0;
    {
        SendQueue queue(reports.hooks(peer.port()));
        first = queue.enqueue({(dir / "a.txt").string(), (dir / "b.txt").string()});
        // Made while the first drop is sent: it waits behind it.
        const auto second =
            queue.enqueue({(dir / "c.txt").string(), missing, (dir / "a.txt").string()});
        ASSERT_TRUE(reports.waitUntil([](auto& p, auto& o) { return outcomesReach(2, p, o); }));
        EXPECT_FALSE(queue.busy());

        const auto outcomes = reports.outcomes();
        EXPECT_EQ(outcomes[0].drop, first);
        EXPECT_EQ(outcomes[0].result, DropOutcome::Result::Sent);
        EXPECT_EQ(outcomes[0].filesSent, 2u);
        EXPECT_EQ(outcomes[1].drop, second);
        EXPECT_EQ(outcomes[1].result, DropOutcome::Result::Sent);
        EXPECT_EQ(outcomes[1].filesSent, 2u);
        EXPECT_FALSE(outcomes[1].error);
        ASSERT_EQ(outcomes[1].skipped.size(), 1u);
        EXPECT_EQ(outcomes[1].skipped[0].path, missing);
        EXPECT_EQ(messageOf<FileOpenError>(outcomes[1].skipped[0].reason),
                  "cannot open " + missing + ": No such file or directory");
        EXPECT_EQ(outcomes[1].skipped[0].index, 1u);
        EXPECT_EQ(outcomes[1].untriedFrom, 3u);
    }
    std::vector<std::string> received;
    for (const auto& connection : peer.finish())
        received.push_back(connection.bytes.substr(0, 16));
    EXPECT_EQ(received,
              (std::vector<std::string>{"a.txt\r\n", "first", "b.txt\r\n", std::string(16, 'b'),
                                        "c.txt\r\n", "third", "a.txt\r\n", "first"}));

    // Each file's progress starts at its beginning and ends at its size, in order.
    const auto progress = reports.progress();
    ASSERT_FALSE(progress.empty());
    const SendProgress* last = nullptr;
    for (const SendProgress& p : progress) {
        if (p.drop != first)
            continue;
        EXPECT_EQ(p.count, 2u);
        if (last && last->index == p.index) {
            EXPECT_GE(p.bytes, last->bytes);
        }
        last = &p;
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->index, 1u);
    EXPECT_EQ(last->name, "b.txt");
    EXPECT_EQ(last->bytes, 300000);
    EXPECT_EQ(last->size, 300000);
    EXPECT_GT(last->bytesPerSecond, 0);
}

// Stops at an orderly close and at an error alike, so it cannot tell a reset from a close.
std::string readToEnd(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

// Gives an empty descriptor if nothing connects within 10 s, so the receiver thread cannot hang
// here; readToEnd then returns an empty string and the caller's comparison fails.
UniqueFd acceptNext(const RawListener& peer)
{
    pollfd waiting{peer.fd(), POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1)
        return {};
    return UniqueFd(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

// A receiver that refuses one name, takes the next file and then goes away: the refused name,
// the file that is gone and the name that cannot go are skipped, and the peer that cannot be
// reached ends the drop before its last file.
TEST(SendQueueTest, ADropSkipsWhatConcernsOneFileAndEndsWhenThePeerIsGone)
{
    TempDir dir;
    const std::vector<std::string> paths = {
        (dir / "refused.txt").string(),   (dir / "missing.txt").string(),
        (dir / "a?b.txt").string(),       (dir / "taken.txt").string(),
        (dir / "unreached.txt").string(), (dir / "untried.txt").string(),
    };
    for (const std::string& path : paths)
        if (path.find("missing") == std::string::npos)
            writeFile(path, "content");
    auto peer = std::make_unique<RawListener>();
    const std::uint16_t port = peer->port();
    std::thread receiver([&] {
        UniqueFd name = acceptNext(*peer);
        EXPECT_EQ(readToEnd(name.get()), "refused.txt\r\n");
        rawReset(name);
        name = acceptNext(*peer);
        EXPECT_EQ(readToEnd(name.get()), "taken.txt\r\n");
        name.reset();
        UniqueFd content = acceptNext(*peer);
        EXPECT_EQ(readToEnd(content.get()), "content");
        // Gone before the sender learns that the file is stored.
        peer.reset();
    });
    Reports reports;
    SendQueue queue(reports.hooks(port));
    queue.enqueue(paths);
    ASSERT_TRUE(reports.waitUntil([](auto& p, auto& o) { return outcomesReach(1, p, o); }));
    receiver.join();

    const DropOutcome outcome = reports.outcomes()[0];
    EXPECT_EQ(outcome.result, DropOutcome::Result::Failed);
    EXPECT_EQ(outcome.count, 6u);
    EXPECT_EQ(outcome.filesSent, 1u);
    std::vector<std::string> skipped;
    for (const SkippedFile& file : outcome.skipped) {
        skipped.push_back(file.path);
        EXPECT_EQ(paths[file.index], file.path);
    }
    EXPECT_EQ(skipped, (std::vector<std::string>{paths[0], paths[1], paths[2]}));
    // The file that ended the drop, and the one after it that was never tried.
    EXPECT_EQ(outcome.stoppedAt, 4u);
    EXPECT_EQ(outcome.untriedFrom, 5u);
    try {
        std::rethrow_exception(outcome.skipped[0].reason);
    } catch (const SendError& e) {
        EXPECT_EQ(e.kind(), SendError::Kind::NameRefused);
    }
    EXPECT_NE(messageOf<FileOpenError>(outcome.skipped[1].reason), "(another exception)");
    EXPECT_EQ(messageOf<NameNotRepresentableError>(outcome.skipped[2].reason),
              "name a?b.txt cannot be sent: it holds characters that receivers refuse");
    try {
        std::rethrow_exception(outcome.error);
    } catch (const SendError& e) {
        EXPECT_EQ(e.kind(), SendError::Kind::NameConnect);
        EXPECT_EQ(e.path(), paths[4]);
    }
}

TEST(SendQueueTest, AnUnusableDestinationFailsTheDrop)
{
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    Reports reports;
    SendQueueHooks hooks = reports.hooks(0);
    hooks.destination = [] { return Destination{"127.0.0.1", "70000", ""}; };
    SendQueue queue(std::move(hooks));
    queue.enqueue({(dir / "a.txt").string()});
    ASSERT_TRUE(reports.waitUntil([](auto& p, auto& o) { return outcomesReach(1, p, o); }));
    EXPECT_EQ(reports.outcomes()[0].result, DropOutcome::Result::Failed);
    EXPECT_EQ(messageOf<InvalidNumberError>(reports.outcomes()[0].error),
              "port number '70000' is not between 0 and 65535");
    // The failure belongs to the first file, the one that was to go.
    EXPECT_EQ(reports.outcomes()[0].stoppedAt, 0u);
    EXPECT_EQ(reports.outcomes()[0].untriedFrom, 1u);
}

// A receiver that takes the content connection and reads nothing: the file stays in flight
// until the cancel, which cuts it off with a reset and drops the drop that waits behind it.
TEST(SendQueueTest, CancelCutsOffTheFileInFlightAndDropsWhatWaits)
{
    TempDir dir;
    writeFile(dir / "big.bin", std::string(32u << 20, 'x'));
    writeFile(dir / "later.txt", "later");
    RawListener peer;
    Reports reports;
    SendQueue queue(reports.hooks(peer.port()));
    queue.enqueue({(dir / "big.bin").string(), (dir / "later.txt").string()});
    queue.enqueue({(dir / "later.txt").string()});

    std::string name;
    ASSERT_TRUE(peer.acceptAll(name));
    EXPECT_EQ(name, "big.bin\r\n");
    // The content connection is made once the file's size is reported.
    ASSERT_TRUE(reports.waitUntil(
        [](auto& progress, auto&) { return !progress.empty() && progress.back().size > 0; }));
    UniqueFd content(::accept4(peer.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    queue.cancel();
    ASSERT_TRUE(reports.waitUntil([](auto& p, auto& o) { return outcomesReach(2, p, o); }));

    const auto outcomes = reports.outcomes();
    EXPECT_EQ(outcomes[0].result, DropOutcome::Result::Cancelled);
    EXPECT_EQ(outcomes[0].filesSent, 0u);
    try {
        std::rethrow_exception(outcomes[0].error);
    } catch (const SendError& e) {
        EXPECT_EQ(e.kind(), SendError::Kind::Cancelled);
        EXPECT_EQ(e.path(), (dir / "big.bin").string());
    } catch (...) {
        ADD_FAILURE() << "another exception";
    }
    EXPECT_EQ(outcomes[0].stoppedAt, 0u);
    EXPECT_EQ(outcomes[0].untriedFrom, 1u);
    EXPECT_EQ(outcomes[1].result, DropOutcome::Result::Cancelled);
    EXPECT_FALSE(outcomes[1].error);
    // Cancelled before it started: none of its files was tried.
    EXPECT_EQ(outcomes[1].untriedFrom, 0u);
    EXPECT_FALSE(queue.busy());

    char buffer[65536];
    ssize_t count;
    while ((count = ::recv(content.get(), buffer, sizeof buffer, 0)) > 0) {
    }
    EXPECT_EQ(count, -1);
    EXPECT_EQ(errno, ECONNRESET);
    // Nothing after the cut.
    pollfd waiting{peer.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 200), 0);
}

} // namespace

namespace {

// A turn held by someone who does not send, as another user of the machine can hold it: the drop
// waits for the limit, then goes without the turn, tells so once with the wait, and every file
// arrives whole.
TEST(SendQueueTest, ATurnHeldWithoutProgressIsGivenUpWithAWarning)
{
    TempDir dir;
    writeFile(dir / "a.txt", "first");
    writeFile(dir / "b.txt", "second");
    RecordingPeer peer;
    Reports reports;
    const char* turn = std::getenv("VANTROPE_SEND_TURN");
    ASSERT_NE(turn, nullptr);
    MachineLock squatter(turn, nullptr, nullptr);
    ASSERT_EQ(squatter.status(), MachineLock::Status::Held);
    SenderOptions options;
    options.pause = 0ms;
    options.turnStallLimit = 300ms;
    {
        SendQueue queue(reports.hooks(peer.port()), options);
        queue.enqueue({(dir / "a.txt").string(), (dir / "b.txt").string()});
        ASSERT_TRUE(reports.waitUntil([](auto& p, auto& o) { return outcomesReach(1, p, o); }));
    }
    const DropOutcome outcome = reports.outcomes().front();
    EXPECT_EQ(outcome.result, DropOutcome::Result::Sent);
    EXPECT_EQ(outcome.filesSent, 2u);
    EXPECT_GE(outcome.gaveUpWaitingAfter, 300ms);
    std::vector<std::chrono::milliseconds> told;
    for (const SendProgress& p : reports.progress())
        if (p.gaveUpWaitingAfter.count() > 0)
            told.push_back(p.gaveUpWaitingAfter);
    EXPECT_EQ(told, std::vector<std::chrono::milliseconds>{outcome.gaveUpWaitingAfter});
    std::vector<std::string> received;
    for (const auto& connection : peer.finish())
        received.push_back(connection.bytes);
    EXPECT_EQ(received, (std::vector<std::string>{"a.txt\r\n", "first", "b.txt\r\n", "second"}));
}

} // namespace

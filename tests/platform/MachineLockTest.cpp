#include "platform/MachineLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrope {
namespace {

// Unique to this run, so that parallel test runs never share a lock.
std::string lockName(const char* test)
{
    return "vantrope-test:" + std::to_string(::getpid()) + ":" + test;
}

// Waiters queue behind the holder and get the lock in the order they came, also ahead of a
// holder that locks again at once.
TEST(MachineLockTest, WaitersTakeTurnsInTheOrderTheyCame)
{
    const std::string name = lockName("order");
    std::mutex mutex;
    std::vector<std::string> order;
    const auto took = [&](const std::string& who) {
        std::lock_guard lock(mutex);
        order.push_back(who);
    };
    // Each waiter holds on until the holder has queued again, so that none is done before.
    std::promise<void> holderQueued;
    std::shared_future<void> holderHasQueued = holderQueued.get_future().share();

    auto holder = std::make_unique<MachineLock>(name, nullptr, [] { ADD_FAILURE(); });
    ASSERT_EQ(holder->status(), MachineLock::Status::Held);
    const std::string who[] = {"first", "second"};
    std::promise<void> queued[2];
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&, i] {
            MachineLock lock(name, nullptr, [&] { queued[i].set_value(); });
            EXPECT_EQ(lock.status(), MachineLock::Status::Held);
            took(who[i]);
            holderHasQueued.wait();
        });
        queued[i].get_future().wait();
    }
    holder.reset();
    bool queuedAgain = false;
    {
        MachineLock again(name, nullptr, [&] {
            queuedAgain = true;
            holderQueued.set_value();
        });
        took("holder again");
    }
    if (!queuedAgain)
        holderQueued.set_value();
    for (std::thread& waiter : waiters)
        waiter.join();

    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "holder again"}));
}

// A waiter that gives up is passed over; the lock is free once its holder lets go.
TEST(MachineLockTest, AWaiterThatIsCancelledIsPassedOver)
{
    const std::string name = lockName("cancel");
    auto holder = std::make_unique<MachineLock>(name, nullptr, nullptr);
    ASSERT_EQ(holder->status(), MachineLock::Status::Held);
    std::atomic<bool> cancel{false};
    std::promise<void> queued;
    auto waiter = std::async(std::launch::async, [&] {
        MachineLock lock(name, &cancel, [&] { queued.set_value(); });
        return lock.status();
    });
    queued.get_future().wait();
    cancel = true;
    EXPECT_EQ(waiter.get(), MachineLock::Status::Cancelled);

    holder.reset();
    MachineLock next(name, nullptr, [] { ADD_FAILURE() << "the lock stayed taken"; });
    EXPECT_EQ(next.status(), MachineLock::Status::Held);
}

// Since any user can hold the lock, a wait can be bounded: a holder that shows no progress is
// given up after the limit, while one that keeps moving is waited for well past it.
TEST(MachineLockTest, AWaitIsBoundedByTheHoldersProgress)
{
    using namespace std::chrono_literals;
    const std::string name = lockName("bounded");
    constexpr auto kLimit = 500ms;
    {
        MachineLock still(name, nullptr, nullptr);
        ASSERT_EQ(still.status(), MachineLock::Status::Held);
        bool told = false;
        MachineLock waiter(
            name, nullptr, [&] { told = true; }, kLimit);
        EXPECT_EQ(waiter.status(), MachineLock::Status::GaveUp);
        EXPECT_TRUE(told);
        EXPECT_GE(waiter.waited(), kLimit);
    }

    auto moving = std::make_unique<MachineLock>(name, nullptr, nullptr);
    ASSERT_EQ(moving->status(), MachineLock::Status::Held);
    std::promise<std::chrono::steady_clock::time_point> queued;
    std::future<std::chrono::steady_clock::time_point> queuedAt = queued.get_future();
    std::thread waiter([&] {
        MachineLock lock(
            name, nullptr, [&] { queued.set_value(std::chrono::steady_clock::now()); }, kLimit);
        EXPECT_EQ(lock.status(), MachineLock::Status::Held);
    });
    // The holder moves, as a sender does at every block, for three times the limit.
    const auto until = queuedAt.get() + 3 * kLimit;
    while (std::chrono::steady_clock::now() < until) {
        moving->progressed();
        std::this_thread::sleep_for(10ms);
    }
    moving.reset();
    waiter.join();
}

} // namespace
} // namespace vantrope

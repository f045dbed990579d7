/*
 * Feeds ReceiveBurst scripted arrival times and checks how it groups files into bursts. A file
 * joins the running burst when it goes to the same folder within the gap; otherwise it ends that
 * burst, which comes back in the outcome, and starts the next one. The last burst has no successor
 * to end it, so it is collected with takeEnded at its deadline.
 */
#include "transfer/ReceiveBurst.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrope {
namespace {

using namespace std::chrono_literals;
using Clock = ReceiveBurst::Clock;

TEST(ReceiveBurstTest, OpensTheFolderOnceAndTellsEachBurstOnce)
{
    struct File
    {
        // Offset from the start, which may step back. In the last case 5400 is 2900 ms after the
        // latest time, 2500, and so inside the gap; counted from the late report at 2000 it would
        // be 3400 ms and split the burst.
        std::chrono::milliseconds at;
        std::string folder;
        std::string name;
    };
    struct Told
    {
        std::string folder;
        std::vector<std::string> names;
        bool operator==(const Told&) const = default;
    };
    struct Case
    {
        const char* name;
        std::vector<File> files;
        std::vector<bool> opens; // one per file
        std::vector<Told> told;  // in order, including the last burst once it is quiet
    };
    const std::vector<Case> cases = {
        {"one file", {{0ms, "/s", "a"}}, {true}, {{"/s", {"a"}}}},
        {"a drop of five, a second apart",
         {{0ms, "/s", "1"},
          {1000ms, "/s", "2"},
          {2000ms, "/s", "3"},
          {3000ms, "/s", "4"},
          {4000ms, "/s", "5"}},
         {true, false, false, false, false},
         {{"/s", {"1", "2", "3", "4", "5"}}}},
        {"exactly the gap apart still belongs",
         {{0ms, "/s", "a"}, {3000ms, "/s", "b"}},
         {true, false},
         {{"/s", {"a", "b"}}}},
        {"longer than the gap starts a new burst",
         {{0ms, "/s", "a"}, {3001ms, "/s", "b"}},
         {true, true},
         {{"/s", {"a"}}, {"/s", {"b"}}}},
        {"another folder starts a new burst at once",
         {{0ms, "/s", "a"}, {100ms, "/t", "b"}, {200ms, "/s", "c"}},
         {true, true, true},
         {{"/s", {"a"}}, {"/t", {"b"}}, {"/s", {"c"}}}},
        {"a late report counts from the latest time seen",
         {{0ms, "/s", "a"}, {2500ms, "/s", "b"}, {2000ms, "/s", "c"}, {5400ms, "/s", "d"}},
         {true, false, false, false},
         {{"/s", {"a", "b", "c", "d"}}}},
    };
    // Times are passed in, so no case has to wait for a real clock.
    const Clock::time_point start{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveBurst burst(3000ms);
        std::vector<bool> opens;
        std::vector<Told> told;
        for (const File& file : c.files) {
            ReceiveBurst::Outcome outcome =
                burst.fileReceived(file.folder, file.name, start + file.at);
            opens.push_back(outcome.openFolder);
            if (outcome.ended)
                told.push_back({outcome.ended->folder, outcome.ended->names});
        }
        // Every case has at least one file, so a burst is still open here and must have a
        // deadline.
        const auto deadline = burst.deadline();
        ASSERT_TRUE(deadline.has_value());
        EXPECT_FALSE(burst.takeEnded(*deadline - 1ms).has_value());
        auto last = burst.takeEnded(*deadline);
        ASSERT_TRUE(last.has_value());
        told.push_back({last->folder, last->names});
        // Taking the burst clears it, so even an hour later it is not told twice.
        EXPECT_FALSE(burst.deadline().has_value());
        EXPECT_FALSE(burst.takeEnded(*deadline + 1h).has_value());

        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(told, c.told);
    }
}

} // namespace
} // namespace vantrope

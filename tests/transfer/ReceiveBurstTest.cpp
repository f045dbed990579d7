/*
 * Feeds received files with made-up times into ReceiveBurst and checks how it groups them by
 * sender and folder, when it asks for the folder to be opened, and what it sums up for each ended
 * burst. Ended bursts come back by two paths, in the outcome of fileReceived() and from
 * takeEnded(), and the first test joins both into one ordered list. No test has to wait, since the
 * time is passed in with each call. The second test checks the wall-clock start a summary carries.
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

TEST(ReceiveBurstTest, OpensTheFolderOnceAndTellsEachSendersBurstOnce)
{
    struct File
    {
        // Offset from the start. Files go in in table order, so a time may lie before the previous
        // one.
        std::chrono::milliseconds at;
        std::string folder;
        std::string name;
        std::string peer = "10.0.0.1";
        // With this default, a burst's expected byte sum is its number of files.
        long long bytes = 1;
    };
    struct Told
    {
        std::string folder;
        std::string peer;
        std::vector<std::string> names;
        // Needs more than a signed 32-bit range: 1000 + 2000 + 0 + 3 + 4,000,000,000 is
        // 4,000,003,003.
        long long bytes;
        bool operator==(const Told&) const = default;
    };
    struct Case
    {
        const char* name;
        std::vector<File> files;
        std::vector<bool> opens; // one per file
        std::vector<Told> told;  // in order, including the last bursts once they are quiet
    };
    const std::string a = "10.0.0.1";
    const std::string b = "10.0.0.2";
    // In the late-report case the gap runs from 2500, not from the 2000 reported after it: 5400 is
    // 2900 ms later and still belongs, while 3400 ms would split the burst. In the last case the
    // folder opens once although a's burst ends, because successive files of either sender are
    // only 2000 ms apart.
    const std::vector<Case> cases = {
        {"one file", {{0ms, "/s", "a", a, 5}}, {true}, {{"/s", a, {"a"}, 5}}},
        {"a drop of five, a second apart, sizes summed",
         {{0ms, "/s", "1", a, 1000},
          {1000ms, "/s", "2", a, 2000},
          {2000ms, "/s", "3", a, 0},
          {3000ms, "/s", "4", a, 3},
          {4000ms, "/s", "5", a, 4'000'000'000}},
         {true, false, false, false, false},
         {{"/s", a, {"1", "2", "3", "4", "5"}, 4'000'003'003}}},
        {"exactly the gap apart still belongs",
         {{0ms, "/s", "a"}, {3000ms, "/s", "b"}},
         {true, false},
         {{"/s", a, {"a", "b"}, 2}}},
        {"longer than the gap starts a new burst",
         {{0ms, "/s", "a"}, {3001ms, "/s", "b"}},
         {true, true},
         {{"/s", a, {"a"}, 1}, {"/s", a, {"b"}, 1}}},
        {"another folder starts a new burst at once",
         {{0ms, "/s", "a"}, {100ms, "/t", "b"}, {200ms, "/s", "c"}},
         {true, true, true},
         {{"/s", a, {"a"}, 1}, {"/t", a, {"b"}, 1}, {"/s", a, {"c"}, 1}}},
        {"a late report counts from the latest time seen",
         {{0ms, "/s", "a"}, {2500ms, "/s", "b"}, {2000ms, "/s", "c"}, {5400ms, "/s", "d"}},
         {true, false, false, false},
         {{"/s", a, {"a", "b", "c", "d"}, 4}}},
        // Two machines sending at once: each is told apart, and the folder opens once.
        {"two senders interleaved",
         {{0ms, "/s", "a1", a},
          {100ms, "/s", "b1", b},
          {200ms, "/s", "a2", a},
          {300ms, "/s", "b2", b}},
         {true, false, false, false},
         {{"/s", a, {"a1", "a2"}, 2}, {"/s", b, {"b1", "b2"}, 2}}},
        {"a quiet sender ends while the other goes on",
         {{0ms, "/s", "a1", a},
          {2000ms, "/s", "b1", b},
          {4000ms, "/s", "b2", b},
          {6000ms, "/s", "b3", b}},
         {true, false, false, false},
         {{"/s", a, {"a1"}, 1}, {"/s", b, {"b1", "b2", "b3"}, 3}}},
    };
    const Clock::time_point start{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveBurst burst(3000ms);
        std::vector<bool> opens;
        std::vector<Told> told;
        const auto tell = [&](const std::vector<ReceiveBurst::Summary>& ended) {
            for (const ReceiveBurst::Summary& summary : ended)
                told.push_back({summary.folder, summary.peer, summary.names, summary.bytes});
        };
        for (const File& file : c.files) {
            ReceiveBurst::Outcome outcome = burst.fileReceived(
                {file.folder, file.name, file.peer, file.bytes}, start + file.at);
            opens.push_back(outcome.openFolder);
            tell(outcome.ended);
        }
        // Drains the bursts still open. Nothing may end 1 ms before the deadline and something
        // must end at it; the assertion also keeps a deadline that never clears from looping
        // forever.
        while (const auto deadline = burst.deadline()) {
            EXPECT_TRUE(burst.takeEnded(*deadline - 1ms).empty());
            const std::vector<ReceiveBurst::Summary> ended = burst.takeEnded(*deadline);
            ASSERT_FALSE(ended.empty());
            tell(ended);
        }
        // With no deadline left, even a much later time must not tell a burst twice.
        EXPECT_TRUE(burst.takeEnded(start + 1h).empty());

        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(told, c.told);
    }
}

TEST(ReceiveBurstTest, ABurstStartsAtItsEarliestFile)
{
    using Wall = std::chrono::system_clock;
    const Wall::time_point noon = Wall::from_time_t(1'700'000'000);
    ReceiveBurst burst(3000ms);
    const Clock::time_point at{};
    // The bigger file started first and completed last.
    burst.fileReceived({"/s", "small", "10.0.0.1", 1, noon + 5s}, at);
    // Reported a second later but started five seconds earlier, so the start has to be the
    // minimum, not that of the first file reported.
    burst.fileReceived({"/s", "big", "10.0.0.1", 9, noon}, at + 1s);
    const std::vector<ReceiveBurst::Summary> ended = burst.takeEnded(at + 1h);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].startedAt, noon);
}

} // namespace
} // namespace vantrope

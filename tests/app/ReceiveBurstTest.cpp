/*
 * Checks how received files are grouped into bursts by folder and quiet time, and what the user is
 * told about each burst. The table test drives ReceiveBurst with made-up times: it collects the
 * bursts that a later file ends, then takes the last one at its deadline. The notifier tests use a
 * real 300 ms gap and a second thread, wait for the callbacks to fill two vectors, and then check
 * the wording of a long burst directly.
 */
#include "app/ReceiveBurst.h"
#include "app/ReceiveNotifier.h"

#include "WaitUntil.h"

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrope {
namespace {

using namespace std::chrono_literals;
using Clock = ReceiveBurst::Clock;

TEST(ReceiveBurstTest, OpensTheFolderOnceAndTellsEachBurstOnce)
{
    struct File
    {
        std::chrono::milliseconds at;
        std::string folder;
        std::string name;
    };
    struct Told
    {
        std::string folder;
        std::vector<std::string> names;
        // Lets whole vectors of bursts be compared in one step, with the order of names counting
        // too.
        bool operator==(const Told&) const = default;
    };
    struct Case
    {
        const char* name;
        std::vector<File> files;
        std::vector<bool> opens; // one per file
        std::vector<Told> told;  // in order, including the last burst once it is quiet
    };
    // The gap is inclusive: 3000 ms still joins the burst, 3001 ms does not. In the late report
    // case, c arrives with time 2000 after b at 2500 and must not move the burst back. So d at
    // 5400 is 2900 ms after the latest time and belongs; measured from c it would be 3400 ms and
    // start a new burst.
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
    // A fixed origin instead of the real clock keeps the gaps exact to the millisecond.
    const Clock::time_point start{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveBurst burst(3000ms);
        std::vector<bool> opens;
        std::vector<Told> told;
        for (const File& file : c.files) {
            // One call can both end a burst and begin the next: b in /t returns the finished /s
            // burst with a in it, and also asks for /t to be opened.
            ReceiveBurst::Outcome outcome =
                burst.fileReceived(file.folder, file.name, start + file.at);
            opens.push_back(outcome.openFolder);
            if (outcome.ended)
                told.push_back({outcome.ended->folder, outcome.ended->names});
        }
        // No later file ends the last burst, so time must: nothing is given out 1 ms early, but at
        // the deadline itself it is. Taking it clears the deadline, and a second take finds
        // nothing even an hour later.
        const auto deadline = burst.deadline();
        ASSERT_TRUE(deadline.has_value());
        EXPECT_FALSE(burst.takeEnded(*deadline - 1ms).has_value());
        auto last = burst.takeEnded(*deadline);
        ASSERT_TRUE(last.has_value());
        told.push_back({last->folder, last->names});
        EXPECT_FALSE(burst.deadline().has_value());
        EXPECT_FALSE(burst.takeEnded(*deadline + 1h).has_value());

        EXPECT_EQ(opens, c.opens);
        EXPECT_EQ(told, c.told);
    }
}

TEST(ReceiveNotifierTest, FilesFromAnotherThreadOpenTheFolderOnceAndShowOneMessage)
{
    // The callbacks write to these by reference, so they are declared before the notifier and
    // outlive it.
    std::vector<std::string> opened;
    std::vector<std::pair<QString, QString>> shown;
    ReceiveNotifier notifier([&](const std::string& folder) { opened.push_back(folder); },
                             [&](const QString& title, const QString& text) {
                                 shown.push_back({title, text});
                             },
                             300ms);
    std::thread handler([&] {
        // Sent without pauses so that all five fall within one 300 ms gap.
        for (const char* name : {"a.txt", "b.txt", "c\nd.txt", "e.txt", "f.txt"})
            notifier.fileReceived("/save", name);
    });
    handler.join();

    ASSERT_TRUE(test::waitUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"/save"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "5 件のファイルを受信しました");
    // A line break inside a name does not pass for a second name.
    EXPECT_EQ(shown[0].second, "a.txt\nb.txt\nc\\x0ad.txt\ne.txt\nf.txt");

    // The next file after the quiet time is a burst of its own.
    notifier.fileReceived("/save", "g.txt");
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
    // The same folder appears twice because opening is once per burst, not once per folder.
    EXPECT_EQ(opened, (std::vector<std::string>{"/save", "/save"}));
    EXPECT_EQ(shown[1].first, "1 件のファイルを受信しました");
    EXPECT_EQ(shown[1].second, "g.txt");
}

TEST(ReceiveNotifierTest, ALongBurstListsTheFirstNamesAndCountsTheRest)
{
    ReceiveBurst::Summary burst{"/save", {}};
    // Three names over the limit, whatever the limit is, so the closing line must count 3. With a
    // limit of 10, for example, 13 files would give 10 names and one closing line.
    for (int i = 1; i <= ReceiveNotifier::kListedNames + 3; ++i)
        burst.names.push_back("f" + std::to_string(i));
    const auto [title, text] = ReceiveNotifier::message(burst);
    EXPECT_EQ(title, QString("%1 件のファイルを受信しました").arg(burst.names.size()));
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), ReceiveNotifier::kListedNames + 1);
    EXPECT_EQ(lines.front(), "f1");
    // Names count from 1 and lines from 0, so the last listed name sits at the limit minus one.
    EXPECT_EQ(lines[ReceiveNotifier::kListedNames - 1],
              QString("f%1").arg(ReceiveNotifier::kListedNames));
    EXPECT_EQ(lines.back(), "ほか 3 件");
}

} // namespace
} // namespace vantrope

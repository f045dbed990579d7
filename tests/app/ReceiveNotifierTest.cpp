/*
 * Checks how files received close together end up as one notice. The notifier is built with two
 * callbacks, one to open a folder and one to show a title and text, and the first test records
 * both. It feeds files in, waits for the quiet time to pass, and then starts a second burst. The
 * other test skips the timing and formats a hand-built burst through the static message function.
 */
#include "app/ReceiveNotifier.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <string>
#include <vector>

namespace vantrope {
namespace {

using namespace std::chrono_literals;

TEST(ReceiveNotifierTest, ABurstOpensTheFolderOnceAndShowsOneMessage)
{
    std::vector<std::string> opened;
    std::vector<std::pair<QString, QString>> shown;
    ReceiveNotifier notifier([&](const std::string& folder) { opened.push_back(folder); },
                             [&](const QString& title, const QString& text) {
                                 shown.push_back({title, text});
                             },
                             300ms);
    // The five calls are expected to come within 300 ms of each other, so they stay one burst.
    for (const char* name : {"a.txt", "b.txt", "c\nd.txt", "e.txt", "f.txt"})
        notifier.fileReceived("/save", name, ReceiveBurst::Clock::now());

    ASSERT_TRUE(test::waitUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"/save"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "5 件のファイルを受信しました");
    // A line break inside a name does not pass for a second name.
    EXPECT_EQ(shown[0].second, "a.txt\nb.txt\nc\\x0ad.txt\ne.txt\nf.txt");

    // The next file after the quiet time is a burst of its own.
    notifier.fileReceived("/save", "g.txt", ReceiveBurst::Clock::now());
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::string>{"/save", "/save"}));
    EXPECT_EQ(shown[1].first, "1 件のファイルを受信しました");
    EXPECT_EQ(shown[1].second, "g.txt");
}

TEST(ReceiveNotifierTest, ALongBurstListsTheFirstNamesAndCountsTheRest)
{
    ReceiveBurst::Summary burst{"/save", {}};
    // Three names more than the list holds: the text gets kListedNames lines with names and one
    // last line that counts the other 3.
    for (int i = 1; i <= ReceiveNotifier::kListedNames + 3; ++i)
        burst.names.push_back("f" + std::to_string(i));
    const auto [title, text] = ReceiveNotifier::message(burst);
    EXPECT_EQ(title, QString("%1 件のファイルを受信しました").arg(burst.names.size()));
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), ReceiveNotifier::kListedNames + 1);
    EXPECT_EQ(lines.front(), "f1");
    EXPECT_EQ(lines[ReceiveNotifier::kListedNames - 1],
              QString("f%1").arg(ReceiveNotifier::kListedNames));
    EXPECT_EQ(lines.back(), "ほか 3 件");
}

} // namespace
} // namespace vantrope

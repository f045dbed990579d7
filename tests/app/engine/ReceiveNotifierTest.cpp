/*
 * Feeds received files to a ReceiveNotifier and checks which folders it opens and which tray
 * messages it shows. Files that come close together form a burst; after the quiet time, 300 ms
 * here, the burst turns into one message per sender. The first two tests go through the callbacks
 * and wait for them, while the last fills a ReceiveBurst::Summary by hand and calls message()
 * directly.
 */
#include "app/engine/ReceiveNotifier.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <string>
#include <vector>

namespace vantrope {
namespace {

using namespace std::chrono_literals;

// The two senders take turns within the burst, so files have to be grouped by address and not by
// arrival next to each other. Both save to the same folder, which is why one opening is expected
// for two messages.
TEST(ReceiveNotifierTest, ABurstOpensTheFolderOnceAndShowsOneMessagePerSender)
{
    std::vector<std::string> opened;
    std::vector<TrayMessage> shown;
    ReceiveNotifier notifier([&](const std::string& folder) { opened.push_back(folder); },
                             [&](TrayMessage message) { shown.push_back(std::move(message)); },
                             300ms);
    // Three files of 1500 bytes make 4500, shown as 4.5 kB, and three of 7 bytes make 21 B.
    for (const char* name : {"a.txt", "b.txt", "c\nd.txt"}) {
        notifier.fileReceived({"/save", name, "10.0.0.1", 1500}, ReceiveBurst::Clock::now());
        notifier.fileReceived({"/save", std::string("x") + name, "10.0.0.2", 7},
                              ReceiveBurst::Clock::now());
    }

    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(opened, std::vector<std::string>{"/save"});
    EXPECT_EQ(shown[0].title, "10.0.0.1 から 3 件 (4.5 kB) を受信しました");
    // A line break inside a name does not pass for a second name.
    EXPECT_EQ(shown[0].text, "a.txt\nb.txt\nc\\x0ad.txt");
    EXPECT_EQ(shown[1].title, "10.0.0.2 から 3 件 (21 B) を受信しました");

    // The next file after the quiet time is a burst of its own.
    notifier.fileReceived({"/save", "g.txt", "10.0.0.1", 1}, ReceiveBurst::Clock::now());
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 3; }));
    EXPECT_EQ(opened, (std::vector<std::string>{"/save", "/save"}));
    EXPECT_EQ(shown[2].title, "10.0.0.1 から 1 件 (1 B) を受信しました");
    EXPECT_EQ(shown[2].text, "g.txt");
}

TEST(ReceiveNotifierTest, ADropOfThreeHundredFilesIsOneMessage)
{
    std::vector<TrayMessage> shown;
    // The folder callback is left empty, which the notifier has to cope with.
    ReceiveNotifier notifier(
        {}, [&](TrayMessage message) { shown.push_back(std::move(message)); }, 300ms);
    for (int i = 1; i <= 300; ++i)
        notifier.fileReceived({"/save", "f" + std::to_string(i), "10.0.0.3", 1},
                              ReceiveBurst::Clock::now());
    // All were in before the first message came, which counts them all.
    ASSERT_TRUE(test::waitUntil([&] { return !shown.empty(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "10.0.0.3 から 300 件 (300 B) を受信しました");
    // Ten names are listed, f1 to f10, which leaves 300 - 10 = 290 for the last line.
    EXPECT_TRUE(shown[0].text.endsWith("\nf10\nほか 290 件")) << shown[0].text.toStdString();
}

TEST(ReceiveNotifierTest, TheMessageNamesTheSenderTheCountAndTheSizeInDecimalUnits)
{
    struct Case
    {
        std::string peer;
        int files;
        long long bytes;
        const char* title;
    };
    // Units change at powers of 1000, with one decimal from kB up: 999 stays 999 B, 1000 becomes
    // 1.0 kB, and 5,260,000,000 rounds to 5.3 GB.
    const std::vector<Case> cases = {
        {"192.168.1.20", 3, 12'400'000, "192.168.1.20 から 3 件 (12.4 MB) を受信しました"},
        {"192.168.1.20", 1, 0, "192.168.1.20 から 1 件 (0 B) を受信しました"},
        {"192.168.1.20", 2, 999, "192.168.1.20 から 2 件 (999 B) を受信しました"},
        {"192.168.1.20", 2, 1000, "192.168.1.20 から 2 件 (1.0 kB) を受信しました"},
        {"fe80::1", 4, 5'260'000'000, "fe80::1 から 4 件 (5.3 GB) を受信しました"},
        {"10.0.0.9", 300, 3'000'000'000'000, "10.0.0.9 から 300 件 (3.0 TB) を受信しました"},
    };
    // A fixed time, so that the message's since can be compared exactly.
    const auto start = std::chrono::system_clock::from_time_t(1'700'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ReceiveBurst::Summary burst{"/save", c.peer, {}, c.bytes, start};
        for (int i = 1; i <= c.files; ++i)
            burst.names.push_back("f" + std::to_string(i));
        const TrayMessage message = ReceiveNotifier::message(burst);
        EXPECT_EQ(message.title, QString::fromUtf8(c.title));
        EXPECT_EQ(message.level, TrayMessage::Level::Information);
        EXPECT_EQ(message.folder, "/save");
        // A click asks for the history from the burst's first file on.
        EXPECT_EQ(message.since, start);
        // The text has one name per line, so its lines can be counted: 4 files give 4 lines, while
        // 300 give the listed names and one line for the rest.
        const QStringList lines = message.text.split('\n');
        // The first names, and how many more there are.
        if (c.files > ReceiveNotifier::kListedNames) {
            ASSERT_EQ(lines.size(), ReceiveNotifier::kListedNames + 1);
            EXPECT_EQ(lines[ReceiveNotifier::kListedNames - 1],
                      QString("f%1").arg(ReceiveNotifier::kListedNames));
            EXPECT_EQ(lines.back(),
                      QString("ほか %1 件").arg(c.files - ReceiveNotifier::kListedNames));
        } else {
            EXPECT_EQ(lines.size(), c.files);
        }
        EXPECT_EQ(lines.front(), "f1");
    }
}

} // namespace
} // namespace vantrope

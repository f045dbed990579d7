/*
 * Drives the queue that decides when a tray message goes up and how waiting ones are merged, on
 * time points made by hand, so no test sleeps. The first test plays a table of posts against the
 * deadlines the queue reports and compares what came out: when, under which title, with which
 * text. The others report a close by hand or call merge directly on finished messages. Times
 * passed to one queue never go backwards, because whatever falls due before a post is taken first.
 */
#include "app/tray/TrayMessageQueue.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vantrope {
namespace {

using namespace std::chrono_literals;
using Clock = TrayMessageQueue::Clock;
using Level = TrayMessage::Level;

// Without a text, the title in lower case stands in, so "A" carries "a" and an expectation can
// tell which of the two fields ended up where.
TrayMessage message(Level level, const QString& title, const QString& text = {})
{
    return {level, title, text.isEmpty() ? title.toLower() : text};
}

TEST(TrayMessageQueueTest, NoMessageGivesWayBeforeItsTimeAndCloseOnesAreShownAsOne)
{
    struct Post
    {
        std::chrono::milliseconds at;
        Level level;
        const char* title;
    };
    struct Shown
    {
        std::chrono::milliseconds at;
        std::string title;
        std::string text;
        bool operator==(const Shown&) const = default;
    };
    // Posts are listed by ascending time, since the loop below plays them in order and drains
    // earlier deadlines on the way.
    struct Case
    {
        const char* name;
        std::vector<Post> posts;
        std::vector<Shown> shown;
    };
    // The expected times follow from three spans: 1500ms of gathering, then 10000ms on the icon
    // for a warning or 5000ms for information. A warning posted at 0ms goes up at 1500ms and holds
    // back what follows until 11500ms; information in its place gives way at 6500ms.
    const std::vector<Case> cases = {
        {"one message waits the merge window",
         {{0ms, Level::Information, "A"}},
         {{1500ms, "A", "a"}}},
        {"messages within the window are one, problems first",
         {{0ms, Level::Information, "A"},
          {500ms, Level::Warning, "B"},
          {1000ms, Level::Information, "C"},
          {1500ms, Level::Warning, "D"}},
         {{1500ms, "B ほか 3 件", "・B\n  b\n・D\n  d\n・A\n  a\n・C\n  c"}}},
        {"a problem stays up for its full time",
         {{0ms, Level::Warning, "A"}, {3000ms, Level::Information, "B"}},
         {{1500ms, "A", "a"}, {11500ms, "B", "b"}}},
        {"information stays up for less",
         {{0ms, Level::Information, "A"}, {3000ms, Level::Warning, "B"}},
         {{1500ms, "A", "a"}, {6500ms, "B", "b"}}},
        {"what waits behind the message up is taken in together",
         {{0ms, Level::Warning, "A"},
          {3000ms, Level::Information, "B"},
          {9000ms, Level::Warning, "C"}},
         {{1500ms, "A", "a"}, {11500ms, "C ほか 1 件", "・C\n  c\n・B\n  b"}}},
        {"apart, with nothing up, each is its own",
         {{0ms, Level::Information, "A"}, {7000ms, Level::Information, "B"}},
         {{1500ms, "A", "a"}, {8500ms, "B", "b"}}},
    };
    const Clock::time_point start{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrayMessageQueue queue;
        std::vector<Shown> shown;
        // Takes what is due at the given time and records it as an offset from start, the form the
        // table uses.
        const auto showDue = [&](Clock::time_point now) {
            // Nothing is due a moment before its deadline.
            if (const auto deadline = queue.deadline(); deadline && *deadline <= now) {
                EXPECT_FALSE(queue.takeDue(*deadline - 1ms).has_value());
            }
            if (auto due = queue.takeDue(now))
                shown.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(now - start),
                                 due->title.toStdString(), due->text.toStdString()});
        };
        for (const Post& post : c.posts) {
            // What fell due before this post is shown at its deadline.
            while (queue.deadline() && *queue.deadline() < start + post.at)
                showDue(*queue.deadline());
            queue.post(message(post.level, QString::fromUtf8(post.title)), start + post.at);
            // The drain above stops short of a deadline equal to the post's time, so that one is
            // taken here, after the post went in. That is how D, posted at exactly 1500ms, still
            // joins A, B and C.
            showDue(start + post.at);
        }
        // Ends once the queue reports no deadline, so each take at a deadline has to remove or
        // move it.
        while (const auto deadline = queue.deadline())
            showDue(*deadline);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(TrayMessageQueueTest, AMessageClosedByAClickMakesRoomForTheNext)
{
    const Clock::time_point start{};
    TrayMessageQueue queue;
    queue.post(message(Level::Warning, "A"), start);
    ASSERT_TRUE(queue.takeDue(start + 1500ms).has_value());
    queue.post(message(Level::Information, "B"), start + 2000ms);
    // The warning went up at 1500ms and keeps its 10000ms, although B's own window would end at
    // 3500ms.
    EXPECT_EQ(queue.deadline(), start + 11500ms);
    queue.closed(start + 2500ms);
    // B still gathers for its merge window.
    EXPECT_EQ(queue.deadline(), start + 3500ms);
    // With nothing up any more, a second close changes nothing: B's deadline stays 2000ms +
    // 1500ms.
    queue.closed(start + 3000ms);
    EXPECT_EQ(queue.deadline(), start + 3500ms);
}

TEST(TrayMessageQueueTest, AMergedMessageKeepsWhatEachClickNeeds)
{
    const auto noon = std::chrono::system_clock::from_time_t(1'700'000'000);
    TrayMessage received = message(Level::Information, "received");
    // Later than the problem's time although first in the list, so the merged time has to be the
    // earliest one, not the first one found.
    received.since = noon + 5s;
    received.folder = "/save";
    TrayMessage problem = message(Level::Warning, "problem");
    problem.since = noon;
    TrayMessage refused = message(Level::Warning, "refused");
    refused.refusedSenders = {"10.0.0.2"};
    TrayMessage refusedAgain = refused;
    refusedAgain.refusedSenders = {"10.0.0.2", "10.0.0.3"};

    const TrayMessage merged = TrayMessageQueue::merge(
        {received, message(Level::Information, "port"), problem, refused, refusedAgain});
    EXPECT_EQ(merged.level, Level::Warning);
    EXPECT_EQ(merged.since, noon);
    EXPECT_EQ(merged.folder, "/save");
    EXPECT_EQ(merged.refusedSenders, (QStringList{"10.0.0.2", "10.0.0.3"}));

    // Nothing to look up: a click asks for no history.
    EXPECT_FALSE(
        TrayMessageQueue::merge({message(Level::Information, "a"), message(Level::Warning, "b")})
            .since.has_value());
}

TEST(TrayMessageQueueTest, AMergedMessageListsTheFirstLinesOfTheFirstMessages)
{
    std::vector<TrayMessage> many;
    // Two messages more than are listed, each with four lines of text against three listed, so
    // both cuts show: the ellipsis under a message and the closing count.
    for (int i = 1; i <= TrayMessageQueue::kListedMessages + 2; ++i)
        many.push_back(message(Level::Information, QString("m%1").arg(i), "1\n2\n3\n4"));
    const QStringList lines = TrayMessageQueue::merge(many).text.split('\n');
    const int each = TrayMessageQueue::kLinesEach + 2; // the title, the lines, the ellipsis
    ASSERT_EQ(lines.size(), TrayMessageQueue::kListedMessages * each + 1);
    EXPECT_EQ(lines.mid(0, each), (QStringList{"・m1", "  1", "  2", "  3", "  …"}));
    EXPECT_EQ(lines.back(), "ほか 2 件");

    // One without a title of its own is headed by its first line.
    const TrayMessage untitled = TrayMessageQueue::merge(
        {{Level::Warning, {}, "10.0.0.2 refused\nwhy"}, message(Level::Information, "received")});
    // The line that became the heading is not repeated below it; just "why" is left as text.
    EXPECT_EQ(untitled.title, "10.0.0.2 refused ほか 1 件");
    EXPECT_EQ(untitled.text, "・10.0.0.2 refused\n  why\n・received\n  received");
}

} // namespace
} // namespace vantrope

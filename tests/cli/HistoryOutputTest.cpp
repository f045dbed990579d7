/*
 * Feeds fixed values to the history formatters and the date parser and compares the results
 * exactly. One sample row goes through both the JSON and the table output, which treat unprintable
 * bytes differently. Where local time matters, the test sets TZ and then calls tzset() so that the
 * C library picks up the zone before anything is converted.
 */
#include "cli/HistoryOutput.h"

#include "cli/DateArgument.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace vantrope;
using namespace vantrope::cli;
using namespace vantrope::test;

namespace {

// Leaves the expected size and the digest unset, which the JSON shows as null and the table as a
// byte count without a total.
HistoryRow sampleRow()
{
    HistoryRow row;
    row.id = 7;
    HistoryEntry& entry = row.entry;
    entry.startedAt = fromEpochMilliseconds(1'797'000'000'123);
    entry.endedAt = fromEpochMilliseconds(1'797'000'002'000);
    entry.direction = HistoryEntry::Direction::Received;
    entry.peerAddress = "192.168.1.20";
    entry.peerPort = 50123;
    // A byte that is no UTF-8 (U+FFFD in JSON), and an escape that would drive a terminal.
    entry.name = "b\xff\x1b[2J.txt";
    entry.storedPath = "/in/b.txt.part";
    entry.bytesMoved = 512;
    entry.result = HistoryEntry::Result::Incomplete;
    entry.reason = "connection lost: Connection reset by peer";
    return row;
}

TEST(HistoryOutputTest, JsonLineHasStableFieldsAndIsValidUtf8)
{
    EXPECT_EQ(
        historyJsonLine(sampleRow()),
        R"({"id":7,"started":"2026-12-11T14:40:00.123Z","ended":"2026-12-11T14:40:02.000Z",)"
        R"("direction":"received","peer":"192.168.1.20","port":50123,)"
        "\"name\":\"b\xEF\xBF\xBD\\u001b[2J.txt\",\"path\":\"/in/b.txt.part\",\"expected\":null,"
        R"("bytes":512,"result":"incomplete",)"
        R"("reason":"connection lost: Connection reset by peer","sha256":null})");
}

TEST(HistoryOutputTest, TableAlignsColumnsAndEscapesPeerTexts)
{
    ScopedEnv zone("TZ", "UTC");
    tzset();
    // Starts as a copy of the sample, so times, reason and stored path stay the same and the
    // differences in its line come from the fields set below.
    HistoryRow sent = sampleRow();
    sent.entry.direction = HistoryEntry::Direction::Sent;
    sent.entry.name = "a.txt";
    sent.entry.bytesExpected = 2048;
    sent.entry.result = HistoryEntry::Result::Failed;
    sent.entry.peerAddress = "host.example";
    sent.entry.peerPort = 6000;
    const std::vector<std::string> lines = historyTable({sampleRow(), sent});
    tzset();
    // One heading line and two rows.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "STARTED              DIRECTION  PEER                   BYTES  RESULT      "
                        "NAME  REASON");
    // The table keeps the invalid byte recognisable as the text \xff, where JSON replaces it. The
    // stored path is added behind the reason for this incomplete received file, but not for the
    // failed sent one below.
    EXPECT_EQ(lines[1], "2026-12-11 14:40:00  received   192.168.1.20:50123       512  incomplete  "
                        "b\\xff\\x1b[2J.txt  connection lost: Connection reset by peer; kept in "
                        "/in/b.txt.part");
    EXPECT_EQ(lines[2], "2026-12-11 14:40:00  sent       host.example:6000   512/2048  failed      "
                        "a.txt  connection lost: Connection reset by peer");
    // With no rows there is no heading either.
    EXPECT_TRUE(historyTable({}).empty());
}

TEST(DateArgumentTest, IsoDatesAndTimes)
{
    // POSIX rules count the offset westwards, so -9 means nine hours ahead of UTC.
    ScopedEnv zone("TZ", "JST-9"); // a POSIX rule: no time zone data needed
    tzset();
    const auto utc = [](std::time_t seconds) {
        return std::optional(std::chrono::system_clock::from_time_t(seconds));
    };
    const std::time_t day = 1'798'675'200; // 2026-12-31T00:00:00Z
    // Texts without a zone are local: "2026-12-31" is 15:00 UTC on the day before, hence the
    // subtracted nine hours. A given offset is taken off instead, so 18:30 at -0530 becomes 24:00
    // UTC. The year 2999 lies beyond what a 64-bit count of nanoseconds can hold and gives the
    // largest time point rather than an overflow. Hour 24, an hour without minutes, fractions of a
    // second and trailing characters are refused.
    const std::vector<std::pair<std::string, std::optional<std::chrono::system_clock::time_point>>>
        cases{
            {"2026-12-31", utc(day - 9 * 3600)},
            {"2026-12-31T18:30", utc(day + 18 * 3600 + 1800 - 9 * 3600)},
            {"2026-12-31 18:30:15", utc(day + 18 * 3600 + 1800 + 15 - 9 * 3600)},
            {"2026-12-31T18:30Z", utc(day + 18 * 3600 + 1800)},
            {"2026-12-31T18:30:15+01:00", utc(day + 17 * 3600 + 1800 + 15)},
            {"2026-12-31T18:30-0530", utc(day + 24 * 3600)},
            {"2026-12-31T18:30+09", utc(day + 9 * 3600 + 1800)},
            {"2024-02-29", utc(1'709'132'400)},
            {"2999-01-01", std::chrono::system_clock::time_point::max()},
            {"2026-02-29", std::nullopt},
            {"2026-13-01", std::nullopt},
            {"2026-12-31T24:00", std::nullopt},
            {"2026-12-31T18", std::nullopt},
            {"2026-12-31T18:30:15.5", std::nullopt},
            {"26-12-31", std::nullopt},
            {"2026-12-31x", std::nullopt},
            {"", std::nullopt},
        };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseDateArgument(text), expected) << text;
    tzset();
}

} // namespace

/*
 * Checks how history rows are printed, as JSON lines and as a table, and how date arguments are
 * read. One sample row with awkward bytes in its name feeds the output tests, which change just
 * the fields they are about. Expected texts are written out in full, because scripts and terminals
 * depend on the exact bytes. Tests that involve local time set TZ and call tzset before they
 * convert anything.
 */
#include "cli/HistoryOutput.h"

#include "cli/DateArgument.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

using namespace vantrope;
using namespace vantrope::cli;
using namespace vantrope::test;

namespace {

// Builds an interrupted receive with 512 bytes kept in a .part file. The expected size, the
// checksum and the stored name stay unset, which is what the nulls in the JSON line come from.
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
    entry.reason.code = HistoryReason::Code::ConnectionLost;
    entry.reason.error = ECONNRESET;
    return row;
}

// The name has one invalid byte, so "name" shows U+FFFD in its place and "name_bytes" carries the
// true bytes in hex: b, 0xff and escape become 62 ff 1b. The path is valid UTF-8 and so gets no
// "path_bytes". The errno of 104 is ECONNRESET on Linux.
TEST(HistoryOutputTest, JsonLineHasStableFieldsAndIsValidUtf8)
{
    EXPECT_EQ(
        historyJsonLine(sampleRow()),
        R"({"id":7,"started":"2026-12-11T14:40:00.123Z","ended":"2026-12-11T14:40:02.000Z",)"
        R"("direction":"received","peer":"192.168.1.20","port":50123,)"
        "\"name\":\"b\xEF\xBF\xBD\\u001b[2J.txt\",\"name_bytes\":\"62ff1b5b324a2e747874\","
        R"("path":"/in/b.txt.part","expected":null,)"
        R"("bytes":512,"result":"incomplete",)"
        R"("reason":"connection lost: Connection reset by peer","reason_code":"connection-lost",)"
        R"("errno":104,"sha256":null,"stored_as":null})");
}

// Paths are bytes: two that differ only where they are not UTF-8 must not print alike, and
// their exact bytes come back from the line. Valid UTF-8, Japanese and all, stays as it is.
TEST(HistoryOutputTest, JsonKeepsBytesThatAreNotUtf8Apart)
{
    struct Case
    {
        std::string path;
        // Whether the line must carry "path_bytes" beside the readable path.
        bool hasBytes;
    };
    const std::vector<Case> cases{
        {"/in/dir\xff/a.txt", true},
        {"/in/dir\xfe/a.txt", true},
        {"/in/dir\xef\xbf\xbd/a.txt", false}, // U+FFFD itself, valid
        {"/in/\xe5\x8f\x97\xe4\xbf\xa1/a\\b.txt", false},
        {"/in/\xe5\x8f/cut.txt", true}, // a character cut short
    };
    std::set<std::string> lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HistoryRow row = sampleRow();
        row.entry.storedPath = c.path;
        const std::string line = historyJsonLine(row);
        // The first three paths all read as "dir" followed by U+FFFD once made printable. Their
        // lines can differ only through "path_bytes": ff, fe, or no such field.
        lines.insert(line);
        const auto parsed = nlohmann::json::parse(line);
        EXPECT_EQ(parsed.contains("path_bytes"), c.hasBytes);
        if (c.hasBytes) {
            std::string bytes;
            const std::string hex = parsed["path_bytes"];
            // Turns each pair of hex digits back into a byte, "ff" into 0xff, to show that the
            // original path can be recovered from the line.
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            EXPECT_EQ(bytes, c.path);
        } else {
            EXPECT_EQ(parsed["path"], c.path);
        }
    }
    // A set drops duplicates, so five lines left from five cases means that no two printed alike.
    EXPECT_EQ(lines.size(), cases.size());
}

TEST(HistoryOutputTest, TableAlignsColumnsAndEscapesPeerTexts)
{
    ScopedEnv zone("TZ", "UTC");
    // Makes the C library take up the zone just set; the table prints local times without naming a
    // zone.
    tzset();
    HistoryRow sent = sampleRow();
    sent.entry.direction = HistoryEntry::Direction::Sent;
    sent.entry.name = "a.txt";
    // With an expected size the BYTES cell reads "512/2048"; the sample row has none and shows
    // "512".
    sent.entry.bytesExpected = 2048;
    sent.entry.result = HistoryEntry::Result::Failed;
    sent.entry.peerAddress = "host.example";
    sent.entry.peerPort = 6000;
    const std::vector<std::string> lines = historyTable({sampleRow(), sent});
    tzset();
    ASSERT_EQ(lines.size(), 3u);
    // The columns fit their longest cell and BYTES is aligned right. Invalid and control bytes
    // appear as visible \x escapes, so a peer's file name cannot move the cursor. The sent row
    // still has a stored path from the sample, yet "kept in" appears on the received row alone.
    EXPECT_EQ(lines[0], "STARTED              DIRECTION  PEER                   BYTES  RESULT      "
                        "NAME  REASON");
    EXPECT_EQ(lines[1], "2026-12-11 14:40:00  received   192.168.1.20:50123       512  incomplete  "
                        "b\\xff\\x1b[2J.txt  connection lost: Connection reset by peer; kept in "
                        "/in/b.txt.part");
    EXPECT_EQ(lines[2], "2026-12-11 14:40:00  sent       host.example:6000   512/2048  failed      "
                        "a.txt  connection lost: Connection reset by peer");
    // Without rows there is no header line either.
    EXPECT_TRUE(historyTable({}).empty());
}

TEST(DateArgumentTest, IsoDatesAndTimes)
{
    // POSIX zone offsets count westwards, so JST-9 is nine hours ahead of UTC.
    ScopedEnv zone("TZ", "JST-9"); // a POSIX rule: no time zone data needed
    tzset();
    const auto utc = [](std::time_t seconds) {
        return std::optional(std::chrono::system_clock::from_time_t(seconds));
    };
    const std::time_t day = 1'798'675'200; // 2026-12-31T00:00:00Z
    // Texts without a zone are local: "2026-12-31" starts at 15:00 UTC on the 30th, hence the nine
    // hours taken off. An explicit zone overrides that: 18:30-0530 is 24:00 UTC, and 18:30+09 is
    // 09:30 UTC. The year 2999 is valid but beyond a 64-bit count of nanoseconds, so it becomes
    // the latest time point instead of an error or an overflow.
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

/*
 * Runs readLine and LineReader against a stream scripted in memory, so that the borders between
 * arrivals fall exactly where a case wants them. Each case is read twice: by readLine on a stream
 * that waits, and by repeated LineReader::read calls on one that reports kNothingYet between
 * chunks. Both must give the same line and leave the same bytes behind, which rest() shows.
 */
#include "platform/LineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrope {
namespace {

using namespace std::string_literals;

// Delivers chosen looks: each look shows what is left of the front chunk; a chunk holding
// nullopt is a connection error. When every chunk is taken the peer has closed. A stream that
// does not wait has nothing yet once after each chunk, as a socket between two arrivals.
class ScriptedStream : public PeekableStream
{
public:
    // Copies the chunks, so one case can script two streams and what the first takes is still
    // there for the second.
    explicit ScriptedStream(std::vector<std::optional<std::string>> chunks, bool waits = true)
        : chunks_(chunks.begin(), chunks.end()), waits_(waits)
    {}

    // Copies without removing, so a repeated look shows the same bytes until take consumes them.
    // Chunks are not joined: with "name\r" and "\nnext" queued, a look returns 5 bytes and the LF
    // shows only once those are taken.
    int peek(char* buffer, int size) override
    {
        largestLook = std::max(largestLook, size);
        // Clears the flag while reading it, so one gap gives kNothingYet once. Standing before the
        // empty check, it also puts a gap between the last chunk and the close.
        if (std::exchange(between_, false))
            return kNothingYet;
        if (chunks_.empty())
            return 0;
        if (!chunks_.front())
            return -1;
        const std::string& chunk = *chunks_.front();
        const int count = std::min(size, static_cast<int>(chunk.size()));
        std::memcpy(buffer, chunk.data(), static_cast<std::size_t>(count));
        return count;
    }

    int take(char* buffer, int size) override
    {
        if (chunks_.empty())
            return 0;
        // The nullopt is not popped, so the error lasts and chunks behind it stay out of reach.
        if (!chunks_.front())
            return -1;
        std::string& chunk = *chunks_.front();
        const int count = std::min(size, static_cast<int>(chunk.size()));
        std::memcpy(buffer, chunk.data(), static_cast<std::size_t>(count));
        // A partial take leaves the remainder as the front chunk; the gap opens only when the last
        // byte is gone.
        chunk.erase(0, static_cast<std::size_t>(count));
        if (chunk.empty()) {
            chunks_.pop_front();
            between_ = !waits_;
        }
        return count;
    }

    // What is still waiting, up to an error.
    std::string rest() const
    {
        std::string left;
        for (const auto& chunk : chunks_) {
            if (!chunk)
                break;
            left += *chunk;
        }
        return left;
    }

    // Largest size asked of peek over the stream's life; sizes passed to take are not recorded.
    int largestLook = 0;

private:
    std::deque<std::optional<std::string>> chunks_;
    bool waits_;
    bool between_ = false;
};

struct LineCase
{
    const char* what;
    std::vector<std::optional<std::string>> chunks;
    std::string line;
    std::string rest;
};

TEST(LineReaderTest, ReadsOneLineFromScriptedLooks)
{
    // With 509 letters, CR and LF are bytes 510 and 511 and just fit one look; with 510 letters
    // the CR is byte 511.
    const std::string a509(509, 'a');
    const std::string a510(510, 'a');
    const std::vector<LineCase> cases = {
        {"whole line", {"name\r\n"}, "name", ""},
        {"line in pieces", {"na", "m", "e\r\n"}, "name", ""},
        {"terminator split over two looks", {"name\r", "\nnext"}, "name", "next"},
        {"CR ending a look without LF after it stays", {"name\r", "x\r\n"}, "name\rx", ""},
        {"CR behind a NUL is not searched", {"ab\0\r"s, "\n"}, "ab\n", ""},
        {"bytes after the terminator stay", {"name\r\nnext\r\n"}, "name", "next\r\n"},
        {"later looks stay", {"name\r\n", "more"}, "name", "more"},
        {"empty line", {"\r\n", "after"}, "", "after"},
        {"closed without bytes", {}, "", ""},
        {"no terminator before the close", {"name"}, "name", ""},
        {"LF alone is part of the line", {"name\n"}, "name\n", ""},
        {"error ends the line", {"na", std::nullopt}, "na", ""},
        {"NUL hides the terminator behind it", {"ab\0cd\r\n"s}, "ab", ""},
        {"reading goes on after a NUL", {"ab\0cd\r\n"s, "ef\r\ngh"}, "abef", "gh"},
        {"NUL after the terminator stays", {"ab\r\n\0x"s}, "ab", "\0x"s},
        {"terminator at the end of a full look", {a509 + "\r\n"}, a509, ""},
        // A look holds 511 bytes, so the LF falls into the next look.
        {"terminator straddling the look size", {a510 + "\r\nz"}, a510, "z"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedStream stream(c.chunks);
        EXPECT_EQ(readLine(stream), c.line);
        EXPECT_EQ(stream.rest(), c.rest);
        EXPECT_LE(stream.largestLook, 511);

        // Fed in steps, whenever more has arrived, the reader comes to the same line.
        ScriptedStream arriving(c.chunks, false);
        // One reader serves the whole loop, because the part of a line read before a gap must
        // survive until the next arrival.
        LineReader reader;
        while (!reader.read(arriving)) {
        }
        EXPECT_EQ(reader.line(), c.line);
        EXPECT_EQ(arriving.rest(), c.rest);
    }
}

TEST(LineReaderTest, SuccessiveLinesComeOutInOrder)
{
    // Each readLine call gets only the stream, so bytes behind a terminator must stay there: "sec"
    // is left by the first call and joined with "ond" by the second.
    ScriptedStream stream({"first\r\nsec", "ond\r\n\r\nignored"});
    EXPECT_EQ(readLine(stream), "first");
    EXPECT_EQ(readLine(stream), "second");
    EXPECT_EQ(readLine(stream), "");
    EXPECT_EQ(stream.rest(), "ignored");
}

TEST(LineReaderTest, StopsOnceTheLimitIsPassedCountingEveryByteTaken)
{
    for (const char filler : {'x', '\0'}) {
        SCOPED_TRACE(filler ? "letters" : "NULs, which never reach the line");
        const std::string endless(5000, filler);
        ScriptedStream stream({endless + "\r\n"});
        std::size_t taken = 0;
        const std::string line = readLine(stream, 1000, &taken);
        EXPECT_GT(taken, 1000u);
        EXPECT_LT(taken, endless.size());
        // Nothing may be lost: bytes taken and bytes left add up to 5000 plus 2 for the
        // terminator.
        EXPECT_EQ(taken + stream.rest().size(), endless.size() + 2);
        // Letters all reach the line, so it is as long as the count taken. NULs leave it empty, so
        // a limit on the line's own length would not stop them.
        EXPECT_EQ(line.size(), filler ? taken : 0u);
    }
}

} // namespace
} // namespace vantrope

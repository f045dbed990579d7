/*
 * Sends known bytes through a real pipe into a file with movePipeToFile and compares what lands.
 * One test moves two pieces, carrying the refused flag from the first call to the second; the
 * other writes to a full device and expects the error through the last argument. Each piece is in
 * the pipe before its move starts, so it must fit the pipe's capacity.
 */
#include "platform/PipeToFile.h"

#include "platform/UniqueFd.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vantrope {
namespace {

using test::readFile;
using test::TempDir;

// Byte i is i * 31 + seed modulo 256. The seed shifts the whole run, so pieces 0 and 1 differ from
// their first byte and a swapped order shows.
std::string pattern(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed)) & 0xff);
    return bytes;
}

struct Pipe
{
    Pipe()
    {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read.reset(ends[0]);
        write.reset(ends[1]);
        // A pipe left full by a faulty move fails the next fill instead of hanging the test.
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    }
    // Expects a single write to accept everything, as nothing drains the pipe meanwhile.
    void fill(const std::string& bytes)
    {
        ASSERT_EQ(::write(write.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    UniqueFd read;
    UniqueFd write;
};

// Two pieces in a row, as the receiver moves them: whether the file takes splice or not, the
// bytes land in order and the refusal is remembered.
TEST(PipeToFileTest, MovesEveryByteInOrderWhetherOrNotTheFileTakesSplice)
{
    struct Case
    {
        const char* label;
        int flags;
        bool refused;
    };
    const Case cases[] = {
        {"ordinary file", O_WRONLY | O_CREAT | O_TRUNC, false},
        {"append mode, which splice refuses", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        UniqueFd file(::open((dir / "file").c_str(), c.flags | O_CLOEXEC, 0644));
        ASSERT_TRUE(file);
        Pipe pipe;
        // Lives outside the loop, so the second move starts with what the first one found out.
        bool refused = false;
        std::string expected;
        for (int piece = 0; piece < 2; ++piece) {
            const std::string bytes = pattern(40000 + static_cast<std::size_t>(piece), piece);
            pipe.fill(bytes);
            expected += bytes;
            int error = 0;
            EXPECT_EQ(movePipeToFile(pipe.read.get(), file.get(), bytes.size(), refused, error),
                      bytes.size());
            EXPECT_EQ(error, 0);
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(readFile(dir / "file"), expected);
    }
}

TEST(PipeToFileTest, AFileThatTakesNothingMoreEndsTheMoveWithItsError)
{
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full)
        GTEST_SKIP() << "/dev/full cannot be opened here";
    Pipe pipe;
    pipe.fill("some bytes");
    bool refused = false;
    int error = 0;
    // None of the 10 bytes counts as moved.
    EXPECT_EQ(movePipeToFile(pipe.read.get(), full.get(), 10, refused, error), 0u);
    EXPECT_EQ(error, ENOSPC);
}

} // namespace
} // namespace vantrope

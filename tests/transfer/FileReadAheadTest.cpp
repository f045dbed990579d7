/*
 * Checks FileReadAhead against real files: the pieces it hands out must join up to the wanted
 * range of the file, and the Sha256 passed in must end with that range's digest. One test runs a
 * table of sizes and offsets through the same loop, the other abandons a reader after its first
 * piece.
 */
#include "transfer/FileReadAhead.h"

#include "platform/Sha256.h"
#include "platform/UniqueFd.h"
#include "transfer/LinkFrame.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace vantrope {
namespace {

std::string sha256Of(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hexDigest();
}

TEST(FileReadAheadTest, GivesEveryByteInOrderWithItsHashAndStopsWhereTheFileEnds)
{
    constexpr std::size_t MiB = kMaxDataPayload;
    constexpr std::size_t headroom = kFrameHeaderBytes;
    struct Case
    {
        const char* name;
        std::size_t actual;   // bytes in the file
        std::uint64_t size;   // bytes to read up to, as announced
        std::uint64_t offset; // where reading starts
    };
    const Case cases[] = {
        {"empty", 0, 0, 0},
        {"small, in the caller's thread", 4097, 4097, 0},
        {"one whole frame", MiB, MiB, 0},
        {"large, more pieces than buffers", 7 * MiB + 3, 7 * MiB + 3, 0},
        {"large, from a resumed offset", 6 * MiB, 6 * MiB, MiB + 11},
        {"shorter than announced", 3 * MiB + 5, 6 * MiB, 0},
        {"longer than announced", 6 * MiB, 5 * MiB - 1, 0},
    };
    test::TempDir folder;
    std::mt19937 random(3);
    for (const Case& c : cases) {
        const std::string content = test::randomContent(random, c.actual);
        test::writeFile(folder / "in.bin", content);
        UniqueFd fd(::open((folder / "in.bin").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd) << c.name;
        Sha256 hash;
        std::string got;
        {
            // The reader lives in a block of its own, so it is gone before the digest is taken
            // from the hash it was given.
            FileReadAhead reader(fd.get(), c.offset, c.size, headroom, hash);
            std::string piece;
            while (reader.next(piece)) {
                // Each piece opens with headroom bytes that are not file data, so they are left
                // out of the size limit and of what is collected.
                ASSERT_GE(piece.size(), headroom) << c.name;
                ASSERT_LE(piece.size() - headroom, MiB) << c.name;
                got.append(piece, headroom);
                piece.assign(piece.size(), 'x'); // a buffer still in use would show
            }
        }
        // For the shorter file, min(6 MiB, 3 MiB + 5) keeps all 3 MiB + 5 bytes; for the longer
        // one, min(5 MiB - 1, 6 MiB) stops at 5 MiB - 1.
        const std::string expected =
            content.substr(c.offset, std::min<std::uint64_t>(c.size, c.actual) - c.offset);
        EXPECT_EQ(got, expected) << c.name;
        EXPECT_EQ(hash.hexDigest(), sha256Of(expected)) << c.name;
    }
}

TEST(FileReadAheadTest, StopsPromptlyWhenLeftBeforeTheEnd)
{
    test::TempDir folder;
    std::mt19937 random(4);
    test::writeFile(folder / "in.bin", test::randomContent(random, 12 * kMaxDataPayload));
    UniqueFd fd(::open((folder / "in.bin").c_str(), O_RDONLY | O_CLOEXEC));
    Sha256 hash;
    // Declared after fd and hash, so it is destroyed before them.
    FileReadAhead reader(fd.get(), 0, 12 * kMaxDataPayload, 0, hash);
    std::string piece;
    EXPECT_TRUE(reader.next(piece));
    // Leaving with pieces read ahead and the reader waiting for room must not hang.
}

} // namespace
} // namespace vantrope

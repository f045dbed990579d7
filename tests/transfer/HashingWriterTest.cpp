/*
 * Runs one HashingWriter over several files in a row and checks for each that both the digest and
 * the published file match the pieces put in. A file goes through begin, one put per piece and
 * end; the hash and the file are looked at after end. The writer is created outside the loop, so a
 * later case meets the state that earlier ones left in it.
 */
#include "transfer/HashingWriter.h"

#include "platform/IncomingFile.h"
#include "platform/Sha256.h"
#include "transfer/LinkFrame.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrope {
namespace {

using test::TempDir;

std::string sha256Of(const std::string& bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.hexDigest();
}

TEST(HashingWriterTest, EveryPieceIsHashedAndWrittenInOrderThroughReusedBuffers)
{
    constexpr std::size_t MiB = kMaxDataPayload;
    struct Case
    {
        const char* name;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {"small, in the caller's thread", {5, 0, 4096}},
        {"large, more pieces than buffers", {MiB, MiB, MiB, MiB, MiB, MiB, MiB, 17}},
        {"large, pieces of every size", {1, MiB, 3, MiB - 1, 0, MiB, 65536, MiB, 2}},
        {"small again, after the threads started", {MiB}},
        {"large again, on the same threads", {MiB, MiB, MiB, MiB, MiB, 1}},
    };
    TempDir folder;
    DiskReserve reserve(0);
    HashingWriter writer;
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::string expected;
        std::uint64_t total = 0;
        // The total is announced to begin before the first piece: 5 + 0 + 4096 = 4101 for the
        // first case.
        for (const std::size_t size : c.pieces)
            total += size;
        IncomingFile file(folder.str());
        Sha256 hash;
        writer.begin(file, hash, reserve, total);
        std::string buffer;
        for (const std::size_t size : c.pieces) {
            // Filled in place, as the link's reader fills what it is given back: a buffer still
            // in use would show as wrong bytes.
            const std::string content = test::randomContent(random, size);
            buffer.assign(content);
            expected += content;
            // The buffer is given away and another comes back to be filled next; its old content
            // does not matter, since assign replaces it.
            buffer = writer.put(std::move(buffer));
        }
        const HashingWriter::Outcome outcome = writer.end();
        EXPECT_EQ(outcome.writeError, 0) << c.name;
        EXPECT_FALSE(outcome.reserveReached) << c.name;
        EXPECT_EQ(hash.hexDigest(), sha256Of(expected)) << c.name;
        ASSERT_EQ(file.publish("out.bin"), 0) << c.name;
        EXPECT_EQ(test::readFile(folder / "out.bin"), expected) << c.name;
    }
}

} // namespace
} // namespace vantrope

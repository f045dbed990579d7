#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using vantrope::Sha256;

namespace {

// The digest of text fed in pieces of at most step bytes (0: at once).
std::string digestOf(const std::string& text, std::size_t step)
{
    Sha256 hash;
    if (step == 0)
        step = text.size() + 1;
    for (std::size_t at = 0; at < text.size(); at += step)
        hash.update(text.data() + at, std::min(step, text.size() - at));
    return hash.hexDigest();
}

} // namespace

// Known digests, whole and in pieces that split the 64-byte blocks anywhere: the one
// implementation fetched for the process must give the same as the standard's examples.
TEST(Sha256, KnownDigestsInAnyPieces)
{
    const struct
    {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        for (std::size_t step : {0, 1, 7, 63, 64, 65, 4096})
            EXPECT_EQ(digestOf(c.text, step), c.digest) << c.text.size() << " bytes by " << step;
}

// Many hashes at once, as a drop's two sides and the history's checks make them, share the
// one implementation without stepping on each other.
TEST(Sha256, ConcurrentHashesAgree)
{
    const std::string text(100000, 'x');
    const std::string expected = digestOf(text, 0);
    std::vector<std::string> seen(8);
    {
        std::vector<std::jthread> threads;
        for (std::string& digest : seen)
            threads.emplace_back([&] {
                for (int round = 0; round < 20; ++round)
                    digest = digestOf(text, 1000);
            });
    }
    for (const std::string& digest : seen)
        EXPECT_EQ(digest, expected);
}

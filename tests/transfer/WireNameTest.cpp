#include "transfer/WireName.h"

#include <gtest/gtest.h>

namespace vantrope {
namespace {

// The window asks about the names that replacing makes sendable, and only about those.
TEST(WireNameTest, UnsendableNamesAreThoseThatReplacingMakesSendable)
{
    const std::vector<std::string> paths = {
        "/home/u/ok.txt", "/home/u/a?b.txt", "/home/u/4月〜6月.xlsx",
        "/home/u/café",   "/home/u/e\u0301", "/home/u/表.txt",
        "/home/u/..",
    };
    EXPECT_EQ(unsendableNames(paths), (std::vector<std::string>{"a?b.txt", "café", "e\u0301"}));
}

TEST(WireNameTest, ANameThatReplacingCannotSaveIsStillRefused)
{
    for (const char* name : {"", ".", ".."}) {
        SCOPED_TRACE(name);
        const WireName wire = wireName(name, Unsendable::Replace);
        EXPECT_EQ(wire.status, WireName::Status::RefusedByReceivers);
        EXPECT_EQ(wire.bytes, "");
    }
}

} // namespace
} // namespace vantrope

/*
 * Feeds numberedName a name, a number and a byte limit, and expects the number in brackets before
 * the last extension, with the name shortened where the limit demands it.
 */
#include "platform/NumberedName.h"

#include <gtest/gtest.h>

using vantrope::numberedName;

namespace {

struct NumberedNameCase
{
    std::string name;
    int number;
    // Limit for the whole result, counted in bytes and not characters; 0 sets none.
    std::size_t maxBytes;
    std::string expected;
};

TEST(NumberedName, GoesBeforeTheLastExtensionAndFitsTheFileSystem)
{
    // In UTF-8 あ takes 3 bytes and " (1).txt" takes 8. A limit of 20 leaves 12 bytes, four
    // characters; 19 leaves 11, where only three fit whole.
    const NumberedNameCase cases[] = {
        {"見積書.xlsx", 1, 0, "見積書 (1).xlsx"},
        {"report.pdf", 12, 0, "report (12).pdf"},
        {"README", 1, 0, "README (1)"},
        {"a.tar.gz", 1, 0, "a.tar (1).gz"},
        {"x.part", 2, 0, "x (2).part"},
        {".bashrc", 1, 0, ".bashrc (1)"},
        {".config.json", 1, 0, ".config (1).json"},
        {"trailing.", 1, 0, "trailing. (1)"},
        {"fits.txt", 1, 14, "fits (1).txt"},
        {std::string(251, 'a') + ".txt", 1, 255, std::string(247, 'a') + " (1).txt"},
        // Shortened before the number, at a character's start.
        {"ああああああ.txt", 1, 20, "ああああ (1).txt"},
        {"ああああああ.txt", 1, 19, "あああ (1).txt"},
        // An extension that leaves no room is shortened with the rest.
        {"a." + std::string(20, 'e'), 1, 16, "a." + std::string(10, 'e') + " (1)"},
    };
    for (const NumberedNameCase& c : cases) {
        SCOPED_TRACE(c.name + " max " + std::to_string(c.maxBytes));
        EXPECT_EQ(numberedName(c.name, c.number, c.maxBytes), c.expected);
        if (c.maxBytes > 0) {
            EXPECT_LE(c.expected.size(), c.maxBytes);
        }
    }
}

} // namespace

/*
 * Checks that printableText writes control characters, backslashes and bytes that are not valid
 * UTF-8 as \xNN, leaves readable text as it is, and shortens long text.
 */
#include "transfer/PrintableText.h"

#include <gtest/gtest.h>

namespace vantrope {
namespace {

using namespace std::string_literals;

TEST(PrintableText, EscapesWhatCouldGarbleATerminal)
{
    const struct
    {
        const char* label;
        // Some literals are split after an escape, because a following b would be read as one more
        // hex digit. The s suffix keeps the text after a NUL.
        std::string in;
        std::string out;
    } cases[] = {
        {"plain and Japanese stay", "report 表.txt", "report 表.txt"},
        {"C0 controls", "a\x1b[2Jb\r\n", "a\\x1b[2Jb\\x0d\\x0a"},
        {"NUL", "a\0b"s, "a\\x00b"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"raw C1 byte",
         "a\x9b"
         "b",
         "a\\x9bb"},
        {"UTF-8 encoded C1",
         "a\xc2\x9b"
         "b",
         "a\\xc2\\x9bb"},
        {"U+00A0 is no control",
         "a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"},
        {"invalid UTF-8", "\xff\xfe", "\\xff\\xfe"},
        {"overlong encoding", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"truncated sequence", "\xe8\xa1", "\\xe8\\xa1"},
        {"backslash, so escapes stay unambiguous", "a\\x41", "a\\x5cx41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(printableText(c.in), c.out);
    }
}

TEST(PrintableText, CutsLongTexts)
{
    // The dots come on top of the limit: 300 characters cut at 200 give 203.
    EXPECT_EQ(printableText(std::string(300, 'x'), 200), std::string(200, 'x') + "...");
}

} // namespace
} // namespace vantrope

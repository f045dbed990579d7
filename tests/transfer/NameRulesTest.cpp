/*
 * Runs acceptedFileName over a table of raw names. A name that passes comes back as UTF-8, while
 * an empty name, a lone dot or dot pair, separators, reserved characters, control characters and
 * broken CP932 give nullopt.
 */
#include "transfer/NameRules.h"

#include <gtest/gtest.h>

using vantrope::acceptedFileName;

namespace {

struct NameCase
{
    const char* label;
    // The name's bytes in CP932, as a sender puts them on the wire. In 表 the second byte is 0x5C,
    // which belongs to the character and must not be refused as a backslash.
    std::string wire;
    std::optional<std::string> stored;
};

const NameCase kCases[] = {
    {"plain", "report.txt", "report.txt"},
    {"no extension", "README", "README"},
    {"leading dot", ".profile", ".profile"},
    {"three dots", "...", "..."},
    {"blank inside", "a b.txt", "a b.txt"},
    {"double-byte with 0x5C trail", "\x95\x5c.txt", "表.txt"},
    {"half-width katakana", "\xb1\xb2", "ｱｲ"},
    {"empty", "", std::nullopt},
    {"dot", ".", std::nullopt},
    {"dot dot", "..", std::nullopt},
    {"climbs out", "../etc", std::nullopt},
    {"slash", "a/b", std::nullopt},
    {"backslash", "a\\b", std::nullopt},
    {"colon", "c:x", std::nullopt},
    {"asterisk", "*.txt", std::nullopt},
    {"question mark", "a?", std::nullopt},
    {"double quote", "\"a\"", std::nullopt},
    {"angle brackets", "<a>", std::nullopt},
    {"bar", "a|b", std::nullopt},
    {"CR LF inside", "a\r\nb", std::nullopt},
    {"tab", "a\tb", std::nullopt},
    {"lead byte at the end", "abc\x95", std::nullopt},
    {"lead byte without trail", "\x95\x20", std::nullopt},
    {"byte with no character", "\xa0", std::nullopt},
};

TEST(NameRules, AcceptsBareNamesOnly)
{
    for (const NameCase& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(acceptedFileName(c.wire), c.stored);
    }
}

} // namespace

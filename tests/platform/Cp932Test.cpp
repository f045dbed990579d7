#include "platform/Cp932.h"

#include <gtest/gtest.h>

namespace vantrope {
namespace {

TEST(Cp932, LeadAndTrailByteRanges)
{
    struct Case
    {
        unsigned char byte;
        bool lead;
        bool trail;
    };
    const Case cases[] = {
        {0x3F, false, false}, {0x40, false, true},  {0x5C, false, true},  {0x7E, false, true},
        {0x7F, false, false}, {0x80, false, true},  {0x81, true, true},   {0x9F, true, true},
        {0xA0, false, true},  {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},
        {0xFD, false, false}, {0xFF, false, false}, {0x00, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(isCp932LeadByte(c.byte), c.lead);
        EXPECT_EQ(isCp932TrailByte(c.byte), c.trail);
    }
}

TEST(Cp932, ConvertsBothWaysByteForByte)
{
    struct Case
    {
        std::string cp932;
        std::string utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"report.txt", "report.txt"},
        // Trail byte 0x5C, which is no backslash here.
        {"\x95\x5C.txt", "表.txt"},
        {"\x83\x5C\x83\x74\x83\x67", "ソフト"},
        // A lone 0x5C and 0x7E stay ASCII, not yen sign and overline.
        {"a\\b~c", "a\\b~c"},
        {"\xB1\xB2\xB3", "ｱｲｳ"},
        {"\x81\x60", "～"},
        {"\x87\x40", "①"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp932ToUtf8(c.cp932), c.utf8);
        EXPECT_EQ(utf8ToCp932(c.utf8), c.cp932);
    }
}

TEST(Cp932, RefusesWholeTextWithAnyBadByte)
{
    const std::string badCp932[] = {
        "name\x81",     // lead byte cut off at the end
        "\x81\x20name", // lead byte without a trail byte
        "ok\xA0",       // unassigned single byte
        "\xFD\xFE\xFF",
    };
    for (const std::string& text : badCp932) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cp932ToUtf8(text), std::nullopt);
    }

    const std::string badUtf8[] = {
        "café", // no counterpart in code page 932; never transliterated
        "ok😀",
        "name\xC3", // truncated sequence
        "a\xFF"
        "b",
        "\xED\xA0\x80", // encoded surrogate
        // Characters the converter would silently swap for a look-alike: ¥ would go out as a
        // backslash, which receivers take for a folder separator.
        "a¥b",
        "a‾b",
    };
    for (const std::string& text : badUtf8) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8ToCp932(text), std::nullopt);
    }
}

// Characters that Unicode has twice go out as the code page's one code, which reads back as the
// form Windows shows.
TEST(Cp932, JisFormsGoOutAsTheCodePagesCode)
{
    struct Case
    {
        std::string jisForm;
        std::string cp932;
        std::string windowsForm;
    };
    const Case cases[] = {
        {"〜", "\x81\x60", "～"}, {"‖", "\x81\x61", "∥"},  {"−", "\x81\x7C", "－"},
        {"¢", "\x81\x91", "￠"},  {"£", "\x81\x92", "￡"}, {"¬", "\x81\xCA", "￢"},
        {"—", "\x81\x5C", "―"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jisForm);
        EXPECT_EQ(utf8ToCp932(c.jisForm), c.cp932);
        EXPECT_EQ(utf8ToCp932(c.windowsForm), c.cp932);
        EXPECT_EQ(cp932ToUtf8(c.cp932), c.windowsForm);
    }
}

TEST(Cp932, EachCharacterStandsOnItsOwn)
{
    const std::vector<Cp932Character> characters = utf8ToCp932Characters("a表\xFF😀〜");
    ASSERT_EQ(characters.size(), 5u);
    const std::optional<std::string> expected[] = {"a", "\x95\x5C", std::nullopt, std::nullopt,
                                                   "\x81\x60"};
    const std::string_view texts[] = {"a", "表", "\xFF", "😀", "〜"};
    for (std::size_t i = 0; i < characters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(characters[i].utf8, texts[i]);
        EXPECT_EQ(characters[i].cp932, expected[i]);
    }
}

TEST(Cp932, LongTextsConvertCompletely)
{
    // Half-width katakana triples in UTF-8, so the output outgrows any guess from the input.
    std::string utf8;
    std::string cp932;
    for (int i = 0; i < 5000; ++i) {
        utf8 += "表ｱa";
        cp932 += "\x95\x5C\xB1"
                 "a";
    }
    EXPECT_EQ(utf8ToCp932(utf8), cp932);
    EXPECT_EQ(cp932ToUtf8(cp932), utf8);
}

} // namespace
} // namespace vantrope

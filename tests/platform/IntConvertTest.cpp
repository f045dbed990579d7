/*
 * Pins how decimal and hexadecimal text becomes a 32-bit integer. A table of texts with their
 * values goes through both tryStrToInt and strToInt, a table of refused texts goes through
 * tryStrToInt alone, and the last test checks what strToInt throws where tryStrToInt gives an
 * empty optional.
 */
#include "platform/IntConvert.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <climits>

namespace vantrope {
namespace {

struct Accepted
{
    const char* text;
    std::int32_t value;
};

TEST(IntConvert, AcceptsSignsPrefixesAndTheFull32BitRange)
{
    // A minus sign applies after the digits are read: $FFFFFFFF is the pattern of -1, so
    // -$FFFFFFFF comes out as 1.
    const Accepted cases[] = {
        {"0", 0},
        {"80", 80},
        {"  80", 80},
        {"+80", 80},
        {"-80", -80},
        {"000000000000080", 80},
        {"$50", 80},
        {"0x50", 80},
        {"0X50", 80},
        {"x50", 80},
        {"X50", 80},
        {"$aBcD", 0xABCD},
        {"-$10", -16},
        {"  -0x10", -16},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        // Hexadecimal is a 32-bit pattern: the top bit makes it negative.
        {"$FFFFFFFF", -1},
        {"$80000000", INT_MIN},
        {"-$FFFFFFFF", 1},
        {"$0000000000FF", 255},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<std::int32_t> value = tryStrToInt(c.text);
        // Stops at the first refused text, since the next line would dereference an empty
        // optional.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.value);
        EXPECT_EQ(strToInt(c.text), c.value);
    }
}

TEST(IntConvert, RefusesAnythingButOneWholeNumber)
{
    const char* const cases[] = {
        "",
        " ",
        "+",
        "-",
        "$",
        "0x",
        "x",
        "80 ",
        "8 0",
        "+-80",
        "--80",
        "+ 80",
        "$+5",
        "0x-5",
        "0x 5",
        "12a",
        "0x1g",
        "1e3",
        "1.0",
        "$$5",
        "0x0x5",
        "??",
        "８０",
        "2147483648",
        "-2147483649",
        "$100000000",
        "99999999999999999999",
        "-$100000000",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(tryStrToInt(text).has_value());
    }
    // The explicit length keeps the NUL in the view, which a plain literal would lose; the digit
    // before it must not pass as a whole number.
    EXPECT_FALSE(tryStrToInt(std::string_view("8\0", 2)).has_value());
}

TEST(IntConvert, FailureRaisesConvertErrorNamingTheText)
{
    try {
        strToInt("80 ");
        FAIL() << "no exception";
    } catch (const InvalidNumberError& error) {
        EXPECT_EQ(error.problem(), InvalidNumberError::Problem::NotAnInteger);
        EXPECT_EQ(error.text(), "80 ");
        EXPECT_STREQ(error.what(), "'80 ' is not an integer");
    }
}

} // namespace
} // namespace vantrope

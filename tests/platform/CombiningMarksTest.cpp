#include "platform/CombiningMarks.h"

#include <gtest/gtest.h>

namespace vantrope {
namespace {

TEST(CombiningMarksTest, MarksAreComposedWithTheirCharacterAndNothingElseChanges)
{
    struct Case
    {
        std::string given;
        std::string composed;
    };
    const Case cases[] = {
        // As macOS writes names: a voiced mark, a semi-voiced mark, an accent.
        {"か\u3099ハ\u309Aの.txt", "がパの.txt"},
        {"cafe\u0301", "café"},
        {"がパ", "がパ"},
        // Characters that NFC alone would replace: the code page has these, not their
        // equivalents.
        {"5\u212B.txt", "5\u212B.txt"},
        {"\uFA10\uF929", "\uFA10\uF929"},
        // Not UTF-8: left as it is, and the marks after it still composed.
        {"\xFFか\u3099\xC3", "\xFFが\xC3"},
        {"\u3099a", "\u3099a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(composeCombiningMarks(c.given), c.composed);
    }
}

} // namespace
} // namespace vantrope

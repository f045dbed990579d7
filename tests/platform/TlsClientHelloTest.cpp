/*
 * Feeds a table of opening bytes to the three-way TLS guess and to its yes-or-no form, and
 * requires both to agree.
 */
#include "platform/TlsClientHello.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrope {
namespace {

TEST(TlsClientHello, SniffsTheRecordHeader)
{
    struct Case
    {
        std::string bytes;
        TlsSniff expected;
    };
    // The first wrong byte settles it, so 0x16 followed by 'x' is Plain after two bytes, while a
    // matching start shorter than three bytes stays NeedMore.
    const Case cases[] = {
        {"", TlsSniff::NeedMore},
        {"\x16", TlsSniff::NeedMore},
        {"\x16\x03", TlsSniff::NeedMore},
        {"\x16\x03\x01", TlsSniff::Tls},
        {std::string("\x16\x03\x00", 3), TlsSniff::Tls},
        {"\x16\x03\x03\x02\x00", TlsSniff::Tls},
        {"\x16\x03\x10", TlsSniff::Plain},
        {"\x16\x02\x01", TlsSniff::Plain},
        {"\x15\x03\x01", TlsSniff::Plain}, // an alert record is no hello
        {"a", TlsSniff::Plain},
        {"\x16x", TlsSniff::Plain},
        {"report.txt\r\n", TlsSniff::Plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(sniffTlsClientHello(bytes, c.bytes.size()), c.expected);
        // The yes-or-no form counts NeedMore as no.
        EXPECT_EQ(looksLikeTlsClientHello(bytes, c.bytes.size()), c.expected == TlsSniff::Tls);
    }
}

} // namespace
} // namespace vantrope

// The number conversion against a plain reference, the port rules (nothing but InvalidNumberError
// escapes, and the port is the service's or the number, which must lie in 0..65535), and numeric
// host texts against a reference reading of the inet_aton forms. Host texts are tried only when
// they are empty or start with a digit, and the resolver is replaced so that such a text reaching
// it is a failure and no name is ever looked up.
#include "platform/Exceptions.h"
#include "platform/HostPortRules.h"
#include "platform/IntConvert.h"

#include "FuzzCheck.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netdb.h>
#include <optional>
#include <string>
#include <string_view>

extern "C" int getaddrinfo(const char*, const char*, const struct addrinfo*, struct addrinfo**)
{
    std::fprintf(stderr, "a host text reached the resolver\n");
    std::abort();
}

namespace {

std::optional<unsigned> digitValue(char c, unsigned base)
{
    unsigned value = 99;
    if (c >= '0' && c <= '9')
        value = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
        value = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        value = static_cast<unsigned>(c - 'A' + 10);
    if (value >= base)
        return std::nullopt;
    return value;
}

// Blanks, one sign, a prefix, then nothing but digits of that base; the magnitude must fit 31
// bits (32 for a negative decimal's boundary, 32 as a bit pattern for hexadecimal).
std::optional<std::int32_t> referenceStrToInt(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    for (std::string_view prefix : {"$", "0x", "0X", "x", "X"}) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    if (text.empty())
        return std::nullopt;
    for (char c : text) {
        if (!digitValue(c, base))
            return std::nullopt;
    }
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
    if (text.size() > (base == 16 ? 8u : 10u))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (char c : text)
        magnitude = magnitude * base + *digitValue(c, base);
    const std::uint64_t largest =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (magnitude > largest)
        return std::nullopt;
    const std::uint32_t bits = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
    return static_cast<std::int32_t>(bits);
}

bool isCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// glibc's inet_aton: up to four parts separated by dots, each decimal, octal after "0" or
// hexadecimal after "0x"; earlier parts are bytes, the last fills the rest; blank space may end
// the text, and whatever follows it is ignored. The text ends at a NUL, as a C string does.
std::optional<std::uint32_t> referenceInetAton(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::uint32_t bytes[3] = {};
    std::size_t parts = 0;
    std::size_t i = 0;
    std::uint64_t value = 0;
    for (;;) {
        if (i == text.size() || text[i] < '0' || text[i] > '9')
            return std::nullopt;
        unsigned base = 10;
        if (text[i] == '0') {
            base = 8;
            if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                digitValue(text[i + 2], 16)) {
                base = 16;
                i += 2;
            }
        }
        value = 0;
        for (; i < text.size() && digitValue(text[i], base); ++i)
            value = std::min<std::uint64_t>(value * base + *digitValue(text[i], base), 1ull << 40);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
        if (i == text.size() || text[i] != '.')
            break;
        if (parts == 3 || value > 0xFF)
            return std::nullopt;
        bytes[parts++] = static_cast<std::uint32_t>(value);
        ++i;
    }
    if (i < text.size() && !isCSpace(text[i]))
        return std::nullopt;
    const std::uint64_t largest[] = {0xFFFFFFFFull, 0xFFFFFFull, 0xFFFFull, 0xFFull};
    if (value > largest[parts])
        return std::nullopt;
    std::uint32_t address = static_cast<std::uint32_t>(value);
    for (std::size_t k = 0; k < parts; ++k)
        address |= bytes[k] << (24 - 8 * k);
    return htonl(address);
}

void checkNumber(const std::string& text)
{
    const std::optional<std::int32_t> expected = referenceStrToInt(text);
    FUZZ_CHECK(vantrope::tryStrToInt(text) == expected);
    try {
        FUZZ_CHECK(vantrope::strToInt(text) == expected);
    } catch (const vantrope::InvalidNumberError& error) {
        FUZZ_CHECK(!expected);
        FUZZ_CHECK(error.problem() == vantrope::InvalidNumberError::Problem::NotAnInteger);
        FUZZ_CHECK(error.text() == text);
    }
}

void checkPort(const std::string& text)
{
    // The services database sees the text as a C string.
    const servent* service = text.empty() ? nullptr : ::getservbyname(text.c_str(), nullptr);
    const std::optional<std::int32_t> number = referenceStrToInt(text);
    try {
        const std::uint16_t port = vantrope::resolvePort(text);
        if (text.empty())
            FUZZ_CHECK(port == 0);
        else if (service)
            FUZZ_CHECK(port == ntohs(static_cast<std::uint16_t>(service->s_port)));
        else
            FUZZ_CHECK(number && *number >= 0 && *number <= 0xFFFF && port == *number);
    } catch (const vantrope::InvalidNumberError& error) {
        FUZZ_CHECK(!text.empty() && !service);
        using Problem = vantrope::InvalidNumberError::Problem;
        FUZZ_CHECK(error.problem() == (number ? Problem::PortOutOfRange : Problem::NotAnInteger));
        FUZZ_CHECK(error.text() == text);
    }
}

void checkHost(const std::string& text)
{
    if (!text.empty() && (text[0] < '0' || text[0] > '9'))
        return;
    const std::optional<std::uint32_t> address = vantrope::resolveHost(text);
    if (text.empty()) {
        FUZZ_CHECK(address == htonl(INADDR_ANY));
        return;
    }
    FUZZ_CHECK(address == referenceInetAton(text));
    if (address) {
        // The dotted form of the address reads back as the same address.
        const auto* b = reinterpret_cast<const unsigned char*>(&*address);
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        FUZZ_CHECK(vantrope::resolveHost(dotted) == address);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Port and host texts come from a settings file line, so long ones teach nothing new.
    if (size > 256)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkNumber(text);
    checkPort(text);
    checkHost(text);
    return 0;
}

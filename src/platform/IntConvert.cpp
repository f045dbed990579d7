/*
 * Parses text with one index that moves past blanks, sign and hexadecimal prefix, then gathers the
 * digits into an unsigned 64-bit magnitude and applies the sign last. strToInt adds only the
 * exception, so both accept the same texts.
 */
#include "platform/IntConvert.h"

#include "platform/Exceptions.h"

namespace vantrope {

namespace {

int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> tryStrToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    // At the end of the text substr yields an empty view rather than throwing, so no length check
    // is needed.
    if (text.substr(i, 1) == "$" || text.substr(i, 1) == "x" || text.substr(i, 1) == "X") {
        hex = true;
        i += 1;
    } else if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
        hex = true;
        i += 2;
    }

    if (i == text.size())
        return std::nullopt;

    // Hexadecimal may use all 32 bits as a pattern; decimal must fit the signed range, where
    // the negative side reaches one further.
    const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    const unsigned base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = digitValue(text[i], hex);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + static_cast<unsigned>(digit);
        // Checked after each digit, so magnitude fits 32 bits before the next multiplication and
        // cannot overflow.
        if (magnitude > limit)
            return std::nullopt;
    }

    auto pattern = static_cast<std::uint32_t>(magnitude);
    // Negating unsigned avoids signed overflow: -2147483648 has magnitude 0x80000000, which
    // negates to itself and converts to the lowest value.
    if (negative)
        pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
}

std::int32_t strToInt(std::string_view text)
{
    if (auto value = tryStrToInt(text))
        return *value;
    throw InvalidNumberError(InvalidNumberError::Problem::NotAnInteger, std::string(text));
}

} // namespace vantrope

/*
 * Makes text of unknown encoding printable by walking it one UTF-8 sequence at a time. Each round
 * measures the sequence at the front, copies it whole or escapes its bytes, and removes it from
 * the view. Bytes that start no valid sequence go one at a time, so the loop advances on any
 * input.
 */
#include "transfer/PrintableText.h"

namespace vantrope {

namespace {

// Length of the valid UTF-8 sequence at the start of text, 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t codePoint;
    if (lead < 0x80)
        return 1;
    // c0 and c1 could only start overlong forms of ASCII, so two-byte leads begin at c2.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    // Each continuation byte adds six bits: e2 82 ac grows from 0x2 to 0x82 to 0x20ac.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3f);
    }
    const bool overlong =
        (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    if (overlong || surrogate || codePoint > 0x10ffff)
        return 0;
    return length;
}

// sequence must be one whole sequence that utf8SequenceLength() accepted, so it has at least one
// byte.
bool isControl(std::string_view sequence)
{
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1)
        return lead < 0x20 || lead == 0x7f || lead == '\\';
    // U+0080 to U+009F
    return lead == 0xc2 && static_cast<unsigned char>(sequence[1]) <= 0x9f;
}

void appendEscaped(std::string& out, std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned char c : bytes) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
}

} // namespace

std::string printableText(std::string_view text, std::size_t maxBytes)
{
    const bool cut = text.size() > maxBytes;
    if (cut)
        text = text.substr(0, maxBytes);
    std::string out;
    while (!text.empty()) {
        std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            // Skipping a single byte lets a valid character right after a stray one still be
            // found. A character split by the cut at maxBytes ends up here too, as escapes.
            appendEscaped(out, text.substr(0, 1));
            length = 1;
        } else if (isControl(text.substr(0, length))) {
            appendEscaped(out, text.substr(0, length));
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    if (cut)
        out += "...";
    return out;
}

std::string printableName(std::string_view name)
{
    return printableText(name, std::string_view::npos);
}

} // namespace vantrope

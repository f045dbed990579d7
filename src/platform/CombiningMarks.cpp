/*
 * Walks UTF-8 text one character at a time, gathers the combining marks behind each and normalizes
 * only those sequences that have marks. Everything else is copied byte for byte.
 */
#include "platform/CombiningMarks.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unictype.h>
#include <uninorm.h>
#include <unistr.h>

namespace vantrope {

namespace {

// libunistring allocates its result with malloc, so it has to go back through free, not delete.
struct FreeDeleter
{
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

const std::uint8_t* unitsOf(std::string_view text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The length of the character at the start of text; 0 for a byte that is not UTF-8.
std::size_t characterAt(std::string_view text, ucs4_t& character)
{
    // A negative length covers both an invalid byte and a sequence cut off by the end of the text.
    const int length = ::u8_mbtoucr(&character, unitsOf(text), text.size());
    return length < 0 ? 0 : static_cast<std::size_t>(length);
}

// A character and the combining marks that follow it, composed; as it was where it cannot be.
std::string composed(std::string_view sequence)
{
    std::size_t length = 0;
    const std::unique_ptr<std::uint8_t, FreeDeleter> result(
        ::u8_normalize(UNINORM_NFC, unitsOf(sequence), sequence.size(), nullptr, &length));
    if (!result)
        return std::string(sequence);
    return std::string(reinterpret_cast<const char*>(result.get()), length);
}

} // namespace

std::string composeCombiningMarks(std::string_view utf8)
{
    std::string result;
    result.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        ucs4_t character = 0;
        const std::size_t length = characterAt(utf8.substr(at), character);
        if (length == 0) {
            // Moves on by a single byte, so a valid character right after a broken one is still
            // recognized.
            result += utf8[at++];
            continue;
        }
        std::size_t end = at + length;
        std::size_t marks = 0;
        while (end < utf8.size()) {
            ucs4_t mark = 0;
            const std::size_t next = characterAt(utf8.substr(end), mark);
            // Combining class 0 marks a character that starts a new sequence; it is left for the
            // next round.
            if (next == 0 || ::uc_combining_class(mark) == UC_CCC_NR)
                break;
            end += next;
            ++marks;
        }
        const std::string_view sequence = utf8.substr(at, end - at);
        // "か" and U+3099 are one sequence of six bytes with one mark, and come out as the three
        // bytes of "が".
        result += marks == 0 ? std::string(sequence) : composed(sequence);
        at = end;
    }
    return result;
}

} // namespace vantrope

// Received names and the code page 932 conversions: an accepted name is a single plain entry of
// the save folder that converts back to the name on the wire, and every conversion that
// succeeds comes back to what it started from.
#include "platform/Cp932.h"
#include "transfer/NameRules.h"

#include "FuzzCheck.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

using vantrope::cp932ToUtf8;
using vantrope::utf8ToCp932;

bool inRange(unsigned char byte, unsigned low, unsigned high)
{
    return byte >= low && byte <= high;
}

bool leadByte(unsigned char byte)
{
    return inRange(byte, 0x81, 0x9F) || inRange(byte, 0xE0, 0xFC);
}

bool trailByte(unsigned char byte)
{
    return inRange(byte, 0x40, 0x7E) || inRange(byte, 0x80, 0xFC);
}

// The byte rules for a bare name, read character by character.
bool passesByteRules(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (leadByte(byte)) {
            if (i + 1 == name.size() || !trailByte(static_cast<unsigned char>(name[i + 1])))
                return false;
            ++i;
        } else if (byte < 0x20 ||
                   std::string_view("\\/:*?\"<>|").find(name[i]) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Characters that Unicode has twice go out as the code page's one code, which reads back as the
// form that Windows shows.
std::string windowsForms(std::string text)
{
    static constexpr std::pair<std::string_view, std::string_view> forms[] = {
        {"〜", "～"}, {"‖", "∥"}, {"−", "－"}, {"¢", "￠"}, {"£", "￡"}, {"¬", "￢"}, {"—", "―"},
    };
    for (const auto& [jis, windows] : forms)
        for (std::size_t at; (at = text.find(jis)) != std::string::npos;)
            text.replace(at, jis.size(), windows);
    return text;
}

// Code page 932 gives some characters two codes (NEC row 13, the NEC-selected IBM extensions
// and the IBM extensions; their lead bytes are 0x87, 0xED, 0xEE and 0xFA); converting back
// picks one of them.
bool holdsDuplicateCodes(std::string_view cp932)
{
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cp932[i]);
        if (!leadByte(byte))
            continue;
        if (byte == 0x87 || byte == 0xED || byte == 0xEE || byte == 0xFA)
            return true;
        ++i;
    }
    return false;
}

bool validUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (byte < 0x80) {
            length = 1;
            code = byte;
        } else if (inRange(byte, 0xC2, 0xDF)) {
            length = 2;
            code = byte & 0x1Fu;
        } else if (inRange(byte, 0xE0, 0xEF)) {
            length = 3;
            code = byte & 0x0Fu;
        } else if (inRange(byte, 0xF0, 0xF4)) {
            length = 4;
            code = byte & 0x07u;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = code << 6 | (next & 0x3Fu);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void checkAcceptedName(std::string_view wire, const std::string& name)
{
    FUZZ_CHECK(!name.empty() && name != "." && name != "..");
    FUZZ_CHECK(name.find('/') == std::string::npos);
    for (unsigned char c : name)
        FUZZ_CHECK(c >= 0x20);

    // Joined to the save folder, it is one entry directly inside it.
    const std::filesystem::path folder = "/srv/save";
    const std::filesystem::path joined = (folder / name).lexically_normal();
    FUZZ_CHECK(joined.parent_path() == folder);
    FUZZ_CHECK(joined.filename() == name);

    // A sender with this name on its disk announces it so that it arrives under this name again.
    const std::optional<std::string> back = utf8ToCp932(name);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == wire || holdsDuplicateCodes(wire));
    FUZZ_CHECK(vantrope::acceptedFileName(*back) == name);
}

void checkConversions(std::string_view bytes)
{
    if (const std::optional<std::string> utf8 = cp932ToUtf8(bytes)) {
        FUZZ_CHECK(validUtf8(*utf8));
        const std::optional<std::string> back = utf8ToCp932(*utf8);
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(*back == bytes || holdsDuplicateCodes(bytes));
        FUZZ_CHECK(cp932ToUtf8(*back) == utf8);
    }
    if (const std::optional<std::string> cp932 = utf8ToCp932(bytes)) {
        FUZZ_CHECK(validUtf8(bytes));
        FUZZ_CHECK(cp932ToUtf8(*cp932) == windowsForms(std::string(bytes)));
    }
}

// A name as a Linux disk holds it: the bytes read as UTF-16 code units (surrogates skipped)
// and written as UTF-8, so that every character has a fair chance.
std::string utf8FromUnits(std::string_view bytes)
{
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t code =
            static_cast<unsigned char>(bytes[i]) |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | code >> 6);
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return text;
}

// What a sender announces for a name on its disk arrives under that very name, in the forms
// that Windows shows, or the sender cannot announce it at all.
void checkSentName(const std::string& name)
{
    const std::optional<std::string> wire = utf8ToCp932(name);
    if (!wire)
        return;
    FUZZ_CHECK(cp932ToUtf8(*wire) == windowsForms(name));
    const std::optional<std::string> arrived = vantrope::acceptedFileName(*wire);
    FUZZ_CHECK(!arrived || *arrived == windowsForms(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view wire(reinterpret_cast<const char*>(data), size);

    for (unsigned char byte : wire) {
        FUZZ_CHECK(vantrope::isCp932LeadByte(byte) == leadByte(byte));
        FUZZ_CHECK(vantrope::isCp932TrailByte(byte) == trailByte(byte));
    }

    const std::optional<std::string> name = vantrope::acceptedFileName(wire);
    const std::optional<std::string> converted = cp932ToUtf8(wire);
    FUZZ_CHECK(name.has_value() == (passesByteRules(wire) && converted.has_value()));
    if (name) {
        FUZZ_CHECK(name == converted);
        checkAcceptedName(wire, *name);
    }

    checkConversions(wire);
    checkSentName(utf8FromUnits(wire));
    return 0;
}

#include "platform/Cp932.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <unistr.h>

namespace vantrope {

namespace {

class IconvHandle
{
public:
    IconvHandle(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            ::iconv_close(handle_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

// Plain encoding names without //TRANSLIT or //IGNORE, so iconv stops at the first byte it
// cannot carry over and nothing is silently replaced.
std::optional<std::string> convert(const IconvHandle& converter, std::string_view input)
{
    if (!converter.valid())
        return std::nullopt;
    ::iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);

    std::string output(input.size() + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    // The final call with no input flushes any shift state; it runs once all input is taken.
    for (bool flushed = false; !flushed;) {
        char* out = output.data() + used;
        std::size_t outLeft = output.size() - used;
        bool flushing = inLeft == 0;
        std::size_t result = flushing ? ::iconv(converter.get(), nullptr, nullptr, &out, &outLeft)
                                      : ::iconv(converter.get(), &in, &inLeft, &out, &outLeft);
        used = output.size() - outLeft;
        if (result == static_cast<std::size_t>(-1)) {
            if (errno != E2BIG)
                return std::nullopt;
            output.resize(output.size() * 2);
            continue;
        }
        flushed = flushing;
    }
    output.resize(used);
    return output;
}

// Characters that Unicode has twice, once as JIS has them and once as the code page's table
// reads its bytes back (0x8160 is read as U+FF5E FULLWIDTH TILDE). Input methods and files
// made on Linux and macOS carry the JIS forms, so they go out as the code page's one code, which
// the Windows receiver shows as its users expect.
struct JisForm
{
    char32_t character;
    const char* cp932;
};
constexpr JisForm kJisForms[] = {
    {U'\u301C', "\x81\x60"}, // WAVE DASH, read back as FULLWIDTH TILDE
    {U'\u2016', "\x81\x61"}, // DOUBLE VERTICAL LINE, as PARALLEL TO
    {U'\u2212', "\x81\x7C"}, // MINUS SIGN, as FULLWIDTH HYPHEN-MINUS
    {U'\u00A2', "\x81\x91"}, // CENT SIGN, as FULLWIDTH CENT SIGN
    {U'\u00A3', "\x81\x92"}, // POUND SIGN, as FULLWIDTH POUND SIGN
    {U'\u00AC', "\x81\xCA"}, // NOT SIGN, as FULLWIDTH NOT SIGN
    {U'\u2014', "\x81\x5C"}, // EM DASH, as HORIZONTAL BAR
};

class CharacterEncoder
{
public:
    std::optional<std::string> encode(char32_t character, std::string_view utf8) const
    {
        if (character < 0x80)
            return std::string(utf8);
        for (const JisForm& form : kJisForms)
            if (form.character == character)
                return std::string(form.cp932);
        // iconv also maps some characters to the code of a look-alike (a yen sign to the
        // backslash, an overline to the tilde), which the peer would read as another name.
        std::optional<std::string> cp932 = convert(toCp932_, utf8);
        if (!cp932)
            return std::nullopt;
        const std::optional<std::string> back = convert(fromCp932_, *cp932);
        if (!back || *back != utf8)
            return std::nullopt;
        return cp932;
    }

private:
    IconvHandle toCp932_{"CP932", "UTF-8"};
    IconvHandle fromCp932_{"UTF-8", "CP932"};
};

} // namespace

bool isCp932LeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isCp932TrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

std::optional<std::string> cp932ToUtf8(std::string_view cp932)
{
    return convert(IconvHandle("UTF-8", "CP932"), cp932);
}

std::optional<std::string> utf8ToCp932(std::string_view utf8)
{
    std::string cp932;
    for (const Cp932Character& character : utf8ToCp932Characters(utf8)) {
        if (!character.cp932)
            return std::nullopt;
        cp932 += *character.cp932;
    }
    return cp932;
}

std::vector<Cp932Character> utf8ToCp932Characters(std::string_view utf8)
{
    const CharacterEncoder encoder;
    std::vector<Cp932Character> characters;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    for (std::size_t at = 0; at < utf8.size();) {
        ucs4_t character = 0;
        const int length = ::u8_mbtoucr(&character, bytes + at, utf8.size() - at);
        if (length < 0) {
            characters.push_back({utf8.substr(at, 1), std::nullopt});
            ++at;
            continue;
        }
        const std::string_view text = utf8.substr(at, static_cast<std::size_t>(length));
        characters.push_back({text, encoder.encode(character, text)});
        at += static_cast<std::size_t>(length);
    }
    return characters;
}

} // namespace vantrope

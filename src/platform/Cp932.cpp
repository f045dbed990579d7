#include "platform/Cp932.h"

#include <cerrno>
#include <iconv.h>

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
std::optional<std::string> convert(const char* to, const char* from, std::string_view input)
{
    IconvHandle converter(to, from);
    if (!converter.valid())
        return std::nullopt;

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
    return convert("UTF-8", "CP932", cp932);
}

std::optional<std::string> utf8ToCp932(std::string_view utf8)
{
    // iconv also maps some characters to the code of a look-alike (a yen sign to the backslash, a
    // cent sign to the full-width one), which the peer would read as another name.
    std::optional<std::string> cp932 = convert("CP932", "UTF-8", utf8);
    if (!cp932)
        return std::nullopt;
    std::optional<std::string> back = convert("UTF-8", "CP932", *cp932);
    if (!back || *back != utf8)
        return std::nullopt;
    return cp932;
}

} // namespace vantrope

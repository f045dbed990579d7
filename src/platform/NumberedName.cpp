#include "platform/NumberedName.h"

namespace vantrope {

namespace {

// Cuts text to at most size bytes, backing off to the start of a UTF-8 character.
std::string cutAt(const std::string& text, std::size_t size)
{
    if (text.size() <= size)
        return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

} // namespace

std::string numberedName(const std::string& name, int number, std::size_t maxBytes)
{
    const std::string mark = " (" + std::to_string(number) + ")";
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : std::string();
    if (maxBytes > 0 && stem.size() + mark.size() + extension.size() > maxBytes) {
        // An extension too long to leave room for any of the stem is cut with it.
        if (extension.size() + mark.size() >= maxBytes) {
            stem = name;
            extension.clear();
        }
        stem = cutAt(stem, maxBytes > mark.size() + extension.size()
                               ? maxBytes - mark.size() - extension.size()
                               : 0);
    }
    return stem + mark + extension;
}

} // namespace vantrope

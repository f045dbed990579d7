#include "transfer/NameRules.h"

#include "platform/Cp932.h"
#include "transfer/FolderTree.h"

#include <algorithm>
#include <string_view>

namespace vantrope {

bool isRefusedInNames(unsigned char byte)
{
    static constexpr std::string_view forbidden = "\\/:*?\"<>|";
    return byte < 32 || forbidden.find(static_cast<char>(byte)) != std::string_view::npos;
}

std::optional<std::string> acceptedFileName(std::string_view cp932Name)
{
    if (cp932Name.empty() || cp932Name == "." || cp932Name == "..")
        return std::nullopt;

    for (std::size_t i = 0; i < cp932Name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cp932Name[i]);
        if (isCp932LeadByte(byte)) {
            // The trail byte may have the value of "\" (表 is 0x95 0x5C): it belongs to its
            // character and is never checked on its own.
            if (i + 1 >= cp932Name.size() ||
                !isCp932TrailByte(static_cast<unsigned char>(cp932Name[i + 1])))
                return std::nullopt;
            ++i;
        } else if (isRefusedInNames(byte)) {
            return std::nullopt;
        }
    }

    std::optional<std::string> name = cp932ToUtf8(cp932Name);
    // The converted name is what reaches the file system, so it gets the separator check too.
    if (!name || name->empty() || name->find('/') != std::string::npos)
        return std::nullopt;
    return name;
}

bool acceptedUtf8Name(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || !isUtf8(std::string(name)))
        return false;
    // Every byte of a UTF-8 character past the first is 0x80 or above, so a byte check cannot
    // mistake part of a character for a refused one.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return isRefusedInNames(static_cast<unsigned char>(c)); });
}

bool acceptedRelativeFolder(std::string_view path)
{
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        if (!acceptedUtf8Name(path.substr(0, slash)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
        if (path.empty())
            return false;
    }
    return true;
}

} // namespace vantrope

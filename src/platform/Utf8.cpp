#include "platform/Utf8.h"

#include <cstdint>
#include <unistr.h>

namespace vantrope {

bool isUtf8(const std::string& text)
{
    return ::u8_check(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) == nullptr;
}

} // namespace vantrope

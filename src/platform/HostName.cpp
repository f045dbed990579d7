/*
 * Returns gethostname's answer cut at its first dot, or an empty text when the call fails.
 */
#include "platform/HostName.h"

#include <climits>
#include <unistd.h>

namespace vantrope {

std::string machineDisplayName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "";
    std::string text = name;
    return text.substr(0, text.find('.'));
}

} // namespace vantrope

#pragma once

#include <string>

namespace vantrope {

// The program's four settings as the file holds them: text, "??" for a key the file lacks.
struct Settings
{
    std::string remoteHost;
    std::string remotePort;
    std::string localPort;
    std::string localDir;

    bool operator==(const Settings&) const = default;
};

} // namespace vantrope

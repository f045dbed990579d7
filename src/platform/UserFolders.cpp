/*
 * Finds the user's home and data folders from the environment, with the password database as the
 * fallback for the home.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vantrope {

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    // Holds the strings that entry points to, so pw_dir must be copied into the result before this
    // goes away.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string dataHomeFolder()
{
    // A relative XDG_DATA_HOME is invalid and ignored, as every XDG-aware program does.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

} // namespace vantrope

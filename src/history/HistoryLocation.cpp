/*
 * Picks the path of the history database from the environment, with the user's password entry as
 * the last resort for a home folder, and creates nothing on disk.
 */
#include "history/HistoryLocation.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vantrope {

namespace {

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A uid without an entry yields 0 with found null, hence both checks. pw_dir points into
    // buffer, so returning it as a std::string copies it in time.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

} // namespace

std::string historyPath()
{
    std::string state;
    // A relative XDG_STATE_HOME is invalid and ignored, as every XDG-aware program does.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        state = xdg;
    } else {
        const std::string home = homeFolder();
        if (home.empty())
            return {};
        state = home + "/.local/state";
    }
    return state + "/vantrope/history.sqlite";
}

} // namespace vantrope

#include "history/HistoryLocation.h"

#include "platform/UserFolders.h"

#include <cstdlib>

namespace vantrope {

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

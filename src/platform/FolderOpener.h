#pragma once

#include "platform/UniqueFd.h"

#include <optional>
#include <string>

namespace vantrope {

// Shows the folder in the desktop's file manager (xdg-open), detached; callable from any
// thread. Whether it worked is not reported.
void openFolder(const std::string& folder);

// Opens a folder or file as openFolder does, and tells how it went: the returned descriptor
// (invalid when nothing could be started) gets xdg-open's exit status as a decimal line once
// xdg-open has ended, or only its end when the waiting shell was killed. xdg-open ends with 0
// when it opened it, 2 when it does not exist, 3 when no program to open it was found, 4 when
// opening failed; 127 means there is no xdg-open.
UniqueFd openWatched(const std::string& path);

// The status in what the descriptor gave up to its end; nullopt for anything else.
std::optional<int> openerStatus(const std::string& written);

} // namespace vantrope

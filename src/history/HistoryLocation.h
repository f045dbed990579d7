#pragma once

#include <string>

namespace vantrope {

// $XDG_STATE_HOME/vantrope/history.sqlite, or ~/.local/state/vantrope/history.sqlite where
// XDG_STATE_HOME is unset or not an absolute path. Empty when there is no home either.
std::string historyPath();

} // namespace vantrope

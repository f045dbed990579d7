#pragma once

#include <string>

namespace vantrope {

// $HOME when it is an absolute path, else the home folder of the user's account entry. Empty
// when there is neither.
std::string homeFolder();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. Empty without a home folder.
std::string dataHomeFolder();

} // namespace vantrope

#pragma once

#include <string>

namespace vantrope {

// Shows the folder in the desktop's file manager (xdg-open), detached; callable from any
// thread. Whether it worked is not reported.
void openFolder(const std::string& folder);

} // namespace vantrope

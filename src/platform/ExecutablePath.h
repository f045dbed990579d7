#pragma once

#include <optional>
#include <string>

namespace vantrope {

// Full path of the running executable (/proc/self/exe), or the override. It stays the path the
// program was started from after its file has been replaced.
std::string executablePath();

// Tests point the program at a settings file of their own through this.
void setExecutablePathOverride(std::optional<std::string> path);

// The executable's folder, with its trailing "/".
std::string executableFolder();

// The file name without its folder, cut before its first ".", every character after the first
// in lower case.
std::string applicationTitle(const std::string& executable);
std::string applicationTitle();

} // namespace vantrope

#pragma once

#include <string>

namespace vantrope {

// The folder a file of the relative folder dir goes in under base, made where it is missing:
// base itself for an empty dir. Every part must be a folder of its own: one that is a link or
// a file stops it. Returns the folder's path, or empty with the errno in error.
std::string makeTargetFolder(const std::string& base, const std::string& dir, int& error);

} // namespace vantrope

#pragma once

#include <cstddef>
#include <string>

namespace vantrope {

// The name a file takes beside another of its name: "NAME (N).ext". The number goes before the
// last extension ("a.tar (1).gz"), or at the end of a name without one. A leading dot marks a
// hidden name, not an extension (".bashrc (1)"), and a trailing dot is no extension either.
// Where the result would take more than maxBytes (0: no limit), the part before the number is
// shortened, never inside a UTF-8 character.
std::string numberedName(const std::string& name, int number, std::size_t maxBytes = 0);

} // namespace vantrope

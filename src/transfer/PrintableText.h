#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrope {

// Text that came from a peer (a received name, the content of a name line), made safe to show
// in a terminal or a notification: C0 controls, DEL, C1 controls (raw or UTF-8-encoded), bytes
// that are not valid UTF-8 and the backslash itself appear as \xNN escapes. Longer texts are cut
// after maxBytes bytes of input and end in "...".
std::string printableText(std::string_view text, std::size_t maxBytes = 200);

// A name escaped as printableText does, but never cut: the lines that carry names are parsed by
// scripts, and a legal name is at most a few hundred bytes.
std::string printableName(std::string_view name);

} // namespace vantrope

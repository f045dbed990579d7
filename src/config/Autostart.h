#pragma once

#include <string>

namespace vantrope {

// The XDG autostart entry that starts the program when the user logs in:
// $XDG_CONFIG_HOME/autostart/vantrope.desktop (by default ~/.config/autostart/vantrope.desktop).
std::string autostartEntryPath();

// Writes the entry, its Exec line starting program (an absolute path; by default the running
// executable), or removes it; an entry already as wanted is left alone. Raises
// vantrope::Exception with the path and the system's reason.
void setAutostart(bool on, const std::string& program = {});

// Whether the entry exists.
bool autostartEnabled();

// The entry's text for program.
std::string autostartEntry(const std::string& program);

} // namespace vantrope

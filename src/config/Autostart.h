#pragma once

#include "platform/Exceptions.h"

#include <string>

namespace vantrope {

// A program path that a desktop entry cannot hold: a control character other than a tab, a
// line break or a carriage return, or bytes that are not UTF-8.
class AutostartPathError : public Exception
{
public:
    explicit AutostartPathError(std::string program);
    const std::string& program() const { return program_; }

private:
    std::string program_;
};

enum class AutostartEntry {
    None,
    Ours,    // written by this program, for whichever program path
    Foreign, // anything else at that path: the user's own, or another program's; never touched
};

// The XDG autostart entry that starts the program when the user logs in:
// $XDG_CONFIG_HOME/autostart/vantrope.desktop (by default ~/.config/autostart/vantrope.desktop).
std::string autostartEntryPath();

// Writes the entry, its Exec line starting program (an absolute path; by default the running
// executable), or removes it; an entry already as wanted is left alone, and so is one that is
// not ours, for which it returns false. Raises AutostartPathError for a program path the entry
// cannot hold, and vantrope::Exception with the path and the system's reason.
bool setAutostart(bool on, const std::string& program = {});

// Whether an entry exists, ours or not.
bool autostartEnabled();
AutostartEntry autostartEntryFound();

// The entry's text for program; raises AutostartPathError.
std::string autostartEntry(const std::string& program);

} // namespace vantrope

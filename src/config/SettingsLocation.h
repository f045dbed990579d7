#pragma once

#include <string>

namespace vantrope {

// The one place that decides which settings file the program uses. Portable use, as always: a
// file named like the executable with ".ini" beside it. Without one, the user's own file
// $XDG_CONFIG_HOME/vantrope/vantrope.ini (by default ~/.config/vantrope/vantrope.ini). Decided
// anew at every call, so a file put beside the executable is used from the next load on.
struct SettingsLocation
{
    std::string path;
    // True for the file beside the executable.
    bool portable = false;
};

SettingsLocation settingsLocation();

// settingsLocation().path
std::string settingsFilePath();

// Whether either settings file exists: false only on a first start, before anything was saved.
bool settingsFileExists();

// "<executable without extension>.ini"
std::string portableSettingsPath();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. Raises vantrope::Exception when
// there is no home folder.
std::string userConfigFolder();

// Creates the folders above a settings file in the user's config folder that are missing
// (mode 0700, as the XDG base directories ask). Raises vantrope::Exception with the folder and
// the system's reason.
void createSettingsFolder(const std::string& settingsPath);

} // namespace vantrope

#pragma once

#include "config/Settings.h"
#include "platform/Exceptions.h"

namespace vantrope {

// The settings file cannot be found or written; what() names the file or folder and the
// system's reason.
class SettingsError : public Exception
{
public:
    using Exception::Exception;
};

// The settings in section TCPINF of the file that settingsLocation() names. Nothing is cached:
// every load reads the file afresh, so an edit made meanwhile, by hand or by another instance,
// counts at once.
class SettingsStore
{
public:
    // A missing file, section or key reads as "??". Raises SettingsError when the file's place
    // cannot be told.
    Settings load() const;
    // Writes RemotoHost, RemotoPort, LocalPort, LocalDir in that order, creating the user's
    // settings folder when needed. Raises SettingsError at the first key that cannot be written;
    // the keys before it stay written.
    void save(const Settings& settings) const;
};

} // namespace vantrope

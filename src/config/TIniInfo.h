#pragma once

#include "config/SettingsLocation.h"

#include <string>

namespace vantrope {

// The program's four settings, kept in section TCPINF of the file that settingsLocation() names.
// Nothing is cached: every getter reloads all four keys. A failure inside a load or a save is
// shown through the settings message hook and never reaches the caller.
class TIniInfo
{
public:
    void LoadSettings();
    // Writes RemotoHost, RemotoPort, LocalPort, LocalDir in that order; stops at a refused key.
    // The instance's own fields are left as they are.
    void SaveSettings(const std::string& remoteHost, const std::string& remotePort,
                      const std::string& localPort, const std::string& localDir);

    std::string GetRemoteHost();
    std::string GetRemotePort();
    std::string GetLocalPort();
    std::string GetLocalDir();

private:
    std::string FRemoteHost;
    std::string FRemotePort;
    std::string FLocalPort;
    std::string FLocalDir;
};

} // namespace vantrope

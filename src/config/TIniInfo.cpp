#include "config/TIniInfo.h"

#include "ExecutablePath.h"
#include "IniFile.h"
#include "config/SettingsLocation.h"
#include "config/SettingsMessage.h"

#include <exception>

namespace vantrope {

namespace {

constexpr const char* kSection = "TCPINF";
constexpr const char* kMissing = "??";

} // namespace

void TIniInfo::LoadSettings()
{
    try {
        TIniFile ini(settingsFilePath());
        FRemoteHost = ini.ReadString(kSection, "RemotoHost", kMissing);
        FRemotePort = ini.ReadString(kSection, "RemotoPort", kMissing);
        FLocalPort = ini.ReadString(kSection, "LocalPort", kMissing);
        FLocalDir = ini.ReadString(kSection, "LocalDir", kMissing);
    } catch (const std::exception& error) {
        showSettingsError(error.what());
    } catch (...) {
        showSettingsError();
    }
}

void TIniInfo::SaveSettings(const std::string& remoteHost, const std::string& remotePort,
                            const std::string& localPort, const std::string& localDir)
{
    try {
        const SettingsLocation location = settingsLocation();
        if (!location.portable)
            createSettingsFolder(location.path);
        TIniFile ini(location.path);
        ini.WriteString(kSection, "RemotoHost", remoteHost);
        ini.WriteString(kSection, "RemotoPort", remotePort);
        ini.WriteString(kSection, "LocalPort", localPort);
        ini.WriteString(kSection, "LocalDir", localDir);
    } catch (const std::exception& error) {
        showSettingsError(error.what());
    } catch (...) {
        showSettingsError();
    }
}

std::string TIniInfo::GetRemoteHost()
{
    LoadSettings();
    return FRemoteHost;
}

std::string TIniInfo::GetRemotePort()
{
    LoadSettings();
    return FRemotePort;
}

std::string TIniInfo::GetLocalPort()
{
    LoadSettings();
    return FLocalPort;
}

std::string TIniInfo::GetLocalDir()
{
    LoadSettings();
    return FLocalDir;
}

} // namespace vantrope

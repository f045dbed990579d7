#include "config/TIniInfo.h"

#include "ExecutablePath.h"
#include "IniFile.h"
#include "config/SettingsMessage.h"

namespace vantrope {

namespace {

constexpr const char* kSection = "TCPINF";
constexpr const char* kMissing = "??";

} // namespace

std::string settingsFilePath()
{
    std::string path = executablePath();
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot in a folder name is no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path + ".ini";
}

void TIniInfo::LoadSettings()
{
    try {
        TIniFile ini(settingsFilePath());
        FRemoteHost = ini.ReadString(kSection, "RemotoHost", kMissing);
        FRemotePort = ini.ReadString(kSection, "RemotoPort", kMissing);
        FLocalPort = ini.ReadString(kSection, "LocalPort", kMissing);
        FLocalDir = ini.ReadString(kSection, "LocalDir", kMissing);
    } catch (...) {
        showSettingsError();
    }
}

void TIniInfo::SaveSettings(const std::string& remoteHost, const std::string& remotePort,
                            const std::string& localPort, const std::string& localDir)
{
    try {
        TIniFile ini(settingsFilePath());
        ini.WriteString(kSection, "RemotoHost", remoteHost);
        ini.WriteString(kSection, "RemotoPort", remotePort);
        ini.WriteString(kSection, "LocalPort", localPort);
        ini.WriteString(kSection, "LocalDir", localDir);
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

/*
 * Keeps the four settings in fields that are refilled from the file by every getter, so a getter's
 * cost is a full load. Errors end here: they go to the message hook, and the caller gets no sign
 * of them through a return value or an exception.
 */
#include "config/TIniInfo.h"

#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"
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
        IniFile ini(settingsFilePath());
        // The fields are filled one after the other, so a failure part way leaves the later ones
        // with their earlier values.
        FRemoteHost = ini.readString(kSection, "RemotoHost", kMissing);
        FRemotePort = ini.readString(kSection, "RemotoPort", kMissing);
        FLocalPort = ini.readString(kSection, "LocalPort", kMissing);
        FLocalDir = ini.readString(kSection, "LocalDir", kMissing);
    } catch (const std::exception& error) {
        showSettingsError(error.what());
    } catch (...) {
        // Catches what does not derive from std::exception, which has no text to show.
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
        IniFile ini(location.path);
        ini.writeString(kSection, "RemotoHost", remoteHost);
        ini.writeString(kSection, "RemotoPort", remotePort);
        ini.writeString(kSection, "LocalPort", localPort);
        ini.writeString(kSection, "LocalDir", localDir);
    } catch (const std::exception& error) {
        showSettingsError(error.what());
    } catch (...) {
        showSettingsError();
    }
}

std::string TIniInfo::GetRemoteHost()
{
    // If the load fails, the message is shown and the getter still returns what the field held
    // before, an empty string in a new instance.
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

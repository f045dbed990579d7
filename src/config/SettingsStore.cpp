#include "config/SettingsStore.h"

#include "config/SettingsLocation.h"
#include "platform/IniFile.h"

#include <exception>

namespace vantrope {

namespace {

constexpr const char* kSection = "TCPINF";
constexpr const char* kMissing = "??";

} // namespace

Settings SettingsStore::load() const
{
    try {
        const IniFile ini(settingsFilePath());
        return {.remoteHost = ini.readString(kSection, "RemotoHost", kMissing),
                .remotePort = ini.readString(kSection, "RemotoPort", kMissing),
                .localPort = ini.readString(kSection, "LocalPort", kMissing),
                .localDir = ini.readString(kSection, "LocalDir", kMissing)};
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

void SettingsStore::save(const Settings& settings) const
{
    try {
        const SettingsLocation location = settingsLocation();
        if (!location.portable)
            createSettingsFolder(location.path);
        IniFile ini(location.path);
        ini.writeString(kSection, "RemotoHost", settings.remoteHost);
        ini.writeString(kSection, "RemotoPort", settings.remotePort);
        ini.writeString(kSection, "LocalPort", settings.localPort);
        ini.writeString(kSection, "LocalDir", settings.localDir);
    } catch (const std::exception& error) {
        throw SettingsError(error.what());
    }
}

} // namespace vantrope

/*
 * Each call makes its own SettingsStore, so no settings are cached here; a SettingsError is shown
 * and goes no further.
 */
#include "app/SettingsFile.h"

#include "app/SettingsMessage.h"
#include "config/SettingsStore.h"

namespace vantrope {

Settings readSettings()
{
    try {
        return SettingsStore().load();
    } catch (const SettingsError& error) {
        showSettingsError(error.what());
        return {};
    }
}

void writeSettings(const Settings& settings)
{
    try {
        SettingsStore().save(settings);
    } catch (const SettingsError& error) {
        showSettingsError(error.what());
    }
}

Destination settingsDestination()
{
    const Settings settings = readSettings();
    // After a failed read, host and port are empty strings here.
    return {.host = settings.remoteHost, .port = settings.remotePort, .localHost = {}};
}

} // namespace vantrope

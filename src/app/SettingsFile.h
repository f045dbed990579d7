#pragma once

#include "config/Settings.h"
#include "transfer/SendQueue.h"

namespace vantrope {

// The settings as the program uses them: read afresh at every call, from any thread. A failure
// is shown (showSettingsError) and the program goes on: a failed read gives four empty values.
Settings readSettings();
void writeSettings(const Settings& settings);

// The destination in the settings file ("RemotoHost", "RemotoPort"), read afresh at each call.
Destination settingsDestination();

} // namespace vantrope

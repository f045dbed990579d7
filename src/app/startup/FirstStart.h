#pragma once

#include "config/Settings.h"

#include <QString>

namespace vantrope {

class ReceiveService;

// The values the settings dialog offers on a first start: no destination yet, port 50000 both
// ways, and ~/Vantrope as the save folder.
Settings firstStartSettings();

// The message after the first start: where the program is to be found and the port it
// receives on (or that it does not receive).
QString runningText(bool inTray, const ReceiveService& receiving);

// No settings file at all: the settings dialog comes first, with firstStartSettings().
bool isFirstStart();

} // namespace vantrope

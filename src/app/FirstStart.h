#pragma once

#include "config/Settings.h"

#include <QString>

namespace vantrope {

class MainWindow;
class ReceiveService;
class SettingsDialog;

// The values the settings dialog offers on a first start: no destination yet, port 50000 both
// ways, and ~/Vantrope as the save folder.
Settings firstStartSettings();

// The message after the first start: where the program is to be found and the port it
// receives on (or that it does not receive).
QString runningText(bool inTray, const ReceiveService& receiving);

// Completes a start-up that stopped before the tray icon. On a first start (no settings file at
// all) the settings dialog opens with firstStartSettings(), and a message then says where the
// program runs. Otherwise start-up stopped at an unusable local port: the error box has been
// shown and the dialog opens with the file's values. When the dialog closes with usable values
// the listener starts and the tray icon is added. False when the values are still unusable (the
// reason has been shown): the program then ends. True at once when start-up had completed.
bool completeStartUp(MainWindow& window, SettingsDialog& settingsDialog,
                     const Settings& firstStart = firstStartSettings());

} // namespace vantrope

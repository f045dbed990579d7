#pragma once

namespace vantrope {

class MainWindow;
class SettingsDialog;

// Completes a start-up that stopped at an unusable local port (the first start without a
// settings file is one): the error box has been shown; the settings dialog opens, and when it
// closes with usable values the listener starts and the tray icon is added. False when the
// values are still unusable (the reason has been shown): the program then ends. True at once
// when start-up had completed.
bool completeStartUp(MainWindow& window, SettingsDialog& settingsDialog);

} // namespace vantrope

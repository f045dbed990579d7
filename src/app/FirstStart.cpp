/*
 * Finishes an incomplete start-up by running the settings dialog and then applying the settings
 * once.
 */
#include "app/FirstStart.h"

#include "app/ErrorDisplay.h"
#include "app/MainWindow.h"
#include "app/SettingsDialog.h"

#include <exception>

namespace vantrope {

bool completeStartUp(MainWindow& window, SettingsDialog& settingsDialog)
{
    if (window.startUpComplete())
        return true;
    // The dialog's result is ignored: settings are applied even after a cancel.
    settingsDialog.exec();
    try {
        window.settingsChanged();
        return true;
    } catch (const std::exception& error) {
        showError(error);
        return false;
    }
}

} // namespace vantrope
